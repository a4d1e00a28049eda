// The lesson screen's content and lifecycle: what the card and the player show, built once per
// event-loop turn, and how a lesson is launched and a step presented.

#include "app/lesson/LessonScreenModel.h"

#include "app/lesson/LessonTexts.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/design/DesignTexts.h"
#include "core/base/PlatformWords.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/records/StepOutcome.h"

#include <algorithm>
#include <utility>

namespace tonemoor {

namespace T = LessonTexts;

// An action changes many checkpointed properties one by one (the run, its outcome, the
// presented step, each assistance reason), and every change would encode the whole document and
// have it written. For the length of the outermost action the writes are only noted; the action
// ends with one write when anything changed. A result to save goes into that same write: its
// evidence must be in the checkpoint before it reaches the store.
LessonScreenModel::ActionScope::ActionScope(LessonScreenModel& model, bool byLearner)
    : model_(&model), state_(model.inputs_.state), outermost_(model.actionDepth_++ == 0),
      due_(std::make_shared<bool>(false)) {
    if (!outermost_)
        return;
    // A refresh is no press of the learner's: what their last press was told stays.
    if (byLearner)
        model.refusedStart_.reset();
    write_ = state_->takeCheckpointChanged();
    state_->setCheckpointChanged([due = due_] { *due = true; });
}

// An action may end the screen itself (leaving the lesson closes the player): the state
// outlives it, and what was due is still written.
LessonScreenModel::ActionScope::~ActionScope() {
    if (model_)
        --model_->actionDepth_;
    if (!outermost_)
        return;
    if (model_ && std::exchange(model_->resultDue_, false)) {
        // Saving a result writes the state with the evidence it derives before the store
        // sees it; that write carries the action too, unless the save was refused.
        auto written = std::make_shared<bool>(false);
        state_->setCheckpointChanged([written, write = write_] {
            *written = true;
            if (write)
                write();
        });
        model_->recordResult();
        state_->setCheckpointChanged(write_);
        if (*written)
            return;
    } else {
        state_->setCheckpointChanged(write_);
    }
    if (*due_ && write_)
        write_();
}

LessonScreenModel::LessonScreenModel(PracticeSessionController& controller, MIDIService* midi,
                                     LessonScreenInputs inputs, QObject* parent)
    : ViewModel(parent), controller_(controller), midi_(midi), inputs_(std::move(inputs)),
      key_(PracticeSessionController::lessonKey(inputs_.pack.manifest.id, inputs_.lesson.id,
                                                inputs_.pack.manifest.version)) {
    connect(inputs_.state.get(), &InstalledLessonState::changed, this, &LessonScreenModel::markChanged);
    connect(inputs_.state.get(), &InstalledLessonState::changed, this, &LessonScreenModel::takeHeldPress);
    connect(&audio(), &MetronomeAudioCheck::changed, this, &LessonScreenModel::markChanged);
    using C = PracticeSessionController;
    for (auto signal :
         {&C::activeKeyChanged, &C::focusedLessonKeyChanged, &C::libraryReadyChanged,
          &C::libraryOperationChanged, &C::evidenceSavesInFlightChanged, &C::checkpointRecoveryIssuesChanged,
          &C::pendingImportSavesChanged, &C::pendingImportQueueIssueChanged})
        connect(&controller_, signal, this, &LessonScreenModel::markChanged);
    if (midi_) {
        // Held keys are drawn by the stage from the service itself, so a key press never
        // rebuilds the screen.
        connect(midi_, &MIDIService::isConnectedChanged, this, &LessonScreenModel::markChanged);
        connect(midi_, &MIDIService::midiSystemAvailableChanged, this, &LessonScreenModel::markChanged);
        connect(midi_, &MIDIService::confirmedPanelMappingChanged, this, &LessonScreenModel::markChanged);
    }
    // Presented while the coordinator's change is still open, so that its one checkpoint write
    // carries the presentation too.
    connect(&controller_, &PracticeSessionController::lessonRunJudged, this,
            [this](const InstalledLessonState* judged) {
                if (built_ && inputs_.playerOnly && judged == inputs_.state.get())
                    presentMovedStep();
            });
    // Connected before any widget, so the content is new when the widgets hear of it.
    connect(this, &ViewModel::changed, this, &LessonScreenModel::rebuild);
    rebuild();
}

LessonScreenModel::~LessonScreenModel() = default;

void LessonScreenModel::presentMovedStep() {
    // A step the coordinator moved to (a judged take, a finished wait) is presented as the
    // screen's own actions present theirs.
    const std::optional<std::int64_t> stepIndex =
        state().run() ? std::optional(state().run()->stepIndex()) : std::nullopt;
    if (stepIndex == lastStepIndex_)
        return;
    lastStepIndex_ = stepIndex;
    syncPresentedStep();
}

MetronomeAudioCheck& LessonScreenModel::audio() const {
    return controller_.audio();
}

bool LessonScreenModel::audioBusy() const {
    return audio().isRunning() || audio().isPreparing();
}

LessonSnapshot LessonScreenModel::snapshot() const {
    return LessonSnapshot::take(state(), inputs_.pack, inputs_.lesson);
}

void LessonScreenModel::setLocale(const QLocale& locale) {
    locale_ = locale;
    markChanged();
}

void LessonScreenModel::updateHostInputs(bool isAvailable, bool isCleared,
                                         std::function<void()> nextLessonAction,
                                         std::optional<std::string> requiredActivityID,
                                         std::optional<PreviousLessonRun> previousRun,
                                         LocalLearningStore* learningStore,
                                         std::shared_ptr<const CurriculumRegistry> registry,
                                         std::int64_t standingEvidenceRevision) {
    inputs_.isAvailable = isAvailable;
    inputs_.isCleared = isCleared;
    inputs_.nextLessonAction = std::move(nextLessonAction);
    inputs_.requiredActivityID = std::move(requiredActivityID);
    inputs_.previousRun = std::move(previousRun);
    inputs_.learningStore = learningStore;
    inputs_.registry = std::move(registry);
    inputs_.standingEvidenceRevision = standingEvidenceRevision;
    markChanged();
    takePressHeldForStanding();
}

// ---------------------------------------------------------------------------------------------
// Refresh

void LessonScreenModel::refresh() {
    if (changePending())
        deliverPendingChange();
    else
        rebuild();
}

void LessonScreenModel::rebuild() {
    if (built_ && inputs_.playerOnly) {
        const ActionScope scope(*this, false);
        readyWaitStep();
        presentMovedStep();
    }
    lastStepIndex_ = state().run() ? std::optional(state().run()->stepIndex()) : std::nullopt;
    // A player without a run offers only a new one: while that would be refused, its button
    // says why rather than doing nothing. A blocked lesson's card says it already.
    startRefusal_ = std::nullopt;
    if (inputs_.playerOnly && !state().run() && !state().recoveryBlocked() && !startHeldBack())
        startRefusal_ = inputs_.isAvailable ? controller_.newLessonRunRefusal(state())
                                            : std::optional<std::string>(T::unlockHint);

    const LessonSnapshot s = snapshot();
    buildCard(s);
    buildPlayer(s);

    const auto& result = state().visibleResult();
    // A save starting or ending alone is no news: the verdict it follows is said once, with
    // " Saving result." when the save has started by then. The end of the run is news of its own.
    // The end is told once its result is saved and the lesson's standing is read with it: before,
    // the panel reads as the standing from before the run ("Run finished" for a lesson this run
    // completes).
    const std::optional<ResultPanelContent>& panel = player_.teaching.resultPanel;
    const bool endSettled =
        s.atEnd && panel && !state().isSaving() && !state().holdsUnsavedResults() && !awaitsStanding(s);
    const std::string endKey = "end:" + (endSettled ? panel->title : std::string());
    const std::string announcementKey =
        LessonRules::announcementKey(s.atEnd ? std::string_view(endKey) : std::string_view(s.phase),
                                     result ? std::optional(result->stepID) : std::nullopt, false);
    const bool announce = built_ && inputs_.playerOnly && announcementKey != lastAnnouncementKey_;
    lastAnnouncementKey_ = announcementKey;
    built_ = true;
    if (!announce)
        return;
    // At the closing step and the end the lesson's own closing words are said, as its panel shows
    // them: the verdict of the last activity ("The next activity is ready.") is no longer true
    // there. A phase name alone tells nothing the step's instruction, said as it appears, does not.
    if (endSettled) {
        // A completed lesson's closing words follow, as its details show them: "Lesson complete"
        // alone does not tell what the lesson has given the learner. A run that ended short has
        // given it less; its summary names what is still to do.
        std::string words = panel->title + ". " + panel->summary;
        if (panel->passed && s.activity && !s.activity->instructions.empty())
            words += " " + s.activity->instructions;
        emit announcementRequested(QString::fromStdString(words));
    } else if (result && !s.atEnd && s.phase != "result")
        emit announcementRequested(QString::fromStdString(
            LessonRules::announcement(s.phase, std::optional(result->summary), state().isSaving())));
}

void LessonScreenModel::buildCard(const LessonSnapshot&) {
    const InstalledLessonState& st = state();
    LessonRules::CardFacts f;
    f.lessonID = inputs_.lesson.id;
    f.title = inputs_.lesson.title;
    f.stepCount = inputs_.lesson.steps.size();
    f.estimatedMinutes = inputs_.lesson.estimatedMinutes;
    f.isAvailable = inputs_.isAvailable;
    f.isCleared = inputs_.isCleared;
    if (st.run()) {
        f.runState = st.run()->state();
        f.runFinished = PracticeSessionController::isRunFinished(st);
        f.stepIndex = st.run()->stepIndex();
    }
    f.recoveryBlocked = st.recoveryBlocked() || startHeldBack();
    f.isSaving = st.isSaving();
    f.hasPendingEvidence = !st.pendingEvidence().empty();
    f.didSave = st.didSave();
    f.saveStatus = st.saveStatus();
    if (startHeldBack() && !st.recoveryBlocked() && !f.saveStatus)
        f.saveStatus = controller_.damagedCheckpointMessage();
    if (inputs_.previousRun)
        f.previousRunVersion = inputs_.previousRun->version;
    card_ = LessonRules::card(f);
}

LessonRules::ActionFacts LessonScreenModel::actionFacts(const LessonSnapshot& s) const {
    const InstalledLessonState& st = state();
    LessonRules::ActionFacts f;
    f.isSaving = st.isSaving();
    f.recoveryBlocked = st.recoveryBlocked() || startHeldBack();
    f.resultSettled = s.resultSettled;
    f.unsavedResult = st.holdsUnsavedResults();
    f.atEnd = s.atEnd;
    f.optionalPractice = st.optionalPracticeTrackID().has_value();
    f.audioRunning = audio().isRunning();
    f.audioPreparing = audio().isPreparing();
    f.audioStatus = audio().status();
    if (st.run())
        f.runState = st.run()->state();
    if (s.activity) {
        f.activityType = s.activity->type;
        f.activityInstructions = s.activity->instructions;
        f.examplePlayed = st.examplePlayedStepID() == s.activity->id;
    }
    f.usesWaitMode = s.usesWaitMode;
    f.inlineStepsFirst = s.inlineStepsFirst;
    f.midiConnected = midi_ && midi_->isConnected();
    f.mappingConfirmed = midi_ && midi_->confirmedPanelMapping().has_value();
    f.isCleared = inputs_.isCleared;
    f.hasNextLesson = static_cast<bool>(inputs_.nextLessonAction);
    f.hasRequiredActivity = inputs_.requiredActivityID.has_value();
    if (s.activityTrack) {
        f.hasActivityTrack = true;
        f.firstTempoBPM = s.activityTrack->tempoMap.empty() ? 60 : s.activityTrack->tempoMap.front().bpm;
    }
    f.playbackSpeed = st.playbackSpeed();
    if (s.activityProfile)
        f.checkTempoRange = std::pair(s.activityProfile->minimumTempoBPM, s.activityProfile->maximumTempoBPM);
    f.passagePractice = st.selectedSectionID() || st.selectedPart() != PracticePart::both;
    if (!st.run())
        f.startRefusal = startRefusal_;
    return f;
}

bool LessonScreenModel::startHeldBack() const {
    // Without a run the only way on is a new one, which a damaged checkpoint of no lesson refuses:
    // the screen offers that file's recovery instead of a button that does nothing.
    return !state().run() && controller_.damagedCheckpoint().has_value();
}

bool LessonScreenModel::hasAudioProblem() const {
    return LessonRules::hasAudioProblem(audio().isRunning(), audio().isPreparing(), audio().status());
}

bool LessonScreenModel::isPrimaryEnabled() const {
    return LessonRules::primaryEnabled(actionFacts(snapshot()));
}

void LessonScreenModel::buildPlayer(const LessonSnapshot& s) {
    LessonPlayerContent content;
    content.title = inputs_.lesson.title;
    content.phase = LessonRules::capitalisedFirst(s.phase);
    content.actionBar = actionBar(s, actionFacts(s));
    content.teaching = teachingPanel(s);
    content.tools = practiceTools(s);
    content.stage = LessonDerived::stage(s, state(), midi_ ? midi_->confirmedPanelMapping() : std::nullopt);
    content.awaitsStanding = awaitsStanding(s);
    player_ = std::move(content);
}

ActionBarContent LessonScreenModel::actionBar(const LessonSnapshot& s,
                                              const LessonRules::ActionFacts& f) const {
    ActionBarContent bar;
    bar.title = LessonRules::primaryTitle(f);
    bar.helper = LessonRules::primaryHelper(f);
    bar.enabled = LessonRules::primaryEnabled(f);
    bar.waits = f.isSaving;
    bar.disabledReason = LessonRules::primaryDisabledReason(f);
    bar.revision = state().workspaceActionRevision();
    if (s.atEnd) {
        bar.playAgain = {true, s.resultSettled};
        return bar;
    }
    bar.hearExample = {s.offersExample && s.exampleTrack != nullptr, s.resultSettled && !audioBusy()};
    const bool practising =
        s.activityIsPlayed() || (state().run() && state().run()->state() == LessonRunState::exhausted);
    bar.restart = {practising, s.resultSettled && !audio().isPreparing()};
    bar.showsPracticeTools = practising;
    return bar;
}

std::optional<std::string> LessonScreenModel::savingStatus(const LessonSnapshot& s) const {
    const InstalledLessonState& st = state();
    return LessonRules::savingStatus({st.isSaving(), s.resultSettled, st.saveStatus(), st.hasSavedEvidence(),
                                      st.visibleResult().has_value(), s.atEnd, refusedStart_});
}

TeachingPanelContent LessonScreenModel::teachingPanel(const LessonSnapshot& s) const {
    const InstalledLessonState& st = state();
    TeachingPanelContent panel;
    const std::optional<std::string> saving = savingStatus(s);
    const auto rows = [&](bool afterResult) {
        std::vector<StepRowContent> out;
        if (!s.flow)
            return out;
        for (const StepDefinition& step : s.flow->visibleSteps()) {
            StepRowContent row{step.id, step.instructions, std::nullopt};
            const auto& presentation = step.presentation;
            if (presentation && presentation->visual && st.showTargets()) {
                const bool recall = presentation->guidance == LessonGuidance::recall;
                // Before a result, the stage itself shows the visual unless it shows falling notes.
                if (afterResult || (s.referenceTrack && !recall))
                    row.visual = presentation->visual;
            }
            out.push_back(std::move(row));
        }
        return out;
    };
    if (st.optionalPracticeTrackID()) {
        panel.result = TeachingPanelContent::Result::optionalPractice;
    } else if (s.atEnd && (st.isSaving() || awaitsStanding(s))) {
        // Until the result is saved and the lesson's standing read with it, the end's verdict is
        // not known: the standing from before the run would read "Run finished" for a lesson this
        // run completes, with the activity just done still to do. Only the save's progress shows.
        panel.stepsSavingStatus = saving;
    } else if (s.atEnd) {
        panel.result = TeachingPanelContent::Result::endOfRun;
        panel.resultPanel = LessonRules::endOfRunPanel(inputs_.isCleared, st.visibleResult(), inputs_.lesson,
                                                       inputs_.pack, inputs_.requiredActivityID, saving);
    } else if (const auto& result = st.visibleResult()) {
        panel.result = TeachingPanelContent::Result::stepResult;
        panel.resultPanel = ResultPanelContent{result->passed ? T::phraseFinished : T::tryPhraseAgain,
                                               result->summary, result->passed, saving};
        if (result->passed) {
            panel.stepRows = rows(true);
            panel.rowsAfterResult = true;
        }
    } else {
        panel.stepRows = rows(false);
        panel.stepsSavingStatus = saving;
    }

    panel.showsSuppliedMusic = s.activity && s.activity->importRequirement;
    panel.workflowIssue = workflowIssue_;
    // A step that asks for keys says, where it asks, when no key can reach it.
    if (midi_ && !midi_->isConnected() && (s.activityIsPlayed() || s.usesWaitMode) && !s.atEnd &&
        !st.visibleResult())
        panel.keyboardProblem = midi_->isMIDISystemAvailable() ? std::string(T::keyboardNotConnected)
                                                               : DesignTexts::midiSystemOffExplanation();
    panel.showsAudioProblem = hasAudioProblem();
    panel.audioProblem = "The " + std::string(PlatformWords::computer) + T::soundCouldNotStartAfter;
    // The line speaks only while the keys count: not before the run reaches the activity, and
    // while the computer plays it says to wait for the end. A stopped step or timed take (Escape
    // pauses it) says so and how to go on, where the learner was told to play.
    const bool attempting = st.run() && st.run()->state() == LessonRunState::attempting;
    if (s.usesWaitMode && !s.inlineStepsFirst && attempting && audioBusy())
        panel.waitFeedback = waitGuideText();
    else if (s.usesWaitMode && !s.inlineStepsFirst && attempting && !st.visibleResult()) {
        panel.waitFeedback = st.waitFeedback().empty() ? std::string(T::waitDefault) : st.waitFeedback();
        panel.keyFeedbackCount = st.keyFeedbackCount();
    } else if (s.usesWaitMode && LessonDerived::isStopped(st) && !st.visibleResult())
        panel.waitFeedback = T::waitStopped;
    else if (s.activityIsPlayed() && LessonDerived::isStopped(st) && !st.visibleResult() &&
             LessonRules::primaryTitle(actionFacts(s)) == T::startAgain)
        panel.waitFeedback = T::takeStopped;
    if (s.activity && s.activity->presentation &&
        s.activity->presentation->guidance == LessonGuidance::recall && !st.showTargets())
        panel.hintPrompt = s.activity->presentation->prompt.value_or(T::hintDefault);
    if (s.activity && s.activity->hardwareControlID)
        if (const auto guide = A50ControlGuide::guide(*s.activity->hardwareControlID))
            panel.controlGuide = ControlGuideContent{T::controlPrefix + guide->label, guide->action};
    if (const auto& action = audio().pendingPanelAction())
        panel.panelConfirmation = T::panelPrefix + action->controlID + T::panelArrow + action->targetValue;

    LessonRules::DetailFacts d;
    d.stepCount = inputs_.lesson.steps.size();
    d.stepIndex = st.run() ? st.run()->stepIndex() : 0;
    d.visibleResult = st.visibleResult();
    if (d.visibleResult) {
        const auto& steps = inputs_.lesson.steps;
        const auto step = std::find_if(steps.begin(), steps.end(), [&](const StepDefinition& candidate) {
            return candidate.id == d.visibleResult->stepID;
        });
        if (step != steps.end())
            d.resultActivityNumber = static_cast<std::size_t>(step - steps.begin()) + 1;
    }
    d.atEnd = s.atEnd;
    d.activityInstructions = s.activity ? s.activity->instructions : std::string();
    d.profile = s.activityProfile;
    d.lessonHasReflection =
        std::any_of(inputs_.lesson.steps.begin(), inputs_.lesson.steps.end(),
                    [](const StepDefinition& step) { return step.type == StepType::reflectionConfirmation; });
    d.audioBusy = audioBusy();
    d.countsIn = s.activityIsPlayed() && !s.usesWaitMode;
    d.audioStatus = audio().status();
    if (st.run())
        d.interruptionReason = st.run()->interruptionReason();
    panel.details = LessonRules::details(d, locale_);
    return panel;
}

PracticeToolsContent LessonScreenModel::practiceTools(const LessonSnapshot& s) const {
    const InstalledLessonState& st = state();
    PracticeToolsContent tools;
    tools.countsIn = s.activityIsPlayed() && !s.usesWaitMode;
    if (s.activity && s.activity->presentation && s.activity->presentation->optionalPractice)
        tools.optionalPractice = PracticeToolsContent::Offer{
            s.activity->presentation->optionalPractice->title, s.resultSettled && !audioBusy()};
    if (!st.optionalPracticeTrackID() && s.activityTrack) {
        const TrackDefinition& track = *s.activityTrack;
        if (track.sections.size() > 1) {
            std::vector<PickerRow> passageRows{{T::wholePiece}};
            for (const TrackSection& section : track.sections) {
                passageRows.push_back({LessonRules::passageLabel(section.id)});
                tools.passageSections.push_back(section.id);
                // A passage the track no longer has reads as the whole piece.
                if (st.selectedSectionID() == section.id)
                    tools.passageSelection = tools.passageSections.size();
            }
            tools.passageRows = std::move(passageRows);
            tools.passageEnabled = !audioBusy();
        }
        const std::vector<PracticePart> parts = TrackPartSelector::availableParts(track);
        if (parts.size() >= 2)
            tools.hands = parts;
    }
    tools.selectedPart = st.selectedPart();
    for (const double speed : LessonRules::offeredSpeeds) {
        if (speed == st.playbackSpeed())
            tools.speedSelection = tools.speeds.size();
        tools.speeds.push_back(speed);
        tools.speedRows.push_back({LessonRules::speedLabel(speed)});
    }
    tools.speedEnabled = !audioBusy();
    tools.showTargets = st.showTargets();
    if (st.optionalPracticeTrackID())
        tools.note = PracticeToolsContent::Note::optionalPractice;
    else if (st.selectedSectionID() || st.selectedPart() != PracticePart::both)
        tools.note = PracticeToolsContent::Note::passage;
    return tools;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void LessonScreenModel::recordResult() {
    if (actionDepth_ > 0) {
        resultDue_ = true;
        return;
    }
    controller_.recordLessonResult(inputs_.state, inputs_.lesson, inputs_.pack, inputs_.learningStore,
                                   inputs_.registry);
}

void LessonScreenModel::appear() {
    if (!inputs_.playerOnly)
        handleLaunchRequest();
    const InstalledLessonState& st = state();
    if (st.holdsUnsavedResults())
        recordResult();
    // A wait step left earlier is waiting again as soon as it is back on screen: its session
    // was never kept, so starting it again loses nothing.
    const LessonSnapshot s = snapshot();
    if (inputs_.playerOnly && LessonDerived::isStopped(st) && s.usesWaitMode && s.resultSettled &&
        !st.recoveryBlocked() && !audioBusy())
        tryAgain(false);
    else
        readyWaitStep();
}

void LessonScreenModel::readyWaitStep() {
    InstalledLessonState& st = state();
    // Once the guide has ended, the line asks for the notes again.
    if (inputs_.playerOnly && !audioBusy() && st.waitFeedback() == waitGuideText()) {
        if (snapshot().usesWaitMode)
            syncPresentedStep();
        return;
    }
    if (!inputs_.playerOnly || !st.run() || st.run()->state() != LessonRunState::presenting ||
        st.recoveryBlocked() || audioBusy())
        return;
    const LessonSnapshot s = snapshot();
    // The plain steps above a wait step are read on the same screen that lights its keys.
    if (!s.usesWaitMode || !s.inlineStepsFirst || !s.activity || !s.resultSettled)
        return;
    if (controller_.advancePresentedStep(st, s.activity->id))
        syncPresentedStep();
}

void LessonScreenModel::launchRequestChanged() {
    if (!inputs_.playerOnly)
        handleLaunchRequest();
}

void LessonScreenModel::handleLaunchRequest() {
    const LaunchRequestBinding& request = inputs_.launchRequest;
    if (!request.get || request.get() != key_)
        return;
    // An unavailable lesson, or a focus refused for now, leaves the request to try again.
    if (!inputs_.isAvailable || !controller_.focusLesson(key_))
        return;
    if (request.set)
        request.set(std::nullopt);
    // A run under way is resumed, not restarted; a finished one is behind the learner, and the
    // lesson asked for is played afresh rather than reopened on its old result.
    if (state().run() && !PracticeSessionController::isRunFinished(state()))
        return;
    if (controller_.startNewLessonRun(key_, inputs_.state, inputs_.lesson, inputs_.pack, false))
        syncPresentedStep();
}

void LessonScreenModel::syncPresentedStep() {
    InstalledLessonState& st = state();
    const LessonSnapshot s = snapshot();
    const std::optional<std::string> currentID =
        s.currentStep ? std::optional(s.currentStep->id) : std::nullopt;
    if (st.presentationStepID() != currentID) {
        st.presentStep(s.currentStep ? &*s.currentStep : nullptr,
                       s.activityProfile ? std::optional(s.activityProfile->mode) : std::nullopt);
        if (s.usesWaitMode)
            st.insertAssistanceReason(AssistanceReason::waitMode);
    }
    controller_.startLessonWait(key_, inputs_.state, inputs_.lesson, inputs_.pack,
                                s.usesWaitMode ? s.practiceTrack : std::nullopt, s.activityProfile,
                                inputs_.learningStore, inputs_.registry);
}

void LessonScreenModel::refreshAssistance() {
    InstalledLessonState& st = state();
    st.setAssistanceReasons({});
    const LessonSnapshot s = snapshot();
    const bool perform = s.activityProfile && s.activityProfile->mode == AssessmentMode::perform;
    const bool recall = s.currentStep && s.currentStep->presentation &&
                        s.currentStep->presentation->guidance == LessonGuidance::recall;
    st.setShowTargets(!perform && !recall);
    if (!perform)
        st.insertAssistanceReason(AssistanceReason::guidedMode);
    if (st.showTargets())
        st.insertAssistanceReason(AssistanceReason::showTargets);
    if (s.usesWaitMode)
        st.insertAssistanceReason(AssistanceReason::waitMode);
    if (st.playbackSpeed() != 1.0)
        st.insertAssistanceReason(AssistanceReason::tempoChange);
    if (st.selectedSectionID())
        st.insertAssistanceReason(AssistanceReason::sectionPractice);
}

// ---------------------------------------------------------------------------------------------
// The card

void LessonScreenModel::startNewRun(bool focusDirectly) {
    if (controller_.startNewLessonRun(key_, inputs_.state, inputs_.lesson, inputs_.pack, focusDirectly)) {
        syncPresentedStep();
        return;
    }
    // The run stays where it was: its status line says why rather than answer the press with nothing.
    refusedStart_ = controller_.newLessonRunRefusal(state());
    // A damaged entry refused it (the refusal of a lesson not blocked itself names one when there is
    // one), yet a player holding a run shows no recovery actions: it says where they are.
    if (refusedStart_ && state().run() && !state().recoveryBlocked() && controller_.damagedCheckpoint())
        refusedStart_ = *controller_.damagedCheckpointCause() + T::recoveryOnAnotherLesson +
                        std::string(PlatformWords::fileManager) + T::recoveryOnAnotherLessonEnd;
    markChanged();
}

void LessonScreenModel::pressMain() {
    const ActionScope scope(*this);
    buildCard(snapshot());
    if (!card_.main.enabled)
        return;
    const InstalledLessonState& st = state();
    if (!st.run())
        startNewRun(inputs_.isCleared);
    else if (PracticeSessionController::isRunFinished(st))
        startNewRun(true);
    else
        controller_.focusLesson(key_);
}

void LessonScreenModel::pressSecondReplay() {
    const ActionScope scope(*this);
    buildCard(snapshot());
    if (card_.secondReplay && card_.secondReplay->enabled)
        startNewRun(true);
}

void LessonScreenModel::resumePreviousVersion() {
    if (inputs_.previousRun)
        controller_.focusLesson(inputs_.previousRun->key);
}

void LessonScreenModel::retrySaving() {
    recordResult();
}

void LessonScreenModel::revealCheckpoint() {
    controller_.revealCheckpoint(key_);
}

void LessonScreenModel::requestArchive() {
    showingArchiveConfirmation_ = true;
    emit archiveConfirmationRequested();
    markChanged();
}

void LessonScreenModel::cancelArchive() {
    showingArchiveConfirmation_ = false;
    markChanged();
}

void LessonScreenModel::confirmArchive() {
    showingArchiveConfirmation_ = false;
    try {
        controller_.archiveCheckpoint(key_);
    } catch (const std::exception& error) {
        state().setSaveStatus(T::couldNotArchive + std::string(error.what()));
    }
    markChanged();
}

void LessonScreenModel::setWorkflowIssue(std::optional<std::string> issue) {
    if (workflowIssue_ == issue)
        return;
    workflowIssue_ = std::move(issue);
    markChanged();
}

} // namespace tonemoor
