// The MIDI practice screen's widgets, offscreen: choices made with the controls are saved and
// shown in place, every control can be found and named, removal asks first, and the player
// takes the screen while it is open.

#include "app/imports/FileReviewView.h"
#include "app/imports/FocusedPracticeView.h"
#include "app/imports/ImportWidgets.h"
#include "app/imports/MIDIImportPage.h"
#include "app/imports/MIDIImportView.h"
#include "app/imports/tests/ImportScreenFixture.h"
#include "app/testing/AccessibilityEvents.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/PracticeWorkspaceView.h"
#include "app/workspace/TrackTimingLane.h"
#include "core/base/Files.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace tonemoor {
namespace {

using namespace testing;

class ImportView : public ImportScreenFixture {
protected:
    MIDIImportView& show(MIDIImportInputs inputs) {
        if (!midi) {
            midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
            controller->attachMIDI(*midi);
        }
        view = std::make_unique<MIDIImportView>(std::move(inputs), *controller,
                                                PracticeEnvironment{*midi, display, accessibility, clock},
                                                &panels);
        view->resize(1280, 860);
        view->show();
        settleView();
        return *view;
    }
    void settleView() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Chooses an item of a picker as the learner does.
    void choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
        settleView();
    }

    // The player open on the two-handed piece's right hand in `mode`, with what a screen reader
    // is told kept in `said`.
    FocusedPracticeView* openPlayer(AssessmentMode mode, std::vector<QString>& said) {
        plugIn();
        confirmLayout();
        const std::string id = importPiece(twoHandPiece());
        MIDIImportModel& model = show({id, std::nullopt, false}).model();
        chooseTwoHands(model);
        model.chooseArrangementMode(ArrangementMode::fullA50);
        model.choosePracticePart(PracticePart::right);
        model.chooseSessionMode(mode);
        model.openPlayer();
        settleView();
        FocusedPracticeView* player = view->focused();
        if (player)
            LiveStatusAnnouncer::of(*player, [&said](QAccessibleEvent& event) {
                if (event.type() == QAccessible::NameChanged)
                    said.push_back(event.accessibleInterface()->text(QAccessible::Name));
            });
        return player;
    }

    InMemoryPreferenceStore settingsStore;
    DisplaySettings display{settingsStore};
    AccessibilityPreferences accessibility;
    std::unique_ptr<MIDIImportView> view;
};

TEST_F(ImportView, ChoicesMadeWithTheControlsAreSavedAndShownWithoutRebuildingTheReview) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportView& screen = show({id, std::nullopt, false});
    FileReviewView* review = screen.page()->review();
    ASSERT_NE(review, nullptr);
    QComboBox* melodyRole = review->rolePicker(0);
    choose(melodyRole, "Main part");
    choose(review->handPicker(0), "Right hand");
    choose(review->rolePicker(1), "A50 support");
    choose(review->handPicker(1), "Left hand");
    EXPECT_EQ(review->rolePicker(0), melodyRole) << "the rows are updated in place";
    ASSERT_TRUE(record(id).partChoices);
    EXPECT_EQ(record(id).partChoices->front().role, ImportedPartRole::melody);

    // A disclosure the learner opened stays open through refreshes.
    auto* details = review->findChild<QAbstractButton*>("import-original-details");
    ASSERT_NE(details, nullptr);
    details->click();
    auto* full = review->button("import-mode-fullA50");
    ASSERT_NE(full, nullptr);
    full->click();
    settleView();
    EXPECT_EQ(record(id).arrangementMode, ArrangementMode::fullA50);
    EXPECT_TRUE(qobject_cast<Disclosure*>(details->parentWidget())->isExpanded());

    choose(review->picker("import-practice-range"), "Selected bars");
    choose(review->picker("import-from-bar"), "Bar 3");
    EXPECT_EQ(review->picker("import-through-bar")->count(), 2) << "no bar before the first";
    choose(review->picker("import-speed"), "75%");
    EXPECT_EQ(record(id).practiceStartBar, 3);
    EXPECT_EQ(record(id).practiceSpeed, 0.75);
}

