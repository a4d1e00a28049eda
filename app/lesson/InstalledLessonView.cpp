#include "app/lesson/InstalledLessonView.h"

#include "app/lesson/LessonPracticeTools.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonStageHost.h"
#include "app/lesson/LessonTeachingPanel.h"
#include "app/lesson/LessonTexts.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/Popover.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/QtText.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tonemoor {

namespace T = LessonTexts;

namespace {

QPushButton* utility(const char* title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    return button;
}

} // namespace

InstalledLessonView::InstalledLessonView(LessonScreenModel& model, PracticeEnvironment environment,
                                         Announcer* announcer, QWidget* parent)
    : QWidget(parent), model_(model), announcer_(announcer),
      stage_(new LessonStageHost(model.audio(), environment)), teaching_(new LessonTeachingPanel(model)),
      actionBar_(nullptr), hearExample_(nullptr), restart_(nullptr), practiceTools_(nullptr),
      playAgain_(nullptr), tools_(nullptr), workspace_(nullptr) {
    setObjectName("lesson-player");

    auto* utilities = new QWidget;
    auto* row = new QHBoxLayout(utilities);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    hearExample_ = utility(T::hearExample, "lesson-hear-example", utilities);
    restart_ = utility(T::restart, "lesson-restart", utilities);
    practiceTools_ = utility(T::practiceTools, "lesson-practice-tools", utilities);
    playAgain_ = utility(T::playAgain, "lesson-play-again", utilities);
    for (QPushButton* button : {hearExample_, restart_, practiceTools_, playAgain_})
        row->addWidget(button);
    // Both start a new run, which puts other buttons in their place.
    new PressGate(*restart_);
    new PressGate(*playAgain_);
    actionBar_ = new LessonActionBar(utilities);
    actionBar_->setObjectName("lesson-action-bar");
    // The press carries the revision of the button state the learner saw.
    actionBar_->setAction([this] {
        primaryPressed_ = true;
        model_.primaryAction(revision_);
    });

    auto* teachingColumn = new QWidget;
    auto* column = new QVBoxLayout(teachingColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(teaching_);

    workspace_ = new LessonWorkspaceView(
        environment, stage_, [this](double height, bool compact) { stage_->setLayout(height, compact); },
        teachingColumn, actionBar_, this);
    workspace_->setCloseAction([this] { model_.close(); });
    workspace_->setPrimaryKeyAction([this] {
        primaryPressed_ = true;
        model_.primaryKey(revision_);
    });
    workspace_->setPrimaryGate(&actionBar_->pressGate());
    // The lesson's first control is its primary action.
    workspace_->setFirstFocus(actionBar_->primaryButton());
    workspace_->setPauseKeyAction([this] { model_.pauseKey(); });
    // Once the layout is confirmed the learner acts on the primary ("Start playing"), not on
    // "Changed?" in Confirm's place.
    stage_->setAfterConfirm(actionBar_->primaryButton());
    // A control that goes (Play again as the run starts, "Changed?" as a take ends) or waits
    // (the primary while saving) leaves the focus to the primary.
    FocusKeeper::declareScreen(*this, actionBar_->primaryButton());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workspace_);

    tools_ = new LessonPracticeTools(model_);
    popover_ = new Popover(*practiceTools_);
    popover_->setContent(tools_);
    popover_->setObjectName("lesson-practice-tools-popover");
    popover_->setWindowTitle(T::practiceTools);
    popover_->setAccessibleName(T::practiceTools);
    connect(popover_, &Popover::closed, this, [this] { model_.setShowingAttemptOptions(false); });

    connect(hearExample_, &QPushButton::clicked, this, [this] { model_.hearExample(); });
    connect(restart_, &QPushButton::clicked, this, [this] { model_.restart(); });
    connect(practiceTools_, &QPushButton::clicked, this, [this] { model_.toggleAttemptOptions(); });
    connect(playAgain_, &QPushButton::clicked, this, [this] { model_.playAgain(revision_); });
    connect(&model_, &LessonScreenModel::changed, this, &InstalledLessonView::showContent);
    connect(&model_, &LessonScreenModel::announcementRequested, this,
            [this](const QString& text) { say(text); });
    showContent();
}

InstalledLessonView::~InstalledLessonView() = default;

void InstalledLessonView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A lesson that opens on its steps (one resumed, one whose run was ready before its screen)
    // says them as it first shows: a screen reader reads the button that takes the focus, not
    // the words beside it. Once the focus is told, so that the words follow the button's name.
    if (!openingWords_.isEmpty())
        say(std::exchange(openingWords_, QString()));
}

void InstalledLessonView::say(const QString& words) {
    // Once the turn's changes have gone out, and the rows it added have shown (they show in the
    // next turn): a screen reader that meets a burst of such changes after an announcement drops
    // the announcement with them.
    if (announcer_)
        QTimer::singleShot(0, this,
                           [this, words] { announcer_->announce(words, AnnouncementPriority::polite); });
}

