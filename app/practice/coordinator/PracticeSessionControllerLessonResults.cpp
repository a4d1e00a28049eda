// The lesson side of judged takes, their evidence and the lesson wait mode.

#include "app/platform/Tasks.h"
#include "app/practice/coordinator/LessonEvidence.h"
#include "app/practice/coordinator/LessonEvidenceSave.h"
#include "app/practice/coordinator/LessonResultsState.h"
#include "app/practice/coordinator/LessonSaveProblems.h"
#include "app/practice/coordinator/LessonSessionsState.h"
#include "app/practice/coordinator/LessonTakeCredit.h"
#include "app/practice/coordinator/LessonWaitMode.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/CheckpointBatch.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/base/Calendar.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/ProgrammeFluency.h"
#include "core/engine/assessment/MatchedNotes.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tonemoor {

namespace {

constexpr const char* noStoreStatus = "Scored learning history is unavailable.";
constexpr const char* noOutcomeSkillsStatus = "This lesson has no declared learning outcome.";
constexpr const char* libraryBusyStatus =
    "A library operation is in progress. Retry saving this result afterward.";
constexpr const char* savingStatus = "Saving result…";
constexpr const char* lessonSavedStatus = "Lesson result saved locally.";
constexpr const char* stepSavedStatus = "Step result saved locally.";
constexpr const char* nothingMatchedStatus = "No declared outcome matches the completed steps.";

bool runIsOver(const InstalledLessonState& state) {
    return state.run() && (state.run()->state() == LessonRunState::completed ||
                           state.run()->state() == LessonRunState::exhausted);
}

bool allMaterialised(const InstalledLessonState& state) {
    return state.materializedOutcomeCount() == static_cast<std::int64_t>(state.stepOutcomes().size());
}

bool isNoteStep(StepType type) {
    return type >= StepType::noteSequence && type <= StepType::unguidedChallenge;
}

template <class Item>
const Item* findByID(const std::vector<Item>& items, const std::optional<std::string>& id) {
    if (!id)
        return nullptr;
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == *id; });
    return found == items.end() ? nullptr : &*found;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Judged takes

void PracticeSessionController::recordLessonAssessment(const PerformanceAssessment& assessment,
                                                       std::optional<Uuid> attemptID) {
    const Uuid attempt = attemptID.value_or(audio_->currentAttemptID());
    if (lessonResults_->consumedLessonAttempts.contains(attempt))
        return;
    // A take that went on after a panel change is judged as the take it continues: that one
    // was registered, and the continuation's judgement is the only one it will get.
    const auto continued = continuationOf(attempt);
    const auto registered = lessonAttempts_.find(continued ? continued->originalAttemptID : attempt);
    if (registered == lessonAttempts_.end())
        return;
    const LessonAttemptContext context = registered->second;
    InstalledLessonState& state = *context.state;
    if (state.activeRunID() != context.runID || !state.run() ||
        state.run()->state() != LessonRunState::attempting)
        return;
    const StepDefinition* current = state.run()->currentStep();
    if (!current || current->id != context.stepID)
        return;
    const StepDefinition step = *current;

    lessonResults_->consumedLessonAttempts.insert(attempt);
    const LessonTakeScope scope{context.profile.mode,
                                context.part,
                                context.sectionID,
                                context.startBeat,
                                context.assistanceReasons,
                                context.practiceSelectionUsed,
                                audio_->panelContinuationStartBeat()};
    const LessonTakeCredit credit =
        LessonTakeRules::judge(assessment, scope, step, context.lesson, context.pack, context.track);
    const Instant now = clock_.now();
    const Calendar calendar = Calendar::current();

    {
        CheckpointBatch batch(state);
        state.setLastAssessment(assessment);
        const MatchedNotes notes = matchedNotes(assessment);
        state.setVisibleResult(LessonVisibleResult{step.id, credit.summary, credit.credited,
                                                   assessment.noteAccuracy, notes.matched, notes.written});
        state.appendOutcome(LessonTakeRules::outcome(
            assessment, scope, credit, step, context.track, context.speed, attempt, now,
            ProgrammeFluency::localDay(now, calendar), calendar.zoneIdentifier()));

        LessonRun run = *state.run();
        const std::int64_t stepBefore = run.stepIndex();
        if (credit.explanation)
            run.fail(*credit.explanation);
        else
            run.record(assessment);
        state.setRun(run);

        if (run.stepIndex() != stepBefore) {
            audio_->stop(true);
            state.setSelectedPart(PracticePart::both);
            state.setSelectedSectionID(std::nullopt);
            state.setSelectedStartBeat(std::nullopt);
            state.setAssistanceReasons({});
            if (const StepDefinition* next = run.currentStep(); next && isNoteStep(next->type))
                state.setLastAssessment(std::nullopt);
        }
        // The take's end is one write: its outcome, the step it moved to as the screen presents
        // it, and the evidence it yields.
        emit lessonRunJudged(&state);
        recordLessonResult(context.state, context.lesson, context.pack, context.learningStore,
                           context.registry);
    }
}