// 5,001 quarter notes at four a bar: more than one A50 version takes, so the learner chooses
// bars, and each of the 1,251 can be chosen: typed as a number, since a list of them all would
// be too long to open or scroll.
TEST_F(ImportView, EveryBarOfAFileTooLongForOneVersionCanBeChosenAndPractised) {
    std::vector<std::vector<int>> bars = repeated({60, 62, 64, 65}, 1250);
    bars.push_back({67});
    const std::string id = importPiece(partsFile({{0, bars, "Melody"}}), "Long.mid");
    MIDIImportView& screen = show({id, std::nullopt, false});
    FileReviewView* review = screen.page()->review();
    ASSERT_NE(review, nullptr);
    choose(review->rolePicker(0), "Main part");
    choose(review->handPicker(0), "Right hand");
    choose(review->picker("import-practice-range"), "Selected bars");
    auto* from = review->findChild<QSpinBox*>("import-from-bar-number");
    auto* through = review->findChild<QSpinBox*>("import-through-bar-number");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(through, nullptr);
    ASSERT_TRUE(from->isVisible());
    EXPECT_FALSE(review->picker("import-from-bar")->isVisible());
    EXPECT_EQ(from->maximum(), 1251);
    EXPECT_EQ(from->accessibleName(), "From bar");

    const auto type = [this](QSpinBox* box, const QString& number) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, number);
        QTest::keyClick(box, Qt::Key_Return);
        settleView();
    };
    type(from, "1000");
    EXPECT_EQ(record(id).practiceStartBar, 1000);
    EXPECT_EQ(through->minimum(), 1000) << "no bar before the first";
    EXPECT_EQ(through->value(), 1000);
    type(through, "1251");
    EXPECT_EQ(record(id).practiceEndBar, 1251);
    const auto& practised = screen.model().chain().selectedPracticeTrack();
    ASSERT_TRUE(practised.has_value()) << screen.model().chain().arrangementPreview()->issue.value_or("");
    EXPECT_EQ(std::ranges::count_if(practised->notes, [](const TrackNote& note) { return note.isPlayer(); }),
              4 * 251 + 1)
        << "bars 1,000 to 1,251 of the file";
    EXPECT_TRUE(review->button("import-open-player")->isEnabled());
}

TEST_F(ImportView, TheArrangementFollowsAToggleWithoutAClickAndARefreshSavesNothing) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportView& screen = show({id, std::nullopt, false});
    FileReviewView* review = screen.page()->review();
    ASSERT_NE(review, nullptr);
    std::atomic<int> renames = 0; // each save replaces the piece's record in one rename
    Files::FaultHookScope count([&](FileOperation operation, const std::filesystem::path&) {
        renames += operation == FileOperation::rename ? 1 : 0;
        return 0;
    });

    // A screen reader's toggle checks the button without clicking it.
    QAbstractButton* full = review->button("import-mode-fullA50");
    ASSERT_NE(full, nullptr);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(full)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    settleView();
    EXPECT_EQ(record(id).arrangementMode, ArrangementMode::fullA50);
    EXPECT_EQ(renames, 1);

    // Chosen elsewhere: the view shows the choice in place and does not choose it once more.
    screen.model().chooseArrangementMode(ArrangementMode::easy);
    settleView();
    EXPECT_TRUE(review->button("import-mode-easy")->isChecked());
    EXPECT_FALSE(full->isChecked());
    EXPECT_EQ(record(id).arrangementMode, ArrangementMode::easy);
    EXPECT_EQ(renames, 2);
}

TEST_F(ImportView, EveryControlHasANameToFindItByAndToSpeak) {
    plugIn();
    const std::string id = importPiece(twoHandPiece());
    MIDIImportView& screen = show({id, std::nullopt, true});
    MIDIImportModel& model = screen.model();
    chooseTwoHands(model);
    model.chooseArrangementMode(ArrangementMode::easy);
    model.toggleConnection();
    settleView();
    const auto check = [](QWidget* root, const char* where) {
        for (QWidget* control : root->findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
                !qobject_cast<QSpinBox*>(control) && !qobject_cast<QSlider*>(control))
                continue;
            if (!control->isVisibleTo(root))
                continue;
            EXPECT_FALSE(control->objectName().isEmpty())
                << where << ": " << control->metaObject()->className() << " "
                << control->accessibleName().toStdString();
            EXPECT_FALSE(control->accessibleName().isEmpty())
                << where << ": " << control->objectName().toStdString();
        }
    };
    check(screen.page(), "page");
    model.openPlayer();
    settleView();
    ASSERT_NE(screen.focused(), nullptr);
    check(screen.focused(), "player");
}

