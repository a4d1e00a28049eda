/*
 * Shows the content library sheet: a fixed column of parts inside a scroll area, refreshed from
 * ContentLibraryModel. Buttons and menus call LibraryOperations or its host, and their effect
 * comes back as a changed model that runs show(). show() compares the model with copies of what it
 * last displayed, so rows, menus and the engineering group are rebuilt only when their own data
 * changed. Whatever alters the content or its width ends in fit(), which gives the scrolled
 * content the height its wrapped texts need.
 */
#include "app/library/ContentLibrarySheet.h"

#include "app/library/LibraryHost.h"
#include "app/library/LibraryOperations.h"
#include "app/library/LibraryTexts.h"
#include "app/library/LibraryViewModels.h"
#include "app/library/LibraryWidgets.h"
#include "app/state/RootState.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/KeyboardMenu.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/SheetFit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <optional>

namespace tonemoor {

using namespace LibraryWidgets;

// The widgets that are reached again after construction, and the values they last showed. Qt
// parents own the widgets; the pointers here only refer to them.
struct ContentLibrarySheet::Widgets {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
    QLabel* issue = nullptr;
    QPushButton* retry = nullptr;
    QPushButton* installFolder = nullptr;
    QWidget* repairs = nullptr;
    QVBoxLayout* repairColumn = nullptr;
    // The preview card.
    QWidget* preview = nullptr;
    QLabel* previewTitle = nullptr;
    QLabel* identity = nullptr;
    QLabel* counts = nullptr;
    QLabel* worlds = nullptr;
    QWidget* activationHolder = nullptr;
    // Holds at most one line, which show() replaces when the activation changes.
    QVBoxLayout* activationSlot = nullptr;
    QPushButton* install = nullptr;
    QPushButton* cancel = nullptr;
    // The engineering section: the toggle, and the group after the preview card with what it
    // was last built for.
    QCheckBox* engineeringToggle = nullptr;
    Disclosure* engineeringGroup = nullptr;
    // Unset while the group is hidden, so the next preview differs from it and is built afresh.
    std::optional<ContentLibraryModel::EngineeringPreview> shownEngineering;
    // The installed packs, then the sections the shell adds.
    QWidget* packs = nullptr;
    QVBoxLayout* packColumn = nullptr;
    QVBoxLayout* sections = nullptr;
    // Version buttons by pack ID, for versionMenu(). rebuildPackRows() deletes the buttons and
    // fills this again, so a pointer taken from it lasts no longer than the next rebuild.
    std::map<std::string, QToolButton*> menus;
    // What the rows were last built from.
    std::vector<ContentLibraryModel::PackRow> shownRows;
    std::vector<std::string> shownRepairs;
    std::optional<ContentLibraryModel::ActivationLine> shownActivation;
    // Follows the model even while the sheet is hidden, so an issue met then is not announced by a
    // later refresh as if it were new.
    std::optional<std::string> shownIssue;
    // Read only for whether there was a preview at all, to notice the moment one appears.
    std::optional<ContentLibraryModel::Preview> shownPreview;
};

// Creates all fixed parts in reading order and connects them; the parts that vary get an empty
// holder that show() fills. The view model is handed a function for the installing state, so it
// can ask for the current value instead of keeping the one from construction.
ContentLibrarySheet::ContentLibrarySheet(LibraryOperations& operations, FilePanels& panels, QWidget* window)
    : QDialog(window), operations_(operations), panels_(panels),
      model_(new ContentLibrarySheetModel(
          operations.host(), [&operations] { return operations.installing(); }, this)),
      w_(std::make_unique<Widgets>()) {
    using namespace LibraryTexts;
    setObjectName("content-library-sheet");
    setAccessibleName(sheetTitle);
    setWindowTitle(sheetTitle);
    setWindowModality(Qt::WindowModal);
    SheetFit::apply(this, QSize(720, 680), SheetFit::Growth::preferred);
    // The canvas reaches under everything, the scrolling content included.
    QPalette canvas = palette();
    canvas.setColor(QPalette::Window, A50Visual::canvas());
    canvas.setColor(QPalette::Base, A50Visual::canvas());
    setPalette(canvas);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    w_->scroll = new QScrollArea(this);
    w_->scroll->setObjectName("content-library-scroll");
    // The scroll area stretches the content to the viewport's width, which is why there is no
    // horizontal scroll bar. The height comes from the minimum that fit() sets.
    w_->scroll->setWidgetResizable(true);
    w_->scroll->setFrameShape(QFrame::NoFrame);
    w_->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w_->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport narrows when the scroll bar appears, and wrapped texts then need more height.
    w_->scroll->viewport()->installEventFilter(this);
    outer->addWidget(w_->scroll);

    QWidget* content = w_->content = new QWidget;
    content->setAutoFillBackground(true);
    // Content and viewport both fill their own background, using the canvas colour put into the
    // palette above.
    w_->scroll->viewport()->setAutoFillBackground(true);
    w_->column = new QVBoxLayout(content);
    w_->column->setContentsMargins(24, 24, 24, 24);
    w_->column->setSpacing(20);
    // Keeps the parts together at the top when the viewport is taller than the content.
    w_->column->setAlignment(Qt::AlignTop);

    auto* header = new QHBoxLayout;
    header->addWidget(text(sheetTitle, titleSize, QFont::DemiBold, A50Visual::ink(), content), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    QPushButton* doneButton = button(LibraryTexts::done, "content-library-done", "", content);
    // Closing goes through the host instead of closing the dialog here.
    connect(doneButton, &QPushButton::clicked, this, [this] { operations_.host().closeContentLibrary(); });
    // Return on a part that is no button (the page that scrolls) closes the sheet, as it did
    // while "Done" was the first button the sheet met; the focus opening elsewhere changes
    // nothing of that.
    doneButton->setDefault(true);
    header->addWidget(doneButton, 0, Qt::AlignVCenter);
    w_->column->addLayout(header);

    w_->column->addWidget(text(introduction, body, QFont::Normal, A50Visual::secondaryInk(), content));
    QPushButton* installButton = w_->installFolder =
        primaryButton(installContentPack, "content-library-install", content);
    connect(installButton, &QPushButton::clicked, this, [this] { operations_.choosePackFolder(panels_); });
    w_->column->addWidget(installButton, 0, Qt::AlignLeft);
    QPushButton* backupButton = button(backupAndRecovery, "content-library-backup", "externaldrive", content);
    connect(backupButton, &QPushButton::clicked, this, [this] { operations_.host().openBackupTools(); });
    w_->column->addWidget(backupButton, 0, Qt::AlignLeft);
    w_->engineeringToggle = new QCheckBox(showEngineeringExamples, content);
    w_->engineeringToggle->setObjectName("content-library-engineering-toggle");
    w_->engineeringToggle->setAccessibleName(showEngineeringExamples);
    w_->engineeringToggle->setFont(A50Visual::font(body));
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*w_->engineeringToggle);
    // The click only passes the choice on; the group appears or goes when the changed model
    // reaches showEngineering().
    connect(w_->engineeringToggle, &QCheckBox::toggled, this,
            [this](bool on) { operations_.host().setShowEngineeringContent(on); });
    w_->column->addWidget(w_->engineeringToggle, 0, Qt::AlignLeft);

    w_->issue = text("", body, QFont::Normal, A50Visual::warning(), content);
    w_->issue->setObjectName("content-library-issue");
    w_->column->addWidget(w_->issue);
    w_->retry =
        button(retryBackupRecovery, "content-library-retry-recovery", "arrow.clockwise.circle", content);
    connect(w_->retry, &QPushButton::clicked, this, [this] { operations_.host().retryBackupRecovery(); });
    w_->column->addWidget(w_->retry, 0, Qt::AlignLeft);

    // An empty holder whose rows rebuildRepairRows() replaces. The layout leaves a hidden widget
    // out together with its spacing, so it takes no room when nothing needs repair.
    w_->repairs = new QWidget(content);
    w_->repairColumn = DesignKit::column(8, w_->repairs);
    w_->column->addWidget(w_->repairs);

    auto* card = new FilledPanel(content);
    w_->preview = card;
    card->setObjectName("content-library-preview");
    QVBoxLayout* cardColumn = DesignKit::column(8, card);
    cardColumn->setContentsMargins(18, 18, 18, 18);
    w_->previewTitle = text(previewTitle, headline, QFont::DemiBold, A50Visual::ink(), card);
    w_->identity = text("", body, QFont::Normal, A50Visual::ink(), card);
    w_->counts = text("", body, QFont::Normal, A50Visual::secondaryInk(), card);
    w_->worlds = text("", body, QFont::Normal, A50Visual::secondaryInk(), card);
    for (QLabel* label : {w_->previewTitle, w_->identity, w_->counts, w_->worlds})
        cardColumn->addWidget(label);
    w_->activationHolder = new QWidget(card);
    // A holder of its own lets the activation line be replaced without disturbing the labels above
    // it or the buttons below.
    w_->activationSlot = DesignKit::column(0, w_->activationHolder);
    cardColumn->addWidget(w_->activationHolder);
    auto* actions = DesignKit::row(10);
    w_->install = primaryButton(installValidatedPack, "content-library-install-validated", card);
    connect(w_->install, &QPushButton::clicked, this, [this] { operations_.installPendingPack(); });
    w_->cancel = button(LibraryTexts::cancel, "content-library-cancel-pending", "", card);
    connect(w_->cancel, &QPushButton::clicked, this, [this] { operations_.cancelPendingPack(); });
    actions->addWidget(w_->install, 0, Qt::AlignVCenter);
    actions->addWidget(w_->cancel, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    cardColumn->addLayout(actions);
    w_->column->addWidget(card);

    w_->engineeringGroup = new Disclosure(LibraryTexts::engineeringPreview, content);
    w_->engineeringGroup->setObjectName("content-library-engineering-preview");
    w_->engineeringGroup->toggle()->setObjectName("content-library-engineering-preview-toggle");
    w_->engineeringGroup->toggle()->setAccessibleName(LibraryTexts::engineeringPreview);
    // The content's height changes when the group opens or closes.
    connect(w_->engineeringGroup, &Disclosure::expandedChanged, this, [this] { fit(); });
    w_->column->addWidget(w_->engineeringGroup);

    w_->packs = new QWidget(content);
    w_->packColumn = DesignKit::column(0, w_->packs);
    w_->column->addWidget(w_->packs);
    // A separate layout at the end, so sections added later stay below the packs however often the
    // pack rows are rebuilt.
    w_->sections = DesignKit::column(20);
    w_->column->addLayout(w_->sections);
    w_->scroll->setWidget(content);

    // This show() is the sheet's own refresh, not QDialog::show(); it does not open the sheet.
    connect(model_, &ViewModel::changed, this, [this] { show(false); });
    // The first pass has to rebuild regardless of the comparisons. With no repair lines, for
    // instance, the new list equals the empty remembered one, and the empty holder would not be
    // hidden.
    show(true);
    // The sheet's first action is where the keyboard starts, and where the focus goes when the
    // control holding it goes (a pack row rebuilt after another version is chosen).
    FocusKeeper::declareScreen(*this, installButton);
}

// Defined where Widgets is complete, as its unique_ptr requires.
ContentLibrarySheet::~ContentLibrarySheet() = default;

// Adds a part below the installed packs; the sheet becomes its parent and so its owner.
// setParent() hides a widget, so it has to be shown again explicitly, and the new height must be
// taken in.
void ContentLibrarySheet::addSection(QWidget* section) {
    section->setParent(w_->content);
    w_->sections->addWidget(section);
    section->show();
    fit();
}

// Sets the function that builds the example's worlds. The constructor has already run a refresh
// without it, so a group in the worlds state is empty by now; the preview itself has not changed,
// and only a forced rebuild fills the group.
void ContentLibrarySheet::setEngineeringWorlds(EngineeringWorlds makeWorlds) {
    makeEngineeringWorlds_ = std::move(makeWorlds);
    showEngineering(true);
    fit();
}

Disclosure* ContentLibrarySheet::engineeringPreview() const {
    return w_->engineeringGroup;
}

// Null when the pack has no row. The button is deleted with its row, so it should be looked up
// again after a refresh and not kept.
QToolButton* ContentLibrarySheet::versionMenu(const std::string& packID) const {
    const auto found = w_->menus.find(packID);
    return found == w_->menus.end() ? nullptr : found->second;
}

void ContentLibrarySheet::paintEvent(QPaintEvent*) {
    // The canvas under the whole sheet, with a hairline edge where no window manager frames it.
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::canvas());
    painter.setPen(A50Visual::hairline());
    // An outline is drawn one pixel wider and taller than its rectangle. On a sheet of 720 by 680
    // the rectangle is therefore 719 by 679, which puts the right and bottom edges on the last
    // pixels, not outside them.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Brings the sheet in line with the model. Simple texts are set each time, while rows and the
// engineering group are rebuilt when their data differ from the remembered copy or when
// rebuildRows forces it. Announcements come last, once everything is in place and measured.
void ContentLibrarySheet::show(bool rebuildRows) {
    const ContentLibraryModel& model = model_->value();
    w_->issue->setVisible(model.libraryIssue.has_value());
    setText(w_->issue, model.libraryIssue.value_or(""));
    w_->retry->setVisible(model.showsRetryRecovery);
    // Kept apart from the pack rows, so a change in the repair lines does not touch an open
    // version menu.
    if (rebuildRows || model.repairLines != w_->shownRepairs)
        rebuildRepairRows();

    w_->preview->setVisible(model.preview.has_value());
    // Without a preview the card keeps its old texts while hidden, and shownActivation still
    // describes the line in it. If the next pack has an equal line, it can therefore be used again
    // as it is.
    if (model.preview) {
        const ContentLibraryModel::Preview& preview = *model.preview;
        setText(w_->identity, preview.identity);
        setText(w_->counts, preview.counts);
        // A pack without world titles shows a single space here; the announcement below leaves the
        // titles out in that case.
        setText(w_->worlds, preview.worldTitles.empty() ? std::string(" ") : preview.worldTitles);
        if (rebuildRows || preview.activation != w_->shownActivation) {
            w_->shownActivation = preview.activation;
            // takeAt() hands the item over to the caller, and deleting a layout item does not
            // delete the widget it holds, so both are deleted. The loop ends when takeAt(0)
            // returns null on the empty layout.
            while (QLayoutItem* item = w_->activationSlot->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            if (preview.activation)
                w_->activationSlot->addWidget(
                    symbolLine(preview.activation->symbol, preview.activation->text, body,
                               preview.activation->warning ? A50Visual::warning() : A50Visual::secondaryInk(),
                               w_->activationHolder));
            w_->activationHolder->setVisible(preview.activation.has_value());
        }
        w_->install->setEnabled(preview.installEnabled);
    }
    if (rebuildRows || model.packs != w_->shownRows)
        rebuildPackRows();
    showEngineering(rebuildRows);
    // After all rows are in place and before ensureWidgetVisible() below, which scrolls according
    // to the content's measured size.
    fit();
    // A new problem or refusal is brought into view: the learner may have scrolled down to the
    // button that met it. A sheet that opens with one starts at its top anyway. It is said, and
    // so is a pack's preview as it appears, wherever the focus is: a screen reader tells no
    // label that shows or changes.
    if (model.libraryIssue != w_->shownIssue) {
        // Stored when the issue clears as well, so the same problem counts as new if it comes back
        // after that.
        w_->shownIssue = model.libraryIssue;
        if (model.libraryIssue && isVisible()) {
            w_->scroll->ensureWidgetVisible(w_->issue);
            LiveStatusAnnouncer::of(*this).announce(QString::fromStdString(*model.libraryIssue));
        }
    }
    // Only the change from no preview to a preview is announced, not each refresh of the card.
    if (model.preview && !w_->shownPreview && isVisible()) {
        const ContentLibraryModel::Preview& preview = *model.preview;
        // Read in the order the card shows them: title, identity, counts, then the world titles
        // and the activation line if there are any.
        QStringList words{w_->previewTitle->text(), QString::fromStdString(preview.identity),
                          QString::fromStdString(preview.counts)};
        if (!preview.worldTitles.empty())
            words << QString::fromStdString(preview.worldTitles);
        if (preview.activation)
            words << QString::fromStdString(preview.activation->text);
        LiveStatusAnnouncer::of(*this).announce(words.join(QStringLiteral(". ")));
    }
    // Set outside the test above, so a preview that goes away is noted too and the next one is
    // announced again.
    w_->shownPreview = model.preview;
}

// Refreshes the engineering toggle and its group. The toggle is set on each pass, while the group
// goes through three cases: hidden and emptied, unchanged and left alone, or built afresh for the
// state the model gives.
void ContentLibrarySheet::showEngineering(bool rebuild) {
    using Content = ContentLibraryModel::EngineeringPreview::Content;
    const ContentLibraryModel& model = model_->value();
    w_->engineeringToggle->setVisible(model.showsEngineeringToggle);
    {
        const QSignalBlocker quiet(w_->engineeringToggle); // showing the value is not choosing it
        // setChecked() emits toggled when the value changes, and that signal is connected to the
        // host's setter. Without the blocker a refresh would write the setting it is displaying.
        w_->engineeringToggle->setChecked(model.engineeringToggleOn);
    }
    w_->engineeringGroup->setVisible(model.engineeringPreview.has_value());
    if (!model.engineeringPreview) {
        // A hidden section is gone: shown again, it starts collapsed with checks that have
        // run nothing, as a section shown for the first time.
        if (w_->shownEngineering) {
            // Besides marking the group as empty, this keeps later refreshes of a hidden section
            // from collapsing and clearing it again.
            w_->shownEngineering.reset();
            w_->engineeringGroup->setExpanded(false);
            w_->engineeringGroup->setContent(nullptr);
        }
        return;
    }
    // The content is rebuilt only when what it shows changes: the checks in it keep running
    // through every other refresh.
    if (!rebuild && model.engineeringPreview == w_->shownEngineering)
        return;
    // Remembered before the content is built, so later refreshes with an equal preview return
    // above.
    w_->shownEngineering = model.engineeringPreview;
    const ContentLibraryModel::EngineeringPreview& preview = *model.engineeringPreview;
    auto* content = new QWidget;
    content->setObjectName("content-library-engineering-content");
    QVBoxLayout* column = DesignKit::column(12, content);
    // Each state fills the same column, and the new content replaces the old in one step at the
    // end.
    switch (preview.content) {
    case Content::loading: {
        auto* row = DesignKit::row(10);
        row->addWidget(new BusyIndicator(18, content));
        QLabel* label =
            text(LibraryTexts::loadingExample, body, QFont::Normal, A50Visual::secondaryInk(), content);
        label->setObjectName("content-library-engineering-loading");
        row->addWidget(label, 1);
        column->addLayout(row);
        break;
    }
    case Content::unavailable: {
        auto* placeholder = new Placeholder("exclamationmark.triangle", LibraryTexts::previewUnavailable,
                                            QString::fromStdString(preview.error.value_or("")), content);
        placeholder->setObjectName("content-library-engineering-unavailable");
        column->addWidget(placeholder);
        break;
    }
    case Content::installed:
        // The group stays visible with an empty column, since a pack with the example's ID is
        // installed.
        break;
    case Content::worlds:
        // The model holds only the example's key, so the pack itself is read from the host's state
        // and checked again here. Without a function from setEngineeringWorlds(), or when that
        // function returns null, the column stays empty.
        if (makeEngineeringWorlds_ && operations_.host().state().acceptancePreview)
            if (QWidget* worlds =
                    makeEngineeringWorlds_(*operations_.host().state().acceptancePreview, content))
                column->addWidget(worlds);
        break;
    }
    w_->engineeringGroup->setContent(content);
}

// Sets the content's minimum height for the viewport's present width; the scroll area scrolls once
// that exceeds the viewport. Must run after a change to the rows, the texts or the width.
void ContentLibrarySheet::fit() {
    // A scroll area does not ask wrapped texts for their height at its width: the content is
    // given the height its layout needs there, so nothing is squeezed.
    QLayout* layout = w_->content->layout();
    // Applies pending layout changes first, so that the height is that of the rows as they are now
    // and not as they were before the last rebuild.
    layout->activate();
    const int width = w_->scroll->viewport()->width();
    // The height for a width includes the layout's margins. At a viewport width of 720 the texts
    // wrap at 672, after 24 on either side. If the new height brings up the scroll bar, the
    // viewport narrows and its resize event runs fit() again for the smaller width.
    w_->content->setMinimumHeight(layout->hasHeightForWidth() ? layout->heightForWidth(width)
                                                              : layout->sizeHint().height());
}

void ContentLibrarySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Left to itself the sheet would open on the page that scrolls, which does nothing.
    if (!focusWidget() || focusWidget() == w_->scroll)
        w_->installFolder->setFocus(Qt::OtherFocusReason);
}

void ContentLibrarySheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fit();
}

// Watches the viewport because its width can change while the sheet keeps its size, when the
// scroll bar comes or goes; resizeEvent() does not see that. The event is then passed on, so the
// scroll area still handles it.
bool ContentLibrarySheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == w_->scroll->viewport() && event->type() == QEvent::Resize)
        fit();
    return QDialog::eventFilter(watched, event);
}

