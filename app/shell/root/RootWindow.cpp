/*
 * Builds the main window's widgets and keeps them in step with the root controller. A change
 * signal from the state or the practice runs refresh(), which asks the controller what to show and
 * then fills the status page or hands the layers to the detail column. The column makes pages on
 * demand, switches between them, and lays the lesson and the progress over them as overlays
 * outside its layout. The column itself is made by the first refresh that needs pages or in the
 * turn after the first paint, whichever comes first. Widgets belong to their Qt parents, so
 * nothing here deletes them.
 */
#include "app/shell/root/RootWindow.h"

#include "app/shell/root/RootLessonLayer.h"

#include "app/explorer/A50ExplorerView.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/midi/MIDIService.h"
#include "app/shell/SidebarColumn.h"
#include "app/shell/learn/LearnDestinationView.h"
#include "app/shell/pieces/PiecesDestinationView.h"
#include "app/shell/root/HomePage.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace tonemoor {

namespace {

// The A50 destination: the explorer over the MIDI service.
QWidget* keyboardPage(RootController& root, QWidget* parent) {
    // The computer's audio check is made the first time the learner asks for its tone.
    auto check = std::make_shared<std::unique_ptr<MacAudioCheck>>();
    // Both callbacks hold the controller or the check beyond this function: `root` is captured by
    // reference and must outlive the page, while copies of the audio callback share the one slot
    // behind `check`.
    A50ExplorerActions actions{.learn =
                                   [&root] {
                                       root.openJourney();
                                       // Cleared after openJourney(), so a key set during that
                                       // call does not stay selected.
                                       root.setSelectedWorldKey(std::nullopt);
                                   },
                               .audioCheck =
                                   [check](bool make) {
                                       // With `make` false this only looks: the result is null
                                       // until some call has passed true. From then on each call
                                       // returns the same object, whatever `make` says.
                                       if (!*check && make)
                                           *check = std::make_unique<MacAudioCheck>();
                                       return check->get();
                                   }};
    auto* page = new A50ExplorerView(root.midi(), root.services().clock, std::move(actions), parent);
    page->setObjectName("page-a50");
    return page;
}

} // namespace

// Makes both blocks, the check and the recovery, up front. Neither is hidden here, so
// showContent() has to run before the page is seen; the window's constructor does that through
// refresh().
LibraryStatusPage::LibraryStatusPage(RootController& root, QWidget* parent)
    : QWidget(parent), checking_(new QWidget(this)), recovery_(new QWidget(this)),
      problem_(DesignKit::label({}, 14, QFont::Normal, A50Visual::secondaryInk(), this)) {
    setObjectName("library-status");
    setAccessibleName("Learning library status");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(12);

    auto* checkingRow = new QHBoxLayout(checking_);
    checkingRow->setContentsMargins(0, 0, 0, 0);
    checkingRow->setSpacing(10);
    checkingRow->addWidget(new BusyIndicator(18, checking_));
    auto* checkingLabel = DesignKit::label(RootWindowModel::checkingLibraryText, 15, QFont::Normal,
                                           A50Visual::ink(), checking_);
    checkingLabel->setObjectName("library-checking");
    checkingRow->addWidget(checkingLabel, 1);
    checking_->setAccessibleName(RootWindowModel::checkingLibraryText);
    layout->addWidget(checking_);

    auto* recoveryLayout = new QVBoxLayout(recovery_);
    recoveryLayout->setContentsMargins(0, 0, 0, 0);
    recoveryLayout->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new SymbolView("exclamationmark.triangle", 22, A50Visual::ink(), recovery_));
    auto* title =
        DesignKit::label(RootWindowModel::recoveryTitle, 22, QFont::Bold, A50Visual::ink(), recovery_);
    title->setObjectName("library-recovery-title");
    titleRow->addWidget(title, 1);
    recoveryLayout->addLayout(titleRow);
    problem_->setObjectName("library-recovery-problem");
    // Lets the learner select the problem's text with the mouse and copy it.
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    recoveryLayout->addWidget(problem_);
    auto* retry = new A50PrimaryButton(RootWindowModel::retryRecoveryTitle, recovery_);
    retry->setObjectName("library-retry-recovery");
    connect(retry, &QPushButton::clicked, this, [&root] { root.retryRecovery(); });
    recoveryLayout->addWidget(retry, 0, Qt::AlignLeft);
    recovery_->setAccessibleName(RootWindowModel::recoveryTitle);
    layout->addWidget(recovery_);
    layout->addStretch(1);
}