TEST_F(ImportView, RemovingAPieceAsksFirstAndCancellingKeepsIt) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportView& screen = show({id, std::nullopt, true});
    QAbstractButton* remove = screen.page()->findChild<QAbstractButton*>("import-remove-piece");
    ASSERT_NE(remove, nullptr);
    remove->click();
    QMessageBox* question = screen.page()->removalQuestion();
    ASSERT_NE(question, nullptr);
    question->findChild<QAbstractButton*>("import-remove-cancel")->click();
    settleView();
    EXPECT_EQ(screen.model().currentSavedID(), id);

    remove->click();
    question = screen.page()->removalQuestion();
    ASSERT_NE(question, nullptr);
    QAbstractButton* confirm = question->findChild<QAbstractButton*>("import-remove-confirm");
    EXPECT_EQ(question->buttonRole(confirm), QMessageBox::DestructiveRole);
    confirm->click();
    settleView();
    EXPECT_EQ(screen.model().currentSavedID(), std::nullopt);
    EXPECT_TRUE(screen.model().savedImports().empty());
}

// On a file whose choices are prepared on a worker, each choice hands the review's lane the
// practice track the worker made: shared with the chain, never copied on the GUI thread.
TEST_F(ImportView, ALargeFilesLaneSharesEachPreparedPracticeTrackRatherThanCopyingIt) {
    const std::string id = importPiece(longPiece(2 * longPieceBars), "large.mid");
    MIDIImportView& screen = show({id, std::nullopt, true});
    MIDIImportModel& model = screen.model();
    ASSERT_GT(model.imported()->notes.size(), MIDIImportModel::inlineNoteLimit);
    FileReviewView* review = screen.page()->review();
    const auto chooseAndWait = [&](QComboBox* box, const char* text) {
        choose(box, QString::fromUtf8(text));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isPreparingChoices(); }, 120'000));
        settleView();
        const auto* lane = review->findChild<TrackTimingLane*>("import-original-lane");
        ASSERT_NE(lane, nullptr);
        ASSERT_TRUE(model.chain().practiceTrack());
        EXPECT_EQ(lane->notes(), model.chain().practiceLane()) << text;
        EXPECT_EQ(&lane->notes()->track(), &*model.chain().practiceTrack())
            << text << ": the chain's own track";
    };
    chooseAndWait(review->rolePicker(0), "Main part");
    chooseAndWait(review->handPicker(0), "Left hand");
}

// A choice on a large file shows the review twice, while its tracks are prepared and once they
// are ready, and the cards below the line that comes and goes move. Each time the window paints
// what it shows, and nothing of a card beyond its edge: a card used to be drawn whole, children
// and all, for its shadow.
TEST_F(ImportView, AChoiceOnALargeFilePaintsNothingOutsideTheWindow) {
    const std::string id = importPiece(longPiece(2 * longPieceBars), "large.mid");
    MIDIImportView& screen = show({id, std::nullopt, true});
    MIDIImportModel& model = screen.model();
    ASSERT_GT(model.imported()->notes.size(), MIDIImportModel::inlineNoteLimit);
    QWidget* viewport = screen.page()->viewport();
    FileReviewView* review = screen.page()->review();

    // Counts the paint events of the review's widgets that lie wholly outside the window.
    struct OutsidePaints final : QObject {
        QWidget* viewport = nullptr;
        QWidget* review = nullptr;
        std::vector<std::string> painted;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget && review->isAncestorOf(widget) &&
                !QRect(widget->mapTo(viewport, QPoint()), widget->size()).intersects(viewport->rect()))
                painted.push_back(widget->objectName().toStdString() + " " +
                                  widget->metaObject()->className());
            return false;
        }
    } outside;
    outside.viewport = viewport;
    outside.review = review;
    const auto chooseAndWait = [&](QComboBox* box, const char* text) {
        choose(box, QString::fromUtf8(text));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isPreparingChoices(); }, 120'000));
        settleView();
    };
    chooseAndWait(review->rolePicker(0), "Main part");
    const auto* practice = review->findChild<QWidget*>("import-practice-card");
    ASSERT_NE(practice, nullptr);
    ASSERT_TRUE(practice->isVisible());
    // Scrolled so that the window's edge cuts through the practice card, below its heading.
    MIDIImportPage* page = screen.page();
    page->verticalScrollBar()->setValue(practice->mapTo(page->widget(), QPoint()).y() - viewport->height() +
                                        60);
    settleView();
    ASSERT_EQ(practice->mapTo(viewport, QPoint()).y(), viewport->height() - 60);
    ASSERT_GT(practice->height(), 120);
    qApp->installEventFilter(&outside);
    chooseAndWait(review->handPicker(0), "Left hand");
    qApp->removeEventFilter(&outside);
    EXPECT_EQ(review->handPicker(0)->currentText(), "Left hand");
    EXPECT_EQ(outside.painted, std::vector<std::string>{});
}

