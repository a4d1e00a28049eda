// What the learner does with a running lesson: the primary action of each step type, pause,
// try again, the timed take, the wait-mode guide, the practice tools and the teaching panel's
// buttons. Every change of the run goes through the coordinator or a run event on a copy.

#include "app/lesson/LessonScreenModel.h"

#include "app/lesson/LessonTexts.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/AssistedOutcome.h"
#include "app/practice/lesson/CheckpointBatch.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/practice/midi/MIDIService.h"
#include "core/base/PlatformWords.h"
#include "core/records/StepOutcome.h"

namespace tonemoor {

namespace T = LessonTexts;

namespace {

bool isRetryState(LessonRunState state) {
    return state == LessonRunState::feedback || state == LessonRunState::exhausted ||
           state == LessonRunState::paused || state == LessonRunState::interrupted;
}

StepOutcome confirmationOutcome(const StepDefinition& step, Instant now) {
    return assistedPass(step.id,
                        step.type == StepType::hardwareAction ? LearningEvidenceKind::hardwareConfirmed
                                                              : LearningEvidenceKind::selfConfirmed,
                        AssessmentMode::learn, LearningEvidenceSource::manualConfirmation,
                        AssistanceReason::manualConfirmation, now);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The primary action

void LessonScreenModel::primaryAction(std::int64_t revision) {
    const ActionScope scope(*this);
    if (!isPrimaryEnabled()) {
        holdPress(revision);
        return;
    }
    InstalledLessonState& st = state();
    // One action per rendered button state: a repeated or late press carries an old revision.
    if (!controller_.claimWorkspaceAction(st, revision))
        return;
    const LessonSnapshot s = snapshot();
    if (!s.resultSettled) {
        recordResult();
        return;
    }
    if (st.optionalPracticeTrackID()) {
        controller_.endOptionalPractice(key_, inputs_.state, inputs_.lesson, inputs_.pack, inputs_.learningStore,
                                        inputs_.registry);
        return;
    }
    if (s.atEnd) {
        if (!inputs_.isCleared && inputs_.requiredActivityID) {
            if (controller_.reopenLessonStep(key_, inputs_.state, *inputs_.requiredActivityID)) {
                refreshAssistance();
                syncPresentedStep();
            }
            return;
        }
        if (!controller_.continueLesson(st))
            return;
        if (inputs_.isCleared && inputs_.nextLessonAction) {
            inputs_.nextLessonAction();
            return;
        }
        controller_.stopPractice();
        return;
    }
    if (audioBusy()) {
        if (s.activityIs(StepType::demonstration) || s.usesWaitMode)
            audio().stop(false);
        else
            pauseAction();
        return;
    }
    if (st.run() && isRetryState(st.run()->state())) {
        tryAgain(true);
        return;
    }
    if (st.visibleResult())
        st.setVisibleResult(std::nullopt);
    if (!st.run()) {
        // A player without a run (a start refused before, or a damaged run just archived) starts
        // one, as the lesson's card does, rather than offer a press that does nothing.
        startNewRun(true);
        return;
    }
    if (!s.activity)
        return;
    const std::string activityID = s.activity->id;
    const StepType type = s.activity->type;
    if (!controller_.advancePresentedStep(st, activityID))
        return;
    syncPresentedStep();

    const LessonSnapshot now = snapshot();
    switch (type) {
    case StepType::instruction:
    case StepType::result:
        advanceStep();
        break;
    case StepType::demonstration:
        // The second press after hearing the example moves on.
        if (st.examplePlayedStepID() == activityID && !hasAudioProblem()) {
            advanceStep();
        } else if (now.activityTrack) {
            st.setExamplePlayedStepID(activityID);
            if (now.resultSettled && !audioBusy())
                startExample(*now.activityTrack);
        }
        break;
    case StepType::hardwareAction:
    case StepType::reflectionConfirmation:
        confirmStep();
        break;
    case StepType::workflowCheck:
        setWorkflowIssue(controller_.checkSuppliedMIDIWorkflow(key_, inputs_.state, inputs_.pack, inputs_.lesson,
                                                               activityID, inputs_.learningStore,
                                                               inputs_.registry));
        break;
    default:
        if (now.usesWaitMode) {
            st.showHint();
            playWaitGuide();
        } else {
            startTimedAttempt();
        }
        break;
    }
}

void LessonScreenModel::primaryKey(std::int64_t revision) {
    if (isPrimaryEnabled())
        primaryAction(revision);
    else
        holdPress(revision);
}

// The button waits while a result is saved, which on a busy machine may outlast the learner's
// next press: a learner who knows the way presses again without waiting to see the step. That
// press is kept for the button as it stands once the save is done, as a quicker machine would
// have shown it; a save that failed, another action first, or leaving the lesson leaves it
// unmade. At the lesson's end the button's action follows the lesson's standing in the course,
// which the host reads again only after the save: there the press waits for that reading.
void LessonScreenModel::holdPress(std::int64_t revision) {
    if (state().isSaving() && revision == state().workspaceActionRevision())
        heldPress_ = revision;
}

void LessonScreenModel::takeHeldPress() {
    if (!heldPress_ || state().isSaving())
        return;
    const std::int64_t revision = *heldPress_;
    heldPress_.reset();
    // After the change that ended the save has been told to everything that follows the state.
    QMetaObject::invokeMethod(
        this, [this, revision] { actOnHeldPress(revision); }, Qt::QueuedConnection);
}

void LessonScreenModel::actOnHeldPress(std::int64_t revision) {
    if (state().isSaving() || state().holdsUnsavedResults() ||
        revision != state().workspaceActionRevision() || controller_.focusedLessonKey() != key_)
        return;
    if (awaitsStanding(snapshot())) {
        // The save has raised the revision by now; the standing read with it is on its way.
        pressForStanding_ = PressForStanding{revision, controller_.lessonEvidenceRevision()};
        return;
    }
    primaryAction(revision);
}

bool LessonScreenModel::awaitsStanding(const LessonSnapshot& s) const {
    return s.atEnd && inputs_.standingEvidenceRevision < controller_.lessonEvidenceRevision();
}

void LessonScreenModel::takePressHeldForStanding() {
    if (!pressForStanding_ || inputs_.standingEvidenceRevision < pressForStanding_->evidenceRevision)
        return;
    const std::int64_t revision = pressForStanding_->revision;
    pressForStanding_.reset();
    // The host tells the standing while it publishes; the press may replace the screen.
    QMetaObject::invokeMethod(
        this, [this, revision] { actOnHeldPress(revision); }, Qt::QueuedConnection);
}

void LessonScreenModel::pauseKey() {
    if (showingAttemptOptions_)
        setShowingAttemptOptions(false);
    else
        pauseAction();
}

void LessonScreenModel::close() {
    controller_.stopPractice();
}

void LessonScreenModel::pauseAction() {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    const bool attempting = st.run() && st.run()->state() == LessonRunState::attempting;
    if (!audioBusy() && !attempting)
        return;
    audio().stop(false);
    if (!st.run())
        return;
    LessonRun run = *st.run();
    run.pause();
    st.setRun(std::move(run));
    if (snapshot().usesWaitMode && !st.waitSession())
        syncPresentedStep();
    recordResult();
}

void LessonScreenModel::tryAgain(bool start) {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    if (st.optionalPracticeTrackID())
        controller_.endOptionalPractice(key_, inputs_.state, inputs_.lesson, inputs_.pack, inputs_.learningStore,
                                        inputs_.registry);
    const LessonSnapshot s = snapshot();
    // Plain steps shown before the activity are passed first.
    if (st.run() && s.activity && s.currentStep && s.currentStep->id != s.activity->id &&
        !controller_.advancePresentedStep(st, s.activity->id))
        return;
    const StepDefinition* current = st.run() ? st.run()->currentStep() : nullptr;
    if (!current || !controller_.restartLessonStep(key_, inputs_.state, current->id))
        return;
    refreshAssistance();
    syncPresentedStep();
    if (!start)
        return;
    const LessonSnapshot now = snapshot();
    if (now.activityIs(StepType::demonstration)) {
        if (!now.activityTrack)
            return;
        st.setExamplePlayedStepID(now.activity->id);
        if (now.resultSettled && !audioBusy())
            startExample(*now.activityTrack);
    } else if (!now.usesWaitMode) {
        // In wait mode the restarted wait session is the attempt.
        startTimedAttempt();
    }
}

// Moves the run to `moved` (a copy that took an event), with an outcome that must land in the
// checkpoint together with it.
void LessonScreenModel::storeAdvancedRun(LessonRun moved, std::optional<StepOutcome> outcome) {
    InstalledLessonState& st = state();
    const bool stepChanged = !st.run() || moved.stepIndex() != st.run()->stepIndex();
    if (stepChanged)
        audio().stop(false);
    {
        CheckpointBatch batch(st);
        if (outcome)
            st.appendOutcome(std::move(*outcome));
        if (stepChanged) {
            st.setSelectedPart(PracticePart::both);
            st.setSelectedSectionID(std::nullopt);
            st.setSelectedStartBeat(std::nullopt);
            if (const StepDefinition* next = moved.currentStep(); next && isMusicalActivity(next->type))
                st.setLastAssessment(std::nullopt);
        }
        st.setRun(std::move(moved));
    }
    if (stepChanged) {
        refreshAssistance();
        syncPresentedStep();
    } else if (snapshot().usesWaitMode && !st.waitSession()) {
        syncPresentedStep();
    }
    recordResult();
}

void LessonScreenModel::advanceStep() {
    if (!state().run())
        return;
    LessonRun run = *state().run();
    run.proceed();
    storeAdvancedRun(std::move(run), std::nullopt);
}

void LessonScreenModel::confirmStep() {
    const InstalledLessonState& st = state();
    const LessonSnapshot s = snapshot();
    if (!s.resultSettled || !st.run() || st.run()->state() != LessonRunState::presenting || !s.currentStep ||
        (s.currentStep->type != StepType::hardwareAction && s.currentStep->type != StepType::reflectionConfirmation))
        return;
    StepOutcome outcome = confirmationOutcome(*s.currentStep, controller_.clock().now());
    LessonRun run = *st.run();
    run.confirm();
    storeAdvancedRun(std::move(run), std::move(outcome));
}

void LessonScreenModel::startTimedAttempt() {
    InstalledLessonState& st = state();
    const LessonSnapshot s = snapshot();
    const bool connected = midi_ && midi_->isConnected() && midi_->confirmedPanelMapping();
    if (!s.resultSettled || !connected || audioBusy() || !st.run() ||
        st.run()->state() != LessonRunState::attempting || !s.practiceTrack || !s.activityProfile || !s.currentStep)
        return;
    st.setAttemptedSpeed(st.playbackSpeed());
    st.setAttemptedStartBeat(st.selectedStartBeat());
    if (st.playbackSpeed() != 1.0)
        st.insertAssistanceReason(AssistanceReason::tempoChange);
    audio().start(*s.practiceTrack, s.activityProfile, true, false, false,
                  LessonDerived::mediaAssets(inputs_.pack, inputs_.directory), st.playbackSpeed(),
                  st.selectedStartBeat().value_or(0));
    controller_.registerLessonAttempt(key_, s.currentStep->id, inputs_.state, inputs_.lesson, inputs_.pack,
                                      *s.activityProfile, *s.practiceTrack, inputs_.learningStore,
                                      inputs_.registry);
}

void LessonScreenModel::playWaitGuide() {
    InstalledLessonState& st = state();
    const LessonSnapshot s = snapshot();
    if (!s.usesWaitMode || audioBusy() || !st.waitSession() || !s.practiceTrack)
        return;
    const std::vector<std::int64_t> missing = st.waitSession()->missingPitches();
    if (missing.empty())
        return;
    const TrackDefinition guide = LessonDerived::waitGuideTrack(*s.practiceTrack, missing);
    st.insertAssistanceReason(AssistanceReason::targetPreview);
    st.setWaitFeedback(waitGuideText());
    audio().start(guide, std::nullopt, false, true, false, {}, 1.0, 0);
}

std::string LessonScreenModel::waitGuideText() {
    return T::listenToThe + std::string(PlatformWords::computer) + T::guideTargetAfter;
}

void LessonScreenModel::startExample(const TrackDefinition& track) {
    audio().start(track, std::nullopt, true, true, false,
                  LessonDerived::mediaAssets(inputs_.pack, inputs_.directory), 1.0, 0);
}

void LessonScreenModel::hearExample() {
    const LessonSnapshot s = snapshot();
    if (!s.resultSettled || audioBusy() || !s.exampleTrack)
        return;
    startExample(*s.exampleTrack);
}

void LessonScreenModel::restart() {
    const ActionScope scope(*this);
    if (!snapshot().resultSettled || audio().isPreparing())
        return;
    tryAgain(audio().isRunning() && !snapshot().usesWaitMode);
}

void LessonScreenModel::playAgain(std::int64_t revision) {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    if (!controller_.claimWorkspaceAction(st, revision) || !controller_.continueLesson(st))
        return;
    startNewRun(true);
}

// ---------------------------------------------------------------------------------------------
// The practice tools

void LessonScreenModel::setShowingAttemptOptions(bool showing) {
    if (showingAttemptOptions_ == showing)
        return;
    showingAttemptOptions_ = showing;
    markChanged();
}

void LessonScreenModel::startOptionalPractice() {
    const ActionScope scope(*this);
    setShowingAttemptOptions(false);
    const LessonSnapshot s = snapshot();
    controller_.startOptionalPractice(key_, inputs_.state, inputs_.pack, s.activity ? s.activity->id : std::string(),
                                      LessonDerived::mediaAssets(inputs_.pack, inputs_.directory));
}

void LessonScreenModel::choosePassage(std::optional<std::string> sectionID) {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    if (st.selectedSectionID() == sectionID)
        return;
    st.setSelectedSectionID(sectionID);
    st.setSelectedStartBeat(std::nullopt);
    if (sectionID) {
        st.insertAssistanceReason(AssistanceReason::sectionPractice);
        st.setDidSelectPracticeScope(true);
    }
    syncPresentedStep();
}

void LessonScreenModel::chooseHands(PracticePart part) {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    if (st.selectedPart() == part)
        return;
    st.setSelectedPart(part);
    if (part != PracticePart::both)
        st.setDidSelectPracticeScope(true);
    // A wait-mode step waits for the chosen hand's notes only.
    syncPresentedStep();
}

void LessonScreenModel::chooseSpeed(double speed) {
    const ActionScope scope(*this);
    state().setPlaybackSpeed(speed);
}

void LessonScreenModel::setShowTargets(bool show) {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    st.setShowTargets(show);
    if (show)
        st.insertAssistanceReason(AssistanceReason::showTargets);
}

void LessonScreenModel::useWholePhrase() {
    const ActionScope scope(*this);
    InstalledLessonState& st = state();
    st.setSelectedSectionID(std::nullopt);
    st.setSelectedPart(PracticePart::both);
    st.setSelectedStartBeat(std::nullopt);
    // A wait-mode step waits for the whole phrase again.
    syncPresentedStep();
}

// ---------------------------------------------------------------------------------------------
// The teaching panel

void LessonScreenModel::showHint() {
    const ActionScope scope(*this);
    state().showHint();
}

void LessonScreenModel::confirmPanelAction() {
    const ActionScope scope(*this);
    const std::optional<A50PanelAction> action = audio().pendingPanelAction();
    if (action && midi_)
        midi_->confirmPanelAction(*action, audio());
}

void LessonScreenModel::openSuppliedMusic() {
    const LessonSnapshot s = snapshot();
    if (!s.activity || !s.activity->importRequirement)
        return;
    const ImportLessonRequirement requirement = *s.activity->importRequirement;
    try {
        controller_.importSuppliedMIDI(requirement, inputs_.pack.manifest, inputs_.directory);
    } catch (const std::exception& error) {
        setWorkflowIssue(error.what());
        return;
    }
    setWorkflowIssue(std::nullopt);
    // The stored file's ID is the requirement's digest.
    controller_.openSuppliedMIDIWorkflow(requirement.fileSHA256, key_, inputs_.state);
}

} // namespace tonemoor