// ---------------------------------------------------------------------------------------------
// Lesson results to learning evidence

void PracticeSessionController::recordLessonResult(const std::shared_ptr<InstalledLessonState>& statePointer,
                                                   const LessonDefinition& lesson, const ContentPack& pack,
                                                   LocalLearningStore* learningStore,
                                                   std::shared_ptr<const CurriculumRegistry> registry) {
    if (!statePointer)
        return;
    InstalledLessonState& state = *statePointer;
    if (!state.run() || state.isSaving() || state.stepOutcomes().empty())
        return;
    if (!learningStore) {
        state.setSaveStatus(noStoreStatus);
        return;
    }
    if (lesson.outcomeSkills.empty()) {
        state.setSaveStatus(noOutcomeSkillsStatus);
        return;
    }

    // A place that could not be written is written again first: should the store still refuse
    // the result, it is on disk there, and quitting loses nothing.
    if (const auto key = keyOf(state); key && lessons_->unwrittenPlaces.contains(*key))
        if (const auto& write = state.checkpointChanged())
            write();

    if (!allMaterialised(state)) {
        const auto first =
            static_cast<std::size_t>(std::max<std::int64_t>(0, state.materializedOutcomeCount()));
        std::vector<LearningEvidence> fresh = LessonEvidence::materialise(
            state.stepOutcomes(), first, lesson, pack, registry.get(), state.activeRunID());
        CheckpointBatch batch(state);
        if (!fresh.empty()) {
            std::vector<LearningEvidence> pending = state.pendingEvidence();
            pending.insert(pending.end(), std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
            state.setPendingEvidence(std::move(pending));
        }
        state.setMaterializedOutcomeCount(static_cast<std::int64_t>(state.stepOutcomes().size()));
    }

    if (state.pendingEvidence().empty()) {
        if (runIsOver(state)) {
            state.setDidSave(state.hasSavedEvidence());
            state.setSaveStatus(state.hasSavedEvidence() ? lessonSavedStatus : nothingMatchedStatus);
        }
        return;
    }

    if (!beginResultSave()) {
        state.setSaveStatus(libraryBusyStatus);
        return;
    }
    const Uuid runID = state.activeRunID();
    state.setIsSaving(true);
    state.setSaveStatus(savingStatus);

    // The store is handed the evidence only once the checkpoint holding it is on disk, so a
    // crash in between never leaves saved evidence that the checkpoint does not account for.
    const QPointer<PracticeSessionController> self(this);
    const std::weak_ptr<InstalledLessonState> weakState = statePointer;
    // Copied once for the hand-overs that follow.
    const auto source = std::make_shared<const std::pair<LessonDefinition, ContentPack>>(lesson, pack);
    afterCheckpointWrites([self, weakState, runID, source, learningStore, registry,
                           evidence = state.pendingEvidence()] {
        if (!self)
            return;
        saveEvidenceInBackground(
            *learningStore, evidence,
            [self, weakState, runID, source, learningStore, registry](std::exception_ptr failure) {
                if (self)
                    self->finishLessonResultSave(weakState, runID, failure, source, learningStore, registry);
            });
    });
}

void PracticeSessionController::finishLessonResultSave(const std::weak_ptr<InstalledLessonState>& weakState,
                                                       const Uuid& runID, std::exception_ptr failure,
                                                       const LessonSource& source,
                                                       LocalLearningStore* learningStore,
                                                       std::shared_ptr<const CurriculumRegistry> registry) {
    const std::shared_ptr<InstalledLessonState> saved = weakState.lock();
    if (!saved || saved->activeRunID() != runID) {
        endResultSave();
        return;
    }
    const std::optional<std::string> key = keyOf(*saved);
    if (failure) {
        // Said with its cause, and with the place that would have kept the result when that
        // could not be written either.
        const LessonSaveProblems::Failure cause = LessonSaveProblems::failure(failure, supportRoot_);
        saved->setIsSaving(false);
        if (key) {
            lessons_->failedResultSaves.insert_or_assign(*key, cause);
            saved->setSaveStatus(saveProblem(*key, *saved));
        } else {
            saved->setSaveStatus(LessonSaveProblems::resultStatus(cause, nullptr));
        }
        endResultSave();
        return;
    }
    if (key)
        lessons_->failedResultSaves.erase(*key);
    saved->setSaveStatus(savingStatus);
    // The checkpoint on disk holds the evidence as pending, which the store now holds too: the
    // press that made it stays the one durable write of its action, and the lesson's next write,
    // or the quit, carries the change. Should a crash come first, the next start saves the
    // evidence again and the store skips it. A file whose document is not known as written is
    // written again now.
    const auto file = key ? lessons_->checkpointLocations.find(*key) : lessons_->checkpointLocations.end();
    if (file != lessons_->checkpointLocations.end() &&
        lessons_->checkpointFiles(supportRoot_).markSaved(file->second)) {
        const auto write = saved->takeCheckpointChanged();
        saved->setPendingEvidence({});
        saved->setHasSavedEvidence(true);
        saved->setCheckpointChanged(write);
        lessons_->savedSinceWritten.insert(*key);
    } else {
        CheckpointBatch batch(*saved);
        saved->setPendingEvidence({});
        saved->setHasSavedEvidence(true);
    }
    // The learner is told the result is saved once the checkpoint that no longer holds it
    // back is on disk; a checkpoint that could not take the change has said so by then, and
    // all is then not well.
    const QPointer<PracticeSessionController> self(this);
    afterCheckpointWrites([self, weakState, runID, source, learningStore, registry] {
        if (!self)
            return;
        const std::shared_ptr<InstalledLessonState> state = weakState.lock();
        if (state && state->activeRunID() == runID) {
            state->setIsSaving(false);
            const bool complete = runIsOver(*state) && allMaterialised(*state);
            state->setDidSave(complete);
            if (state->saveStatus() == savingStatus)
                state->setSaveStatus(complete ? lessonSavedStatus : stepSavedStatus);
            self->raiseLessonEvidenceRevision();
            if (!allMaterialised(*state))
                self->recordLessonResult(state, source->first, source->second, learningStore, registry);
        }
        self->endResultSave();
    });
}

void PracticeSessionController::resumeLessonResultSaves(
    const std::vector<InstalledContentPack>& installedPacks, LocalLearningStore* learningStore) {
    std::shared_ptr<const CurriculumRegistry> registry;
    try {
        std::vector<ContentPack> packs;
        for (const InstalledContentPack& installed : installedPacks)
            packs.push_back(installed.pack);
        registry = std::make_shared<const CurriculumRegistry>(std::move(packs));
    } catch (const std::exception&) {
        // Without a registry the outcomes are settled without evidence, as recordLessonResult does.
    }
    for (const InstalledContentPack& installed : installedPacks) {
        const ContentPack& pack = installed.pack;
        for (const LessonDefinition& lesson : pack.lessons) {
            const std::string key = lessonKey(pack.manifest.id, lesson.id, pack.manifest.version);
            const CheckpointStatus status = checkpointStatus(key, lesson, pack.manifest.version);
            // A run whose results are all saved is not restored for nothing.
            if (!status.modifiedAt || status.needsRecovery || !status.holdsUnsavedWork)
                continue;
            recordLessonResult(lessonState(key, lesson, pack.manifest.version), lesson, pack, learningStore,
                               registry);
        }
    }
}

QCoro::Task<void>
PracticeSessionController::savePendingLessonResults(std::vector<InstalledContentPack> installedPacks,
                                                    LocalLearningStore* learningStore) {
    resumeLessonResultSaves(installedPacks, learningStore);
    const QPointer<PracticeSessionController> self(this);
    Clock& clock = clock_;
    while (self && self->evidenceSavesInFlight() > 0)
        co_await Tasks::sleepFor(clock, std::chrono::milliseconds(20));
    // What follows reads the files themselves, and retirement refuses one that lists pending
    // evidence: the saves just made are written too, off this thread, before the task ends.
    if (!self || !self->writeCheckpointsSavedSinceWritten())
        co_return;
    const auto written = std::make_shared<bool>(false);
    self->afterCheckpointWrites([written] { *written = true; });
    while (self && !*written)
        co_await Tasks::sleepFor(clock, std::chrono::milliseconds(20));
}

// ---------------------------------------------------------------------------------------------
// Lesson wait mode

std::string PracticeSessionController::waitTargetText(const std::vector<std::int64_t>& pitches) {
    return LessonWaitMode::waitTargetText(pitches);
}

void PracticeSessionController::startLessonWait(const std::string& key,
                                                const std::shared_ptr<InstalledLessonState>& state,
                                                const LessonDefinition& lesson, const ContentPack& pack,
                                                const std::optional<TrackDefinition>& track,
                                                const std::optional<AssessmentProfileDefinition>& profile,
                                                LocalLearningStore* learningStore,
                                                std::shared_ptr<const CurriculumRegistry> registry) {
    const StepDefinition* step = state->run() ? state->run()->currentStep() : nullptr;
    if (!LessonWaitMode::applies(track, profile, step)) {
        lessonWaitContexts_.erase(key);
        state->setWaitSession(std::nullopt);
        state->setWaitFeedback("");
        return;
    }
    LessonWaitMode::Start start =
        LessonWaitMode::start(*track, *profile, step, LessonWaitMode::namesKeys(state->showTargets(), step));
    // A wait step listens as soon as it is reached, and its line names the keys it waits for:
    // the verdict that the notes of the step before were found gives way to that line.
    const auto& shown = state->visibleResult();
    if (start.session && shown && shown->stepID != step->id &&
        shown->summary == LessonWaitMode::foundSummary && state->run()->state() == LessonRunState::attempting)
        state->setVisibleResult(std::nullopt);
    state->setWaitSession(std::move(start.session));
    state->setWaitFeedback(std::move(start.feedback));
    lessonWaitContexts_.insert_or_assign(
        key, LessonWaitContext{key, state, lesson, pack, *track, learningStore, std::move(registry)});
}

void PracticeSessionController::handleLessonWaitEvent(const MIDIInputEvent& event) {
    if (event.origin != MIDIInputOrigin::hardware || event.stream != MIDIStream::liveKeys)
        return;
    if (!activeKey_ || !focusedLessonKey_ || *activeKey_ != *focusedLessonKey_)
        return;
    const auto waiting = lessonWaitContexts_.find(*activeKey_);
    if (waiting == lessonWaitContexts_.end() || audio_->isRunning() || audio_->isPreparing())
        return;
    // Each key touches only the state; the context, which holds the whole pack, is copied once
    // the step is done.
    const std::string key = waiting->first;
    const std::shared_ptr<InstalledLessonState> statePointer = waiting->second.state;
    InstalledLessonState& state = *statePointer;
    if (!state.run() || state.run()->state() != LessonRunState::attempting || !state.waitSession())
        return;
    // The result of the step just finished stays in view until the learner plays on; only the
    // current step's own result keeps the keys out.
    const StepDefinition* current = state.run()->currentStep();
    const auto& shown = state.visibleResult();
    if (shown && (!current || shown->stepID == current->id))
        return;

    WaitForNotesSession session = *state.waitSession();
    const WaitForNotesResult result = session.handle(event, LessonWaitMode::keySeconds(event.hostTime));
    state.setWaitSession(session);
    if (shown && !std::holds_alternative<WaitForNotesIgnored>(result))
        state.setVisibleResult(std::nullopt);
    const bool names = LessonWaitMode::namesKeys(state.showTargets(), state.run()->currentStep());
    if (auto text = LessonWaitMode::feedback(result, session, names))
        state.setKeyFeedback(std::move(*text));
    if (!std::holds_alternative<WaitForNotesComplete>(result))
        return;

    // The run must take the completion before the learner is told the step is done: a run
    // that refuses it (no longer attempting a note or chord step) records nothing.
    LessonRun run = *state.run();
    const StepDefinition* step = run.currentStep();
    if (!step)
        return;
    const std::string stepID = step->id;
    // Looked up again: whoever watched the feedback may have ended this wait mode.
    const auto finished = lessonWaitContexts_.find(key);
    if (finished == lessonWaitContexts_.end() || finished->second.state != statePointer ||
        !run.completeWait())
        return;
    const LessonWaitContext context = std::move(lessonWaitContexts_.extract(finished).mapped());
    {
        CheckpointBatch batch(state);
        state.setVisibleResult(LessonVisibleResult{stepID, LessonWaitMode::foundSummary, true, std::nullopt});
        state.appendOutcome(LessonWaitMode::completionOutcome(stepID, context.track, state.selectedPart(),
                                                              state.selectedSectionID(),
                                                              state.assistanceReasons(), clock_.now()));
        state.setRun(std::move(run));
        state.setSelectedPart(PracticePart::both);
        state.setSelectedSectionID(std::nullopt);
        emit lessonRunJudged(&state);
        recordLessonResult(context.state, context.lesson, context.pack, context.learningStore,
                           context.registry);
    }
}

bool PracticeSessionController::endOptionalPractice(const std::string& key,
                                                    const std::shared_ptr<InstalledLessonState>& state,
                                                    const LessonDefinition& lesson, const ContentPack& pack,
                                                    LocalLearningStore* learningStore,
                                                    std::shared_ptr<const CurriculumRegistry> registry) {
    if (!state->optionalPracticeTrackID())
        return false;
    audio_->stop(true);
    state->setOptionalPracticeTrackID(std::nullopt);

    const StepDefinition* step = state->run() ? state->run()->currentStep() : nullptr;
    const AssessmentProfileDefinition* profile =
        step ? findByID(pack.assessmentProfiles, step->assessmentProfileID) : nullptr;
    const TrackDefinition* track = step ? findByID(pack.tracks, step->trackID) : nullptr;

    if (track) {
        const std::vector<PracticePart> parts = TrackPartSelector::availableParts(*track);
        if (std::find(parts.begin(), parts.end(), state->selectedPart()) == parts.end())
            state->setSelectedPart(PracticePart::both);
    }
    const TrackSection* section = track ? findByID(track->sections, state->selectedSectionID()) : nullptr;
    if (state->selectedSectionID() && !section) {
        state->setSelectedSectionID(std::nullopt);
        state->setSelectedStartBeat(std::nullopt);
    }

    std::optional<TrackDefinition> narrowed;
    if (track) {
        narrowed = TrackPartSelector::select(state->selectedPart(), *track);
        if (narrowed && section) {
            const auto meter = MeterTimeline::make(*narrowed);
            const auto position = meter ? meter->position(section->startBeat) : std::nullopt;
            if (position)
                if (auto cut = PracticeExcerpt::excerpt(*narrowed, position->barNumber, true,
                                                        section->startBeat, section->endBeat, 1.0))
                    narrowed = std::move(cut);
        }
    }
    startLessonWait(key, state, lesson, pack, narrowed,
                    profile ? std::optional<AssessmentProfileDefinition>(*profile) : std::nullopt,
                    learningStore, std::move(registry));
    return true;
}

} // namespace tonemoor