// The review's lines keep their heights for the widths they were asked about, and measure as a
// plain label does after every change that moves their lines.
TEST(ImportWidgets, ALineMeasuresAsAPlainLabelThroughEveryChange) {
    const QString words = "Original pitches need simplification: 12 notes are above the keyboard";
    struct Change {
        const char* name;
        std::function<void(QLabel&)> apply;
    };
    const std::vector<Change> changes{
        {"text", [&](QLabel& l) { l.setText(words + ", and 3 notes are below it."); }},
        {"font", [](QLabel& l) { l.setFont(A50Visual::font(19, QFont::Bold)); }},
        {"no wrap", [](QLabel& l) { l.setWordWrap(false); }},
        {"wrap", [](QLabel& l) { l.setWordWrap(true); }},
        {"margin", [](QLabel& l) { l.setMargin(7); }},
        {"indent", [](QLabel& l) { l.setIndent(12); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(3, 9, 5, 11); }},
        {"minimum width", [](QLabel& l) { l.setMinimumWidth(260); }},
        {"rich text", [](QLabel& l) { l.setText("<b>Main part</b><br>kept, <i>moved</i>"); }},
        {"style sheet", [](QLabel& l) { l.setStyleSheet("QLabel { font-size: 24px; padding: 4px; }"); }},
    };
    QWidget parent;
    QLabel* line = ImportWidgets::label(words, 13, QFont::Normal, true, &parent);
    QLabel plain;
    plain.setText(words);
    DesignKit::styleLabel(&plain, 13, QFont::Normal, A50Visual::secondaryInk());
    plain.setTextInteractionFlags(Qt::TextSelectableByMouse);
    const auto heights = [](const QLabel& label) {
        std::vector<int> found;
        for (int round = 0; round < 2; ++round)
            for (const int width : {60, 180, 420, 900})
                found.push_back(label.heightForWidth(width));
        return found;
    };
    EXPECT_EQ(heights(*line), heights(plain));
    for (const auto& [name, apply] : changes) {
        apply(*line);
        apply(plain);
        EXPECT_EQ(heights(*line), heights(plain)) << name;
    }
}

// A screen reader on the focused "Pause" through a take hears nothing until something changes
// (its name was told again at every refresh), and the verdict once when the take ends.
TEST_F(ImportView, DuringATakeTheFocusedPauseIsNotToldAgainAndTheVerdictIsSaidOnce) {
    std::vector<QString> said;
    FocusedPracticeView* player = openPlayer(AssessmentMode::practice, said);
    ASSERT_NE(player, nullptr);
    QAbstractButton* primary = player->actionBar()->primaryButton();
    primary->click();
    // The accompaniment is rendered on a worker before the count-in starts.
    QThreadPool::globalInstance()->waitForDone();
    settleView();
    ASSERT_TRUE(controller->audio().isRunning());
    ASSERT_EQ(primary->text(), "Pause");
    primary->setFocus();
    settleView();

    testing::AccessibilityReports reports({primary, player->findChild<QSlider*>("workspace-seek")});
    const HostTime end = *controller->audio().endHostTime();
    while (clock.hostTime() < end) {
        clock.advance(std::chrono::milliseconds(100));
        settleView();
    }
    clock.advanceTo(end + 200'000'000);
    settleView();
    ASSERT_FALSE(controller->audio().isRunning());
    for (const std::string& repeat : reports.unchanged)
        ADD_FAILURE() << "told again unchanged: " << repeat;
    auto* verdict = player->findChild<QWidget*>("workspace-result");
    ASSERT_NE(verdict, nullptr);
    ASSERT_TRUE(verdict->isVisible());
    // Besides the verdict, only the primary's new actions are said, each once as it takes them.
    EXPECT_EQ(std::count(said.begin(), said.end(), verdict->accessibleName()), 1);
    said.erase(std::remove(said.begin(), said.end(), verdict->accessibleName()), said.end());
    EXPECT_EQ(said, (std::vector<QString>{"Pause", "Start playing"}));
}