// Replaces all repair lines with those of the current model and remembers them for the comparison
// in show(). As in the activation slot, each layout item and its widget are deleted separately.
void ContentLibrarySheet::rebuildRepairRows() {
    const ContentLibraryModel& model = model_->value();
    w_->shownRepairs = model.repairLines;
    while (QLayoutItem* item = w_->repairColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& line : model.repairLines)
        w_->repairColumn->addWidget(
            symbolLine("exclamationmark.triangle", line, caption, A50Visual::warning(), w_->repairs));
    // Hidden when empty, so the column does not keep a double gap where the lines would be.
    w_->repairs->setVisible(!model.repairLines.empty());
}

void ContentLibrarySheet::rebuildPackRows() {
    // Only when the packs or their versions change: a refresh of anything else keeps an open
    // version menu open.
    const ContentLibraryModel& model = model_->value();
    w_->shownRows = model.packs;
    // Emptied before the buttons are deleted, so versionMenu() cannot hand out one that is gone.
    w_->menus.clear();
    while (QLayoutItem* item = w_->packColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One holder per pack, with its title, version, menu and warnings as children, so deleting the
    // holder in the loop above removes the whole row. Object names end in the pack ID, which tells
    // the rows apart.
    for (const ContentLibraryModel::PackRow& row : model.packs) {
        auto* holder = new QWidget(w_->packs);
        holder->setObjectName(QString::fromStdString("content-library-pack-" + row.packID));
        QVBoxLayout* column = DesignKit::column(8, holder);
        column->setContentsMargins(0, 12, 0, 12);
        column->addWidget(text(row.title, headline, QFont::DemiBold, A50Visual::ink(), holder));
        column->addWidget(text(row.versionText, body, QFont::Normal, A50Visual::secondaryInk(), holder));
        auto* menuButton = new QToolButton(holder);
        menuButton->setObjectName(QString::fromStdString("content-library-version-" + row.packID));
        menuButton->setText(QString::fromStdString(row.versionText));
        // Named with its pack, so that a screen reader tells the menus apart; the version it
        // shows is what it holds.
        menuButton->setAccessibleName(QString::fromStdString(row.versionMenuName));
        menuButton->setAccessibleDescription(QString::fromStdString(row.versionText));
        // The button has no action of its own, so a press opens the menu at once.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setFont(A50Visual::font(body));
        menuButton->setCursor(Qt::PointingHandCursor);
        menuButton->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 6px;"
                           " background: %2; color: %3; padding: 4px 22px 4px 10px; }"
                           "QToolButton::menu-indicator { subcontrol-origin: padding;"
                           " subcontrol-position: right center; right: 6px; }")
                .arg(A50Visual::hairline().name(), A50Visual::surface().name(), A50Visual::ink().name()));
        // setMenu() does not take ownership; as a child of the button, the menu goes when its row
        // does.
        auto* menu = new QMenu(menuButton);
        menu->setObjectName(QString::fromStdString("content-library-versions-" + row.packID));
        for (const std::string& version : row.versions) {
            QAction* action = menu->addAction(QString::fromStdString(version));
            // The ID and the version are captured as copies, because `row` and `version` refer
            // into the model, which may have been replaced by the time an entry is chosen.
            // Choosing one changes nothing in the row itself; the new version shows once the model
            // reports it.
            connect(action, &QAction::triggered, this, [this, packID = row.packID, version] {
                operations_.activatePackVersion(packID, version);
            });
        }
        menuButton->setMenu(menu);
        // Comes after the entries are added and the accessible name is set, since that name is
        // passed on to the menu.
        KeyboardMenu::prepare(*menu, menuButton->accessibleName());
        KeyboardMenu::readAsChoice(*menuButton);
        // The style sheet draws no focus.
        FocusRing::overlay(*menuButton, 6);
        w_->menus[row.packID] = menuButton;
        column->addWidget(menuButton, 0, Qt::AlignLeft);
        for (const std::string& warning : row.warnings)
            column->addWidget(text(warning, caption, QFont::Normal, A50Visual::warning(), holder));
        w_->packColumn->addWidget(holder);
        // A divider follows each row, the last one included. It is an item of the same layout, so
        // the next rebuild removes it in the same loop as the rows.
        w_->packColumn->addWidget(new Divider(w_->packs));
    }
}

} // namespace tonemoor