// At most one block is visible: for `pages` both are hidden. A missing problem becomes an empty
// text, so an old message does not linger in the label.
void LibraryStatusPage::showContent(RootWindowModel::DetailContent content,
                                    const std::optional<std::string>& problem) {
    checking_->setVisible(content == RootWindowModel::DetailContent::checkingLibrary);
    recovery_->setVisible(content == RootWindowModel::DetailContent::libraryNeedsRecovery);
    problem_->setText(qText(problem.value_or("")));
    problem_->setAccessibleName(problem_->text());
}

// The members are built in the order the header declares them, and some need an earlier one as
// parent: noPage_ needs stack_, and progressLabel_ needs progressLayer_. The two layers are
// children of the column made after the stack, so they lie over it.
DetailColumn::DetailColumn(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), stack_(new QStackedWidget(this)), noPage_(new QWidget(stack_)),
      lessonLayer_(new RootLessonLayer(root, this)), progressLayer_(new QWidget(this)),
      progressLabel_(DesignKit::label({}, 15, QFont::Medium, A50Visual::ink(), progressLayer_)) {
    setObjectName("detail-column");
    setAccessibleName("Detail");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    noPage_->setObjectName("page-none");
    noPage_->setAccessibleName("No destination");
    stack_->addWidget(noPage_);
    // pages_ is constructed by now, so page() can already record in it. The cast drops the result:
    // the page is only made here, and showLayers() brings it to the front.
    if (const auto selected = root_.state().selection)
        (void)page(*selected);

    // The focused lesson covers the pages completely; hidden until a lesson has the focus.
    // A library operation's progress covers everything, the lesson too.
    progressLayer_->setObjectName("progress-layer");
    auto* progressLayout = new QVBoxLayout(progressLayer_);
    progressLayout->setAlignment(Qt::AlignCenter);
    auto* card = new A50Surface(progressLayer_);
    card->setObjectName("progress-card");
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setSpacing(12);
    cardRow->addWidget(new BusyIndicator(20, card));
    // The label was made before the card existed, with the layer as its parent; it moves into the
    // card here.
    progressLabel_->setParent(card);
    progressLabel_->setObjectName("progress-label");
    progressLabel_->setWordWrap(false);
    cardRow->addWidget(progressLabel_);
    progressLayout->addWidget(card);
    progressLayer_->hide();
}

// Looks the destination up first, so a second call returns the same widget and the page keeps what
// it holds. A destination that is not home, learn or keyboard gets the pieces page.
QWidget* DetailColumn::page(Destination destination) {
    if (const auto made = pages_.find(destination); made != pages_.end())
        return made->second;
    QWidget* page = destination == Destination::home       ? new HomePage(root_, stack_)
                    : destination == Destination::learn    ? new LearnDestinationView(root_, stack_)
                    : destination == Destination::keyboard ? keyboardPage(root_, stack_)
                                                           : new PiecesDestinationView(root_, stack_);
    pages_.emplace(destination, page);
    // Adding a page does not show it: noPage_ went into the stack first and stays current until
    // showLayers() switches.
    stack_->addWidget(page);
    // A page shown in place of another, or uncovered by a lesson that closes, takes the focus the
    // learner was using on its first control.
    FocusKeeper::declareScreen(*page);
    return page;
}