// In the wait take every wrong key is told once, wherever the focus is, in the take's own words;
// a right key is not told as wrong, nor is a key let go, nor the take as the player opens.
TEST_F(ImportView, EachWrongKeyInTheWaitTakeIsToldOnce) {
    std::vector<QString> said;
    ASSERT_NE(openPlayer(AssessmentMode::learn, said), nullptr);
    // The keys the take waits for now, and a key none of them is.
    const auto waitedFor = [&] {
        const auto& session = controller->importWaitSession();
        return session ? session->missingPitches() : std::vector<std::int64_t>{};
    };
    const std::vector<std::int64_t> first = waitedFor();
    ASSERT_FALSE(first.empty());
    std::uint8_t wrong = 48;
    while (std::find(first.begin(), first.end(), wrong) != first.end())
        ++wrong;
    const QString told = "That key is not in this target. Try the highlighted keys.";
    const auto wrongTold = [&] { return std::count(said.begin(), said.end(), told); };

    tap({wrong});
    settleView();
    EXPECT_EQ(wrongTold(), 1);
    // The same wrong key again is a new slip.
    tap({wrong});
    settleView();
    EXPECT_EQ(wrongTold(), 2);
    for (const std::int64_t pitch : first)
        key(true, static_cast<std::uint8_t>(pitch), clock.hostTime() + 100'000'000);
    settleView();
    EXPECT_NE(waitedFor(), first) << "the take did not move on";
    EXPECT_EQ(wrongTold(), 2) << "a right key was told as wrong";
}

// Once every key of the wait take is found, the picture names no note as coming next: the take
// is over, and the notes it would name were played.
TEST_F(ImportView, AWaitTakeWithEveryKeyFoundNamesNoNextNotes) {
    std::vector<QString> said;
    FocusedPracticeView* player = openPlayer(AssessmentMode::learn, said);
    ASSERT_NE(player, nullptr);
    auto* next = player->findChild<QLabel*>("falling-next-notes");
    ASSERT_NE(next, nullptr);
    const QString prefix = "Next notes: ";
    ASSERT_TRUE(next->isVisible() && next->text().startsWith(prefix) && next->text().size() > prefix.size())
        << "the take names no keys to find: " << next->text().toStdString();
    for (int group = 0; group < 100; ++group) {
        const auto& session = controller->importWaitSession();
        ASSERT_TRUE(session);
        if (session->isComplete())
            break;
        std::vector<std::uint8_t> keys;
        for (const std::int64_t pitch : session->missingPitches())
            keys.push_back(static_cast<std::uint8_t>(pitch));
        tap(keys);
        settleView();
    }
    ASSERT_TRUE(controller->importWaitSession()->isComplete());
    EXPECT_TRUE(!next->isVisible() || next->text() == prefix) << next->text().toStdString();
}

TEST_F(ImportView, ThePlayerTakesTheScreenUntilTheLearnerGoesBackToThePiece) {
    plugIn();
    confirmLayout();
    const std::string id = importPiece(twoHandPiece());
    MIDIImportView& screen = show({id, std::nullopt, false});
    chooseTwoHands(screen.model());
    screen.model().chooseArrangementMode(ArrangementMode::fullA50);
    settleView();
    QAbstractButton* open = screen.page()->review()->button("import-open-player");
    ASSERT_NE(open, nullptr);
    open->click();
    settleView();
    FocusedPracticeView* player = screen.focused();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(screen.page()->isVisible());
    EXPECT_EQ(player->actionBar()->primaryButton()->text(), "Start playing");
    EXPECT_EQ(player->actionBar()->primaryButton()->objectName(), "workspace-primary");
    EXPECT_EQ(player->actionBar()->helperLabel()->text(), "100% \u00b7 120 BPM");

    // "Change passage, hands or speed" keeps the coordinator's focus and shows the page.
    player->toolsMenu()->findChild<QAction*>("import-change-choices")->trigger();
    settleView();
    EXPECT_EQ(screen.focused(), nullptr);
    EXPECT_TRUE(screen.page()->isVisible());
    EXPECT_EQ(controller->focusedImportKey(), MIDIImportModel::sessionKey);

    open->click();
    settleView();
    ASSERT_NE(screen.focused(), nullptr);
    auto* back = screen.focused()->findChild<QAbstractButton*>("workspace-close");
    ASSERT_NE(back, nullptr);
    back->click();
    settleView();
    EXPECT_EQ(screen.focused(), nullptr);
    EXPECT_EQ(controller->focusedImportKey(), std::nullopt);
}

} // namespace
} // namespace tonemoor
