#include "app/imports/FocusedPracticeView.h"

#include "app/imports/ImportTexts.h"
#include "app/imports/ImportWidgets.h"
#include "app/imports/MIDIImportContent.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/KeyboardMenu.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/PracticeWorkspaceView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

using ImportWidgets::qText;

} // namespace

FocusedPracticeView::FocusedPracticeView(MIDIImportModel& model, PracticeEnvironment environment,
                                         QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("import-focused-practice");
    auto* utilities = new QWidget;
    auto* row = new QHBoxLayout(utilities);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    restart_ = new QPushButton(QString::fromUtf8(ImportTexts::restart), utilities);
    restart_->setObjectName("import-restart");
    restart_->setAccessibleName(QString::fromUtf8(ImportTexts::restart));
    A50WorkspaceSecondaryStyle::apply(restart_);
    row->addWidget(restart_);
    tools_ = new QPushButton(QString::fromUtf8(ImportTexts::practiceTools), utilities);
    tools_->setObjectName("import-practice-tools");
    tools_->setAccessibleName(QString::fromUtf8(ImportTexts::practiceTools));
    A50WorkspaceSecondaryStyle::apply(tools_);
    menu_ = new QMenu(tools_);
    menu_->setObjectName("import-practice-tools-menu");
    listen_ = menu_->addAction(qText(ImportTexts::listenOnComputer()));
    listen_->setObjectName("import-listen-on-computer");
    loop_ = menu_->addAction(QString::fromUtf8(ImportTexts::loopSelection));
    loop_->setObjectName("import-loop-selection");
    loop_->setCheckable(true);
    change_ = menu_->addAction(QString::fromUtf8(ImportTexts::changeChoices));
    change_->setObjectName("import-change-choices");
    tools_->setMenu(menu_);
    KeyboardMenu::prepare(*menu_, QString::fromUtf8(ImportTexts::practiceTools));
    row->addWidget(tools_);
    actionBar_ = new LessonActionBar(utilities);
    actionBar_->setAction([this] { model_.runPrimaryAction(); });

    connect(restart_, &QPushButton::clicked, this, [this] { model_.restartPractice(); });
    connect(listen_, &QAction::triggered, this, [this] { model_.listenOnMac(); });
    connect(loop_, &QAction::triggered, this, [this](bool on) { model_.setLoopBar(on); });
    connect(change_, &QAction::triggered, this, [this] { model_.changePracticeChoices(); });
    // The menu's states are read again as it opens: the engine may have moved meanwhile.
    connect(menu_, &QMenu::aboutToShow, this, &FocusedPracticeView::refresh);

    workspace_ = new PracticeWorkspaceView(inputs(true), model_.audio(), environment, actionBar_, this);
    // Return and Space on the frame are presses on the primary, by its rules.
    workspace_->frame()->setPrimaryGate(&actionBar_->pressGate());
    // The player opens on its primary action, as a lesson does, not on the frame around it.
    workspace_->frame()->setFirstFocus(actionBar_->primaryButton());
    // Once the layout is confirmed the learner acts on the primary ("Start playing"), not on
    // "Changed?" in Confirm's place.
    workspace_->fallingView()->setAfterConfirm(actionBar_->primaryButton());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(workspace_);
    // Restart starts the practice again, which puts other buttons in their place; a control that
    // goes or waits leaves the focus to the primary.
    new PressGate(*restart_);
    FocusKeeper::declareScreen(*this, actionBar_->primaryButton());
    refresh();
}

PracticeWorkspaceInputs FocusedPracticeView::inputs(bool withTrack) {
    const FocusedContent content = MIDIImportContent::focused(model_);
    PracticeWorkspaceInputs inputs;
    MIDIPieceSetup& setup = model_.setup();
    inputs.selectedStartBeat = [&setup] { return setup.selectedStartBeat(); };
    inputs.setSelectedStartBeat = [&setup](std::optional<double> beat) { setup.setSelectedStartBeat(beat); };
    inputs.title = qText(content.title);
    inputs.phase = qText(content.phase);
    inputs.objective = qText(content.objective);
    // The workspace keeps the track it was made with; later inputs leave it out.
    if (const auto& track = model_.selectedPracticeTrack(); track && withTrack)
        inputs.track = *track;
    inputs.loops = content.loops;
    inputs.showTargets = content.showTargets;
    inputs.previewBeat = content.previewBeat;
    inputs.expectedPitches = content.expectedPitches;
    inputs.waitsForKeys = content.waitsForKeys;
    inputs.waitCompleted = content.waitCompleted;
    inputs.sourceStartBar = content.sourceStartBar;
    inputs.close = [this] { model_.closeFocusedPractice(); };
    inputs.primaryKeyAction = [this] { model_.primaryKeyAction(); };
    inputs.pauseKeyAction = [this] { model_.pauseKeyAction(); };
    return inputs;
}

void FocusedPracticeView::refresh() {
    const FocusedContent content = MIDIImportContent::focused(model_);
    workspace_->setInputs(inputs(false));
    // Each key of the wait take is told wherever the focus is, right or wrong, as a lesson's wait
    // step tells it: the picture alone shows nothing a learner who cannot see would notice. Keys
    // played within one turn are told once, in the last one's words; the key that finds the last
    // target is told by the result that follows it.
    if (toldJudgedKeys_ && content.judgedKeys > *toldJudgedKeys_ && !content.keyMessage.empty() &&
        !content.waitCompleted)
        LiveStatusAnnouncer::of(*this).announce(qText(content.keyMessage));
    toldJudgedKeys_ = content.judgedKeys;
    // "Pause" in place of "Start playing", "Resume" in place of "Pause": a press acts on the title
    // the learner has seen.
    const QString title = qText(content.primaryTitle);
    if (title != actionBar_->primaryButton()->text())
        actionBar_->pressGate().changed();
    // The primary keeps the focus while its name changes under it ("Pause" once "Start playing"
    // is pressed), which a screen reader does not tell: the new action is said. "Cancel start"
    // stands only while the take gets ready; the action after it is the one to hear.
    if (content.primaryTitle != ImportTexts::cancelStart) {
        if (toldTitle_ && title != *toldTitle_ && actionBar_->primaryButton()->hasFocus())
            LiveStatusAnnouncer::of(*this).announce(title);
        toldTitle_ = title;
    }
    actionBar_->setTitle(title);
    actionBar_->setHelper(content.helper.empty() ? std::nullopt : std::optional(qText(content.helper)));
    actionBar_->setPrimaryEnabled(content.primaryEnabled);
    AccessibleText::setDescription(*actionBar_->primaryButton(), qText(content.disabledReason.value_or("")));
    // Why the primary waits shows beside it; as a take comes to wait for the layout, it is said
    // too, wherever the focus is.
    const bool waitsForLayout =
        content.disabledReason == std::optional<std::string>(ImportTexts::confirmLayoutToPlay);
    if (waitsForLayout && waitedForLayout_ == false)
        LiveStatusAnnouncer::of(*this).announce(qText(*content.disabledReason));
    waitedForLayout_ = waitsForLayout;
    restart_->setEnabled(content.restartEnabled);
    listen_->setEnabled(content.listenEnabled);
    loop_->setEnabled(content.loopEnabled);
    const QSignalBlocker block(loop_);
    loop_->setChecked(model_.setup().loopBar());
}

} // namespace tonemoor