// Applies the model's layers in a fixed order: enable the pages that take input, switch the stack,
// show the lesson, hide a covered page, disable the rest, then lay the progress on top. With no
// page visible, as when nothing is selected, noPage_ is shown.
void DetailColumn::showLayers(const RootWindowModel::DetailLayers& layers) {
    QWidget* shown = noPage_;
    bool shownAccessible = true;
    // Pages that stop taking input do so once they are hidden: each widget of a page tells
    // assistive technology that it is disabled, which a hidden one need not.
    std::vector<QWidget*> disabled;
    for (const Destination destination : Destinations::sidebarDestinations()) {
        const RootWindowModel::PageLayer* layer = destination == Destination::home     ? &layers.home
                                                  : destination == Destination::learn  ? &layers.learn
                                                  : destination == Destination::pieces ? &layers.pieces
                                                                                       : &layers.keyboard;
        const auto made = pages_.find(destination);
        if (!layer->visible && made == pages_.end())
            continue; // never shown yet: made when it is
        // Reached without a made page only when the layer is visible, so this is where a
        // destination's first visit makes its page.
        QWidget* destinationPage = made != pages_.end() ? made->second : page(destination);
        if (layer->visible) {
            shown = destinationPage;
            shownAccessible = layer->accessible;
        }
        // Enabling happens before the switch, because a disabled page could not take the focus as
        // it appears. Disabling waits in the list until after it.
        if (layer->takesInput)
            destinationPage->setEnabled(true);
        else
            disabled.push_back(destinationPage);
    }
    // The stack hides the page it leaves, so by the loop below a page that was left is already
    // hidden.
    stack_->setCurrentWidget(shown);
    lessonLayer_->showLayer(layers.lesson);
    // Assistive technology leaves hidden widgets out. The lesson covers the page completely, so
    // hiding the page it covers changes nothing that is painted; hidden after the lesson shows,
    // so that focus leaving the page can land in the lesson.
    shown->setVisible(shownAccessible || !layers.lesson);
    // The list can also hold the page on screen: when a lesson key has the focus but its lesson is
    // not found, the page stays drawn and takes no input.
    for (QWidget* page : disabled)
        page->setEnabled(false);
    progressLayer_->setVisible(layers.progress);
    // The label is read only while an operation runs, so a hidden layer keeps its last text.
    // Raising puts the layer above its siblings, the lesson layer among them.
    if (layers.progress) {
        const QString label = qText(root_.practiceView().libraryOperation().value_or(""));
        progressLabel_->setText(label);
        progressLayer_->setAccessibleName(label);
        progressLayer_->raise();
    }
}

// The overlays are in no layout, so they get the column's full rectangle by hand at each resize.
void DetailColumn::resizeEvent(QResizeEvent*) {
    lessonLayer_->setGeometry(rect());
    progressLayer_->setGeometry(rect());
}

namespace {

// The progress layer: the canvas at 0.85 over whatever is behind it.
class ProgressVeil : public QObject {
public:
    using QObject::QObject;
    // Runs ahead of the watched widget's own painting and returns false so that this still
    // follows, with the card drawn over the veil. The painter ends with the block, before the
    // widget paints. The cast needs the filter to be installed on widgets alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            QColor veil = A50Visual::canvas();
            // At 0.85 a channel of 200 behind a canvas of 100 comes out as 0.85 × 100 + 0.15 × 200
            // = 115, so the page stays faintly visible.
            veil.setAlphaF(0.85f);
            painter.fillRect(widget->rect(), veil);
        }
        return false;
    }
};

class TestProfileBanner : public QWidget {
public:
    explicit TestProfileBanner(QWidget* parent) : QWidget(parent) {
        setObjectName("test-profile-banner");
        setAccessibleName(RootWindowModel::testProfileBannerText);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 5, 18, 5);
        row->setSpacing(6);
        row->addWidget(new SymbolView("testtube.2", 13, A50Visual::warning(), this));
        auto* text = DesignKit::label(RootWindowModel::testProfileBannerText, 11, QFont::Medium,
                                      A50Visual::warning(), this);
        text->setObjectName("test-profile-banner-text");
        text->setWordWrap(false);
        row->addWidget(text);
        // Takes the spare width, which keeps the symbol and text together at the left.
        row->addStretch(1);
    }
};

} // namespace