void InstalledLessonView::showContent() {
    const LessonPlayerContent& content = model_.player();
    const bool wasShown = shownOnce_;
    // A press acts on the step and button state it was made on: a new one is pressed once seen.
    std::vector<std::string> steps;
    QStringList newInstructions;
    for (const StepRowContent& row : content.teaching.stepRows) {
        steps.push_back(row.stepID);
        if (std::find(shownSteps_.begin(), shownSteps_.end(), row.stepID) == shownSteps_.end()) {
            newInstructions << qText(row.instructions);
            // The picture under the words says in its caption what it shows.
            if (row.visual && !row.visual->caption.empty())
                newInstructions << qText(row.visual->caption);
        }
    }
    const bool stepsChanged = steps != shownSteps_;
    // The picture on the stage says in its caption what it shows; a screen reader reads no
    // picture, so the caption is said with the words of the step it shows.
    const auto& stageVisual = content.stage.visual;
    if (stepsChanged && !newInstructions.isEmpty() && stageVisual && !stageVisual->caption.empty() &&
        !newInstructions.contains(qText(stageVisual->caption)))
        newInstructions << qText(stageVisual->caption);
    if (content.actionBar != shownBar_ || stepsChanged)
        actionBar_->pressGate().changed();
    // A new step's instruction is what the learner reads next: a screen reader hears it once,
    // wherever the focus is. The steps the view is built with are there before it shows.
    if (stepsChanged && shownOnce_ && !newInstructions.isEmpty())
        say(newInstructions.join(' '));
    // A lesson resumed after a take opens on that take's result, shown where the steps stood: it
    // is where the learner stands, said before the steps it shows.
    if (!shownOnce_) {
        QStringList opening;
        const auto& panel = content.teaching.resultPanel;
        if (panel && content.teaching.result != TeachingPanelContent::Result::optionalPractice)
            opening << qText(panel->title) + ". " + qText(panel->summary);
        opening << newInstructions;
        openingWords_ = opening.join(' ');
    }
    // What a wait step says about the keys played (a wrong key's "Try C3. Take your time.") sits
    // where the focus is not: it is said when it changes within a step, and for each key played,
    // also a key played again that is told in the same words.
    const auto& waitFeedback = content.teaching.waitFeedback;
    const std::int64_t keyFeedbackCount = content.teaching.keyFeedbackCount;
    if (!stepsChanged && shownOnce_ && waitFeedback && !waitFeedback->empty() &&
        (waitFeedback != shownWaitFeedback_ || keyFeedbackCount != shownKeyFeedbackCount_))
        say(qText(*waitFeedback));
    shownWaitFeedback_ = waitFeedback;
    shownKeyFeedbackCount_ = keyFeedbackCount;
    // The primary keeps the focus while its name changes under it ("I checked this", "Next
    // lesson"); a screen reader tells a name change of the focused control only when the change
    // itself carries the words, which this toolkit's bridge does not send: the new name is said.
    // Not as the lesson opens: the primary stands in with no run behind it and takes the focus
    // before the run's first step comes, a moment later. A reader comes to that focus after the
    // whole new screen and reads the name it has by then; said again, the learner would hear
    // the first step's action twice and press twice. A run the learner started is news. At the
    // lesson's end the name is news once the lesson's standing is read: before, it is the
    // standing from before the save ("Continue lesson" for a lesson just completed).
    // "Saving…" is no action: it stands for a moment after each confirmation, and the action
    // that follows it is what the learner presses next, said once it comes.
    if (!content.awaitsStanding) {
        if (shownOnce_ && announcer_ && content.actionBar.title != toldTitle_ && !content.actionBar.waits &&
            (runShown_ || primaryPressed_) && actionBar_->primaryButton()->hasFocus())
            say(qText(content.actionBar.title));
        toldTitle_ = content.actionBar.title;
    }
    shownOnce_ = true;
    shownBar_ = content.actionBar;
    runShown_ = runShown_ || !steps.empty();
    shownSteps_ = std::move(steps);
    revision_ = content.actionBar.revision;
    workspace_->setTitle(qText(content.title));
    workspace_->setPhase(qText(content.phase));
    workspace_->setShortcutsBlocked(model_.showingAttemptOptions());

    const ActionBarContent& bar = content.actionBar;
    actionBar_->setTitle(qText(bar.title));
    actionBar_->setHelper(bar.helper ? std::optional(qText(*bar.helper)) : std::nullopt);
    // A take that waits for the layout's confirmation hands the focus of its button to the
    // layout above the keys, where the learner acts, rather than waiting for a button that
    // cannot be pressed until then.
    const bool waitsForLayout =
        !bar.enabled && bar.disabledReason == std::optional<std::string>(T::confirmLayoutToPlay);
    FocusKeeper::declareSuccessor(*actionBar_->primaryButton(), waitsForLayout ? stage_ : nullptr);
    // Why the primary waits shows beside it; as the take comes to wait for the layout, it is
    // said too, wherever the focus is (on the layout, where the learner acts).
    if (waitsForLayout && !waitedForLayout_ && wasShown && announcer_)
        announcer_->announce(qText(*bar.disabledReason), AnnouncementPriority::polite);
    // A take that waits for the layout as the lesson opens (one resumed there) says so with its
    // opening words: the focus goes to the layout, which names only itself.
    if (waitsForLayout && !wasShown)
        openingWords_ = QStringList{openingWords_, qText(*bar.disabledReason)}.join(' ').trimmed();
    waitedForLayout_ = waitsForLayout;
    actionBar_->setPrimaryEnabled(bar.enabled, bar.waits);
    AccessibleText::setDescription(*actionBar_->primaryButton(), qText(bar.disabledReason.value_or("")));
    playAgain_->setVisible(bar.playAgain.shown);
    playAgain_->setEnabled(bar.playAgain.enabled);
    hearExample_->setVisible(bar.hearExample.shown);
    hearExample_->setEnabled(bar.hearExample.enabled);
    restart_->setVisible(bar.restart.shown);
    restart_->setEnabled(bar.restart.enabled);
    practiceTools_->setVisible(bar.showsPracticeTools);

    teaching_->showContent(content.teaching);
    tools_->showContent(content.tools);
    stage_->showContent(content.stage);

    // The popover follows the model's view state: opened by its button, closed by Escape.
    if (model_.showingAttemptOptions() && !popover_->isOpen() && practiceTools_->isVisible())
        popover_->open();
    else if (!model_.showingAttemptOptions() && popover_->isOpen())
        popover_->close();
}

} // namespace tonemoor
