/*
 * Keeps the root window's sheets and the lesson-switch prompt in line with the root state and the
 * practice coordinator. A change in either runs refresh, which opens what is wanted and missing
 * and closes what is open and no longer wanted. Closing a sheet by hand goes the other way: a
 * finished handler or a callback tells RootController, whose state then agrees with the screen.
 * The quit prompt and the preset reference stand outside refresh and open when asked for. The
 * sheets share one set of display and accessibility settings, made at first need.
 */
#include "app/shell/root/RootSheets.h"

#include "app/explorer/A50ReferenceView.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/SuppliedMIDIWorkflowView.h"
#include "app/library/ContentLibrarySheet.h"
#include "app/pieces/CuratedPracticeSheet.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/programme/ProgrammeView.h"
#include "app/settings/EngineeringLessonCard.h"
#include "app/shell/library/RootLibrary.h"
#include "app/state/RootLookups.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

namespace tonemoor {

// Connects but shows nothing yet: a sheet already wanted by now waits for the next refresh.
RootSheets::RootSheets(RootController& root, QWidget* window)
    : QObject(window), root_(root), window_(window) {
    setObjectName("root-sheets");
    connect(&root_.state(), &RootState::changed, this, &RootSheets::refresh);
    connect(&root_.practiceView(), &RootPractice::changed, this, &RootSheets::refresh);
    connect(&root_, &RootController::presetReferenceRequested, this, &RootSheets::presentPresetReference);
}

void RootSheets::presentPresetReference() {
    // A request while the reference is open adds no second one.
    if (presetReference_)
        return;
    // Over the programme when it is open, as its child; otherwise over the window. Built anew
    // each time: an empty search on the voices.
    QWidget* over = programme_ ? static_cast<QWidget*>(programme_.data()) : window_;
    // As a child of the programme, it is also destroyed along with it.
    presetReference_ = new A50ReferenceView(A50ReferenceCatalogue::shared(), over);
    presetReference_->setAttribute(Qt::WA_DeleteOnClose);
    presetReference_->open();
}

// Defaulted here, where DisplaySettings and AccessibilityPreferences are complete types, as
// deleting them through a unique_ptr requires.
RootSheets::~RootSheets() = default;

// Acts when wanted and the sheet disagree, so repeated calls with the same answer do nothing. The
// QPointer empties itself when its dialog is deleted, which makes a closed and deleted sheet count
// as missing. The maker runs just when a sheet is needed and must return a dialog, since it is
// opened at once.
void RootSheets::present(QPointer<QDialog>& sheet, bool wanted, const std::function<QDialog*()>& make) {
    if (wanted && !sheet) {
        // Stored before it is opened, so that a refresh set off by opening finds it and makes no
        // second one.
        sheet = make();
        sheet->open();
    } else if (!wanted && sheet) {
        // Closed from elsewhere (the coordinator ended the request): the binding is already false.
        QPointer<QDialog> closing = std::exchange(sheet, nullptr);
        // By now the caller's pointer is empty, so a refresh set off by the closing does not try
        // to close the sheet again.
        if (auto* sheet = qobject_cast<CloseOnceSheet*>(closing.data())) {
            sheet->closeQuietly();
        } else if (closing) {
            // Cuts the finished handlers that have this object as context before rejecting;
            // otherwise they would report a close that the state already knows of.
            QObject::disconnect(closing, nullptr, this, nullptr);
            closing->reject();
        }
    }
}

void RootSheets::addEngineeringChecks(ContentLibrarySheet& sheet) {
    if (!root_.engineeringTools())
        return;
    // The services are looked up when the function is called, not when it is handed over.
    sheet.setEngineeringWorlds([this](const ContentPack& example, QWidget* parent) -> QWidget* {
        const RootServices& services = root_.services();
        // This test has to come before practiceEnvironment, which dereferences all three; a null
        // widget stands for no checks.
        if (!services.midi || !services.clock || !services.defaults)
            return nullptr;
        const EngineeringCheckServices checks{practiceEnvironment(),
                                              services.defaults,
                                              {},
                                              services.attemptStore,
                                              services.attemptStorageIssue};
        return new EngineeringWorldBlocks(checks, example, std::nullopt, parent);
    });
}

// When everything already agrees, this opens and closes nothing, but it still gives an open
// programme its snapshot and brings an open prompt up to date.
void RootSheets::refresh() {
    const RootState& state = root_.state();
    RootPractice& practice = root_.practiceView();
    present(contentLibrary_, state.showingContentLibrary, [this]() -> QDialog* {
        RootLibrary& library = RootLibrary::of(root_);
        auto* sheet = new ContentLibrarySheet(library.operations(), library.panels(), window_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closed by the window manager or Escape: the binding follows.
        connect(sheet, &QDialog::finished, this, [this] { root_.setShowingContentLibrary(false); });
        addEngineeringChecks(*sheet);
        // Sent from inside the maker, so a listener receives the sheet before it is opened.
        emit contentLibraryPresented(sheet);
        return sheet;
    });
    present(programme_, state.showingProgramme, [this]() -> QDialog* {
        auto* sheet = new ProgrammeView(
            root_.practice(), root_.learningStore(),
            [this](const std::string& packID, const std::string& lessonID) {
                root_.openProgrammeLesson(packID, lessonID);
            },
            [this] { root_.learningHistoryChanged(); }, window_);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setPresetReference([this] { root_.showPresetReference(); });
        connect(sheet, &QDialog::finished, this, [this] { root_.setShowingProgramme(false); });
        return sheet;
    });
    // After present, so a programme made in this very call is filled straight away, and one
    // already open follows each later change. If it has just been closed, the pointer is null and
    // the cast skips the block.
    if (auto* sheet = qobject_cast<ProgrammeView*>(programme_.data())) {
        std::vector<ContentPack> packs;
        packs.reserve(state.installedPacks.size());
        for (const InstalledContentPack& entry : state.installedPacks)
            packs.push_back(entry.pack);
        sheet->setSnapshot(packs, state.learningEvidence);
    }
    // The sheets show the coordinator's own request; one it has already dropped shows nothing.
    PracticeSessionController& coordinator = root_.practice();
    // Both tests are needed: the practice view may be scripted rather than backed by this
    // coordinator, and the maker dereferences the coordinator's own optional.
    present(suppliedMIDI_, practice.hasSuppliedMIDIRequest() && coordinator.suppliedMIDIRequest(),
            [this, &coordinator]() -> QDialog* {
                // No finished handler here: the callback clears the coordinator's request, its
                // change signal runs refresh, and present then takes the sheet down.
                return new SuppliedMIDIWorkflowView(
                    coordinator.suppliedMIDIRequest()->fileID, coordinator, practiceEnvironment(),
                    [this] { root_.closeSuppliedMIDIWorkflow(); }, window_);
            });
    present(curatedPractice_, practice.hasCuratedPracticeRequest() && coordinator.curatedPracticeRequest(),
            [this, &coordinator]() -> QDialog* {
                return new CuratedPracticeSheet(
                    *coordinator.curatedPracticeRequest(), coordinator, practiceEnvironment(),
                    [this] { root_.closeCuratedPractice(); }, window_);
            });
    // The digests are worked out when the sheet is made, not again on later refreshes.
    present(midiFiles_, state.showingMIDIFiles, [this, &coordinator]() -> QDialog* {
        return new MIDIFilesSheet(
            coordinator, practiceEnvironment(), [this] { root_.setShowingMIDIFiles(false); }, window_,
            nullptr, RootLookups::contentMIDIDigests(root_.state()));
    });
    presentPrompt();
}

// Needs the MIDI service and the clock on each call, and the defaults on the first. The settings
// objects are kept after that, so a change made through one sheet's settings is made to the object
// the others use.
PracticeEnvironment RootSheets::practiceEnvironment() {
    const RootServices& services = root_.services();
    if (!display_)
        display_ = std::make_unique<DisplaySettings>(*services.defaults);
    if (!accessibility_) {
        accessibility_ = std::make_unique<AccessibilityPreferences>();
        accessibility_->followDesktop();
    }
    return {*services.midi, *display_, *accessibility_, *services.clock};
}

// Returns a styled but empty and unopened box. The caller sets the text and buttons, connects
// finished, opens it and deletes it when done.
QMessageBox* RootSheets::makePrompt(const char* name) {
    auto* prompt = new QMessageBox(window_);
    prompt->setObjectName(name);
    prompt->setWindowModality(Qt::WindowModal);
    prompt->setIcon(QMessageBox::NoIcon);
    // Set on the whole box first, then overridden for the title. The title label is found by Qt's
    // internal object name; if there is none, it keeps this font.
    prompt->setFont(A50Visual::font(13));
    // The title in the kit's semibold; the alert white with a hairline edge, as the sheets are.
    if (auto* title = prompt->findChild<QLabel*>("qt_msgbox_label"))
        title->setFont(A50Visual::font(16, QFont::DemiBold));
    prompt->setStyleSheet(QString("QMessageBox { background-color: %1; border: 1px solid %2; }")
                              .arg(A50Visual::surface().name(), A50Visual::hairline().name()));
    if (prompt->layout())
        prompt->layout()->setContentsMargins(24, 22, 24, 20);
    return prompt;
}

// Returns without waiting for an answer: quit is kept and runs later if the learner picks the quit
// button. While a prompt is open, a further request is dropped along with its quit function.
void RootSheets::askBeforeQuitting(const RootWindowModel::QuitPrompt& model, std::function<void()> quit) {
    if (quitPrompt_)
        return;
    QMessageBox* prompt = makePrompt("unsaved-result-prompt");
    quitPrompt_ = prompt;
    const QString title = QString::fromStdString(model.title);
    prompt->setAccessibleName(title);
    prompt->setWindowTitle(title);
    prompt->setText(title);
    prompt->setInformativeText(QString::fromStdString(model.message));
    const auto addButton = [prompt](const char* text, QMessageBox::ButtonRole role, const char* name) {
        QPushButton* button = prompt->addButton(QString::fromUtf8(text), role);
        button->setAccessibleName(QString::fromUtf8(text));
        button->setObjectName(name);
        return button;
    };
    QPushButton* keep =
        addButton(RootWindowModel::keepOpenTitle, QMessageBox::RejectRole, "unsaved-result-keep-open");
    QPushButton* lose =
        addButton(model.quitTitle.c_str(), QMessageBox::DestructiveRole, "unsaved-result-quit");
    // A stray Return or Escape keeps the result.
    prompt->setDefaultButton(keep);
    prompt->setEscapeButton(keep);
    connect(prompt, &QMessageBox::finished, this, [this, prompt, lose, quit = std::move(quit)] {
        // Compared by pointer, so any other ending, including one without a clicked button, counts
        // as staying.
        const bool quitting = prompt->clickedButton() == lose;
        if (quitPrompt_ == prompt)
            quitPrompt_ = nullptr;
        // The box is still sending its finished signal, so it must not be deleted on the spot.
        prompt->deleteLater();
        // Last of all, since quitting may take down the window and this object with it.
        if (quitting)
            quit();
    });
    prompt->open();
}

void RootSheets::presentPrompt() {
    const auto model = root_.lessonSwitchPrompt();
    if (!model) {
        // Deleted rather than finished: the handler below does not run, so no choice is made on
        // the learner's behalf. The pointer is emptied first, so this prompt is no longer the
        // current one.
        if (prompt_)
            std::exchange(prompt_, nullptr)->deleteLater();
        // The buttons are destroyed with their box, so the map must not keep their addresses.
        promptChoices_.clear();
        return;
    }
    if (prompt_) {
        // Open already: what it says and offers follows the practice as it changes.
        updatePrompt(*model);
        return;
    }
    auto* prompt = makePrompt("lesson-switch-prompt");
    // Stored, and the old choices cleared, before updatePrompt, which works on prompt_ and adds a
    // button for each choice not in the map.
    prompt_ = prompt;
    promptChoices_.clear();
    updatePrompt(*model);
    // Every way the prompt closes ends here, and ends with the pending lesson cleared.
    connect(prompt, &QMessageBox::finished, this, [this, prompt] {
        // A box closed without a button gives null, which is not in the map, so no choice is
        // carried out.
        const auto chosen = promptChoices_.find(prompt->clickedButton());
        if (chosen != promptChoices_.end()) {
            // The calls below can change practice and so run presentPrompt again, which may empty
            // promptChoices_. The iterator is therefore not used after the switch.
            switch (chosen->second) {
            case RootWindowModel::LessonSwitchChoice::returnToCurrent:
                root_.returnToCurrentLesson();
                break;
            case RootWindowModel::LessonSwitchChoice::endCurrentAndOpenSelected:
                root_.endCurrentAndOpenSelected();
                break;
            case RootWindowModel::LessonSwitchChoice::keepCurrent:
                root_.keepCurrentLesson();
                break;
            }
        }
        // The choice may already have led presentPrompt to drop this prompt or to open another; a
        // newer prompt and its buttons are left alone.
        if (prompt_ == prompt) {
            prompt_ = nullptr;
            promptChoices_.clear();
        }
        prompt->deleteLater();
        root_.dismissLessonSwitchPrompt();
    });
    prompt->open();
}

// Fills a new prompt and updates an open one alike. If the buttons are return, end and keep and
// the model now offers return and keep, the end button goes, the other two are untouched and
// nothing is added.
void RootSheets::updatePrompt(const RootWindowModel::LessonSwitchPrompt& model) {
    QMessageBox* prompt = prompt_;
    prompt->setAccessibleName(QString::fromStdString(model.title));
    prompt->setWindowTitle(QString::fromStdString(model.title));
    prompt->setText(QString::fromStdString(model.title));
    prompt->setInformativeText(QString::fromStdString(model.message));
    // Buttons no longer offered go; new ones are added; those that stay keep their place.
    for (auto it = promptChoices_.begin(); it != promptChoices_.end();) {
        if (std::find(model.choices.begin(), model.choices.end(), it->second) == model.choices.end()) {
            // removeButton takes the button out of the box without deleting it, so it is deleted
            // separately, and later, in case it is still handling an event.
            prompt->removeButton(it->first);
            it->first->deleteLater();
            // erase gives the next entry, so the loop must not advance again after a removal.
            it = promptChoices_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto choice : model.choices) {
        // The map is keyed by button, for the finished handler's lookup, so finding a choice means
        // going through its entries.
        const bool shown = std::any_of(promptChoices_.begin(), promptChoices_.end(),
                                       [&](const auto& entry) { return entry.second == choice; });
        if (shown)
            continue;
        const QString title = QString::fromStdString(RootWindowModel::choiceTitle(choice));
        // keepCurrent alone gets RejectRole, which lets QMessageBox pick it for Escape when
        // several buttons are shown.
        const auto role = choice == RootWindowModel::LessonSwitchChoice::keepCurrent ? QMessageBox::RejectRole
                          : choice == RootWindowModel::LessonSwitchChoice::endCurrentAndOpenSelected
                              ? QMessageBox::DestructiveRole
                              : QMessageBox::AcceptRole;
        QPushButton* button = prompt->addButton(title, role);
        button->setAccessibleName(title);
        // The name ends in the enum's number, so reordering LessonSwitchChoice would change the
        // names by which these buttons are found.
        button->setObjectName("lesson-switch-" + QString::number(static_cast<int>(choice)));
        promptChoices_.emplace(button, choice);
    }
}

} // namespace tonemoor