// Lays out the sidebar beside a column of toolbar, optional banner and content. content_ is built
// before statusPage_, which needs it as parent.
RootWindow::RootWindow(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), sidebar_(new SidebarColumn(root, this)),
      navigationTitle_(DesignKit::label({}, 15, QFont::DemiBold, A50Visual::ink(), this)),
      programmeButton_(
          new A50BorderedButton(RootWindowModel::programmeButtonTitle, "checkmark.seal", 13, this)),
      content_(new QStackedWidget(this)), statusPage_(new LibraryStatusPage(root, content_)) {
    setObjectName("root-window");
    setAccessibleName("Tonemoor");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    auto* detailStack = new QWidget(this);
    detailStack->setObjectName("detail-stack");
    auto* column = new QVBoxLayout(detailStack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The toolbar: the navigation title, and the programme's button while a pack has one.
    auto* toolbar = new QWidget(detailStack);
    toolbar->setObjectName("main-toolbar");
    toolbar->setAccessibleName("Toolbar");
    // A fixed height keeps the content below from moving when the programme button comes or goes.
    toolbar->setFixedHeight(48);
    auto* toolbarRow = new QHBoxLayout(toolbar);
    // The navigation title stands over the pages' titles.
    toolbarRow->setContentsMargins(DesignKit::pageInset, 0, 20, 0);
    navigationTitle_->setObjectName("navigation-title");
    navigationTitle_->setWordWrap(false);
    toolbarRow->addWidget(navigationTitle_, 1);
    programmeButton_->setObjectName("toolbar-programme");
    programmeButton_->setToolTip(RootWindowModel::programmeButtonHelp);
    connect(programmeButton_, &QPushButton::clicked, this, [this] { root_.showProgramme(); });
    toolbarRow->addWidget(programmeButton_);
    column->addWidget(toolbar);
    // Decided once, here: without a test profile banner_ stays null, so callers of
    // testProfileBanner() must allow for that.
    if (root_.showsTestProfileBanner()) {
        banner_ = new TestProfileBanner(detailStack);
        column->addWidget(banner_);
    }
    content_->addWidget(statusPage_);
    column->addWidget(content_, 1);
    row->addWidget(detailStack, 1);

    connect(&root_.state(), &RootState::changed, this, &RootWindow::refresh);
    connect(&root_.practiceView(), &RootPractice::changed, this, &RootWindow::refresh);
    // Comes last because refresh() touches the widgets made above, and the signals report only
    // later changes.
    refresh();
}

// Works everything out again from the controller instead of tracking what changed, so calling it
// more often than needed is harmless.
void RootWindow::refresh() {
    // The navigation title belongs to the pages; the status page has none.
    const bool pages = root_.detailContent() == RootWindowModel::DetailContent::pages;
    navigationTitle_->setText(pages ? QString::fromStdString(root_.navigationTitle()) : QString());
    navigationTitle_->setAccessibleName(navigationTitle_->text());
    programmeButton_->setVisible(root_.showsProgrammeButton());
    sidebar_->setVisible(root_.showsSidebar());
    sidebar_->setCompact(RootWindowModel::sidebarMetrics(width()).compact);
    const auto content = root_.detailContent();
    // Also called while the pages show, which hides both blocks and replaces an outdated problem.
    statusPage_->showContent(content, root_.practiceView().recoveryProblem());
    if (content == RootWindowModel::DetailContent::pages) {
        // The call makes the column if need be, so the pointer on the next line is not null.
        content_->setCurrentWidget(detailColumn());
        detailColumn_->showLayers(root_.detailLayers());
    } else {
        content_->setCurrentWidget(statusPage_);
    }
}

// Makes the column once. Adding it leaves the status page current, since that was added to
// content_ first; refresh() does the switching. The veil's filter belongs to the window.
DetailColumn* RootWindow::detailColumn() {
    if (!detailColumn_) {
        detailColumn_ = new DetailColumn(root_, content_);
        content_->addWidget(detailColumn_);
        detailColumn_->progressLayer()->installEventFilter(new ProgressVeil(this));
    }
    return detailColumn_;
}

// Only the sidebar's form depends on the window's width here; the layouts handle the rest, so no
// full refresh is needed.
void RootWindow::resizeEvent(QResizeEvent*) {
    sidebar_->setCompact(RootWindowModel::sidebarMetrics(width()).compact);
}

void RootWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::canvas());
    // Once the first frame is there, the pages are made in the next turn, ready before the
    // library is.
    if (!detailColumn_ && !detailColumnQueued_) {
        // Set before the call is posted, so that another paint before the queued turn does not
        // post a second one.
        detailColumnQueued_ = true;
        // The window is the call's context, so Qt drops the call if the window is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                (void)detailColumn();
                // Emitted after the column is made, so receivers can already use it.
                emit firstFrameShown();
            },
            Qt::QueuedConnection);
    }
}

} // namespace tonemoor
