/*
 * Connects the audio engine, MIDI input, lesson runs, imported results and the library so that
 * practice and file work do not collide. Engine signals and MIDI events come in through the route
 * methods, which offer them to the imported-piece and, where it applies, the lesson handlers. Two
 * shared values form the gate: libraryReady_ must be true and libraryOperation_ empty before
 * results are saved or programme tasks open. Library operations and result saves are bracketed by
 * begin and end calls, and an end is owed only after a begin that returned true.
 */
#include "app/practice/coordinator/PracticeSessionController.h"

#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/Tasks.h"
#include "app/practice/coordinator/ImportedPracticeState.h"
#include "app/practice/coordinator/ImportedResultRetryQueue.h"
#include "app/practice/coordinator/LessonResultsState.h"
#include "app/practice/coordinator/LessonSessionsState.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/practice/midi/MIDIService.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/RepeatingCall.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/ProgrammeFluency.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>

namespace tonemoor {

namespace {

// The period at which the engine's tick is called while this object lives.
constexpr std::chrono::milliseconds tickInterval{100};

constexpr const char* removalRefusal =
    "Stop playback and finish saving, importing or restoring before removing a piece.";
constexpr const char* programmeReportRefusal =
    "Complete the function’s guided application first and finish any pending save.";

} // namespace

// The one run of the library recovery, shared by every caller until the library state is
// reset.
struct PracticeSessionController::Recovery {
    // Set after value or error is stored, so whoever sees true can read the outcome at once.
    bool finished = false;
    std::int64_t value = 0;
    // Holds the operation's exception; when set, value has no meaning and each caller gets the
    // exception rethrown.
    std::exception_ptr error;
    // Callers suspended while the operation runs, resumed in the order they arrived.
    std::vector<std::coroutine_handle<>> waiters;

    // Trivially destructible: GCC 12 destroys a braced temporary awaiter in co_await twice.
    struct Awaiter {
        // Not owning: the waiting coroutine keeps its own shared pointer to the record, which
        // therefore outlives a reset of the library state.
        Recovery* recovery;
        bool await_ready() const noexcept { return recovery->finished; }
        void await_suspend(std::coroutine_handle<> coroutine) { recovery->waiters.push_back(coroutine); }
        void await_resume() const noexcept {}
    };
};

// ---------------------------------------------------------------------------------------------
// State, start and event routing

PracticeSessionController::PracticeSessionController(Clock& clock, std::unique_ptr<OutputBackend> output,
                                                     std::optional<std::filesystem::path> supportRoot,
                                                     const PreferenceStore* preferences, QObject* parent)
    : QObject(parent), clock_(clock),
      supportRoot_(supportRoot ? std::move(*supportRoot) : AppRuntimeProfile::supportRoot()),
      audio_(std::make_unique<MetronomeAudioCheck>(clock, std::move(output), preferences)),
      lessons_(std::make_unique<LessonSessionsState>()),
      lessonResults_(std::make_unique<LessonResultsState>()),
      imported_(std::make_unique<ImportedPracticeState>()) {
    // The callbacks only pass changes on as this object's signals. Listeners read the entries and
    // the issue back through retryQueue_, so it is assigned before load is called.
    retryQueue_ = std::make_unique<ImportedResultRetryQueue>(
        supportRoot_ / retryQueueFileName, [this] { emit pendingImportSavesChanged(); },
        [this] { emit pendingImportQueueIssueChanged(); });
    retryQueue_->load();

    // Connections made with this object as the receiver end with it, so a late delivery
    // never finds it gone.
    connect(audio_.get(), &MetronomeAudioCheck::assessmentPublished, this,
            &PracticeSessionController::routeAssessment);
    connect(audio_.get(), &MetronomeAudioCheck::loopPassesPublished, this,
            &PracticeSessionController::routeLoopPasses);
    // The call holds a plain pointer to the engine, so the timer must not outlive audio_.
    tickTimer_ =
        std::make_unique<RepeatingCall>(clock_, tickInterval, [engine = audio_.get()] { engine->tick(); });
    tickTimer_->start();
}

PracticeSessionController::~PracticeSessionController() {
    // The timer goes first: its call reaches the engine.
    tickTimer_.reset();
    // The service is not owned here and may live on; cutting the link first keeps its events out
    // of the final writes.
    disconnect(midiSubscription_);
    // A checkpoint left listing saved evidence is written before the quit, so the next start
    // finds its run as it was; the files finish the writes before they go.
    writeCheckpointsSavedSinceWritten();
}

// The first service attached is the one kept: a later call returns at once, even if it brings a
// different service.
void PracticeSessionController::attachMIDI(MIDIService& service) {
    if (midiAttached_)
        return;
    midiAttached_ = true;
    midiSubscription_ = connect(&service, &MIDIService::lastInputEventChanged, this, [this, &service] {
        // The change signal may also report that there is no last event, in which case nothing is
        // routed.
        if (const std::optional<MIDIInputEvent>& event = service.lastInputEvent())
            routeInputEvent(*event);
    });
}

// Offers one published assessment first to the lesson side, then to the imported side. Both the
// assessment and the attempt ID are copied beforehand, because the lesson handler may cause the
// engine to move on before the second handler runs.
void PracticeSessionController::routeAssessment() {
    const std::optional<PerformanceAssessment>& published = audio_->assessment();
    if (!published)
        return;
    const PerformanceAssessment assessment = *published;
    const Uuid attemptID = audio_->currentAttemptID();
    // A handler can set off signals whose listeners delete this object, so the guard is checked
    // before the next member is touched.
    QPointer<PracticeSessionController> self(this);
    recordLessonAssessment(assessment, std::nullopt);
    // The result ID is built from the attempt ID, so the same attempt yields the same ID if its
    // assessment is published again.
    if (self)
        recordImportedAssessment(assessment, attemptID, attemptID.text() + "-assessment");
}

void PracticeSessionController::routeLoopPasses() {
    // A copy of the list, so the loop is not disturbed if a handler makes the engine replace its
    // passes.
    const auto passes = audio_->loopPasses();
    QPointer<PracticeSessionController> self(this);
    for (const auto& pass : passes) {
        if (!self)
            return;
        // Each pass brings its own attempt and result ID, unlike a whole assessment, which is tied
        // to the engine's current attempt. Loop passes are not offered to the lesson side.
        recordImportedAssessment(pass.assessment, pass.attemptID, pass.id);
    }
}

void PracticeSessionController::routeInputEvent(const MIDIInputEvent& event) {
    // Every hand-over receives the event; none consumes it.
    QPointer<PracticeSessionController> self(this);
    // The engine hears the key before the two wait modes do. The guard is checked between the
    // calls, as any of them may end this object's life.
    audio_->receive(event);
    if (!self)
        return;
    handleImportWaitEvent(event);
    if (!self)
        return;
    handleLessonWaitEvent(event);
}

// Stops the sound, clears both focus keys and pauses the active lesson's run. activeKey_ itself is
// left alone, since it is what finds the lesson state; without a key or a state the method ends
// after the engine and focus work.
void PracticeSessionController::stopPractice() {
    audio_->stop(false); // the last results stay on screen
    setFocusedLessonKey(std::nullopt);
    setFocusedImportKey(std::nullopt);
    if (!activeKey_)
        return;
    const auto found = lessonStates_.find(*activeKey_);
    if (found == lessonStates_.end())
        return;
    InstalledLessonState& state = *found->second;
    state.setOptionalPracticeTrackID(std::nullopt);
    // The run is taken out, paused and handed back through setRun, so the state learns of the
    // change.
    if (std::optional<LessonRun> run = state.run()) {
        run->pause(); // a run that refuses stays as it was
        state.setRun(std::move(run));
    }
    // Added even when there was no run to pause. registerLessonAttempt copies the state's reasons,
    // so an attempt registered while this one is still there carries it.
    state.insertAssistanceReason("pause");
}

// Records what an attempt is being played with, filed under its ID, so that its result can be
// matched to the lesson later. Part, section, start, speed and reasons are read from the state at
// this moment, so call it once they are set for the take. Without a state nothing is registered.
void PracticeSessionController::registerLessonAttempt(
    const std::string& key, const std::string& stepID, std::shared_ptr<InstalledLessonState> state,
    const LessonDefinition& lesson, const ContentPack& pack, const AssessmentProfileDefinition& profile,
    const TrackDefinition& track, LocalLearningStore* learningStore,
    std::shared_ptr<const CurriculumRegistry> registry, std::optional<Uuid> attemptID) {
    if (!state)
        return;
    // Filled by position, so the order here must follow the order of the context's fields. An
    // attempt without a start beat counts as starting at 0.
    LessonAttemptContext context{key,
                                 stepID,
                                 state->activeRunID(),
                                 state,
                                 lesson,
                                 pack,
                                 profile,
                                 track,
                                 state->selectedPart(),
                                 state->selectedSectionID(),
                                 state->attemptedStartBeat().value_or(0),
                                 state->attemptedSpeed(),
                                 state->assistanceReasons(),
                                 state->didSelectPracticeScope(),
                                 learningStore,
                                 std::move(registry)};
    // Without an ID from the caller, the engine's current attempt is used, so the attempt must
    // already have begun. Registering an ID again replaces its earlier context.
    lessonAttempts_.insert_or_assign(attemptID.value_or(audio_->currentAttemptID()), std::move(context));
}

void PracticeSessionController::setSuppliedMIDIRequest(std::optional<SuppliedMIDIRequest> request) {
    publish(suppliedMIDIRequest_, std::move(request), &PracticeSessionController::suppliedMIDIRequestChanged);
}

// Attempts are filed by attempt ID, so those of one lesson are found by scanning for its key; wait
// contexts are filed by the lesson key directly.
void PracticeSessionController::dropLessonContexts(const std::string& key) {
    std::erase_if(lessonAttempts_, [&](const auto& entry) { return entry.second.key == key; });
    lessonWaitContexts_.erase(key);
}

// The number rises before the signal, so a listener that reads it back sees the new value.
void PracticeSessionController::raiseImportResultRevision() {
    ++importResultRevision_;
    emit importResultRevisionChanged();
}

void PracticeSessionController::raiseLessonEvidenceRevision() {
    ++lessonEvidenceRevision_;
    emit lessonEvidenceRevisionChanged();
}

// ---------------------------------------------------------------------------------------------
// Imported-result retry queue

const std::map<std::string, PendingImportedPracticeSave>&
PracticeSessionController::pendingImportSaves() const {
    return retryQueue_->entries();
}

const std::optional<std::string>& PracticeSessionController::pendingImportQueueIssue() const {
    return retryQueue_->issue();
}

std::optional<ImportQueueIssue> PracticeSessionController::importQueueIssueKind() const {
    return retryQueue_->issueKind();
}

// The save enters the queue before any attempt to write it. If the library is not ready or is
// busy, the flush returns at once and the entry stays for a later one.
void PracticeSessionController::queuePendingImportSave(const std::string& resultID,
                                                       PendingImportedPracticeSave save) {
    retryQueue_->insert(resultID, std::move(save));
    flushPendingImportSaves();
}

void PracticeSessionController::persistPendingImportSaves() {
    retryQueue_->persist();
}

// Tries to move queued results into the library, but only while no operation holds it. Returning
// early loses nothing, because the entries stay queued.
void PracticeSessionController::flushPendingImportSaves() {
    if (!libraryReady_ || libraryOperation_)
        return;
    const ImportedMIDILibrary library((supportRoot_ / importedLibraryFolderName).lexically_normal(),
                                      [this] { return clock_.now(); });
    // The first callback tells listeners that results changed; the second remembers the IDs of
    // results that the queue reports as dropped.
    retryQueue_->flush(
        library, [this] { raiseImportResultRevision(); },
        [this](const std::string& resultID) { imported_->droppedImportResultIDs.insert(resultID); });
}

// Makes the same checks as the flush, but before clearing the file problem, so the problem stays
// on record when no retry can take place.
void PracticeSessionController::retryPendingImportSaves() {
    if (!libraryReady_ || libraryOperation_)
        return;
    retryQueue_->clearFileProblem();
    flushPendingImportSaves();
}

std::optional<PracticeSessionController::UnsavedImportResults>
PracticeSessionController::importResultsHeldOnlyInMemory() const {
    const std::size_t count = retryQueue_->heldOnlyInMemory();
    if (count == 0)
        return std::nullopt;
    // A count above zero always comes with a message: the queue's own issue if there is one,
    // otherwise the general write message.
    return UnsavedImportResults{count,
                                retryQueue_->issue().value_or(ImportedResultRetryQueue::queueWriteMessage)};
}

// Queued entries hold work back, and so does a queue problem without entries. A dropped result is
// the exception: with an empty queue it leaves nothing to wait for.
bool PracticeSessionController::importQueueHoldsBack() const {
    return !pendingImportSaves().empty() ||
           (retryQueue_->issueKind() && *retryQueue_->issueKind() != ImportQueueIssue::resultDropped);
}

// ---------------------------------------------------------------------------------------------
// Practice gate, library readiness and restore recovery

QCoro::Task<std::int64_t> PracticeSessionController::recoverLibrary(RecoveryOperation operation) {
    // A local share of the record. If resetLibraryState lets go of it during the run, this run
    // still finishes for those who joined it, while the next caller starts a new one.
    std::shared_ptr<Recovery> recovery = recovery_;
    if (!recovery) {
        // This caller runs the recovery; callers that arrive meanwhile wait for its outcome.
        recovery = std::make_shared<Recovery>();
        // Stored before the operation starts, so a caller that arrives while it is suspended joins
        // this run instead of starting a second.
        recovery_ = recovery;
        try {
            QCoro::Task<std::int64_t> running = operation();
            recovery->value = co_await running;
        } catch (...) {
            // Kept instead of thrown here, since leaving now would strand the waiting callers. The
            // co_await below must also stand outside the handler, where the language does not
            // allow one.
            recovery->error = std::current_exception();
        }
        // The operation may end on another thread. The flag, the waiters and the code they resume
        // are handled back on the GUI thread.
        co_await Tasks::toGuiThread();
        // Set before anyone is resumed, so a caller arriving during the resumptions passes
        // straight through instead of joining a list that has already been emptied.
        recovery->finished = true;
        // Taken out of the record first: a resumed coroutine runs at once, and its handle must not
        // be found there and resumed again.
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(recovery->waiters, {});
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    } else {
        co_await Recovery::Awaiter{recovery.get()};
    }
    // Reached by the caller that ran the operation and by those that waited. The finished record
    // stays in recovery_, so later callers get the same value or the same exception without a new
    // run until resetLibraryState.
    if (recovery->error)
        std::rethrow_exception(recovery->error);
    co_return recovery->value;
}

// Forgets the finished or running recovery, so the next recoverLibrary call runs its operation
// anew. Until markLibraryReady, saves and library operations are refused.
void PracticeSessionController::resetLibraryState() {
    recovery_.reset();
    publish(libraryReady_, false, &PracticeSessionController::libraryReadyChanged);
    publish(recoveryProblem_, std::nullopt, &PracticeSessionController::recoveryProblemChanged);
}

// The problem goes first, so listeners told that the library is ready do not still see an old one.
// The flush comes last because it does nothing until libraryReady_ is true.
void PracticeSessionController::markLibraryReady() {
    publish(recoveryProblem_, std::nullopt, &PracticeSessionController::recoveryProblemChanged);
    publish(libraryReady_, true, &PracticeSessionController::libraryReadyChanged);
    flushPendingImportSaves();
}

// Readiness is withdrawn before the message appears, so those who react to the problem already
// find the gate closed.
void PracticeSessionController::reportLibraryProblem(const std::string& message) {
    publish(libraryReady_, false, &PracticeSessionController::libraryReadyChanged);
    publish(recoveryProblem_, std::optional<std::string>(message),
            &PracticeSessionController::recoveryProblemChanged);
}

// Claims the library for one labelled operation, and refuses while any result, checkpoint or
// lesson work is still unsaved. The checkpoint scan stands last because it may read files, and the
// cheaper tests can settle the answer first. After true, the caller must call endLibraryOperation,
// or later operations and saves stay refused.
bool PracticeSessionController::beginLibraryOperation(const std::string& label) {
    if (!libraryReady_ || libraryOperation_ || evidenceSavesInFlight_ != 0 || importQueueHoldsBack() ||
        !checkpointRecoveryIssues_.empty() || lessonStatesHoldUnsavedWork(false) ||
        hasCheckpointWithUnsavedWork())
        return false;
    publish(libraryOperation_, std::optional<std::string>(label),
            &PracticeSessionController::libraryOperationChanged);
    return true;
}

void PracticeSessionController::endLibraryOperation() {
    publish(libraryOperation_, std::nullopt, &PracticeSessionController::libraryOperationChanged);
}

// The counterpart of beginLibraryOperation: a save is refused during an operation, and an
// operation is refused while the count is not 0. It is a count because saves may overlap; with two
// running, both must end first. Each true needs one endResultSave.
bool PracticeSessionController::beginResultSave() {
    if (!libraryReady_ || libraryOperation_)
        return false;
    publish(evidenceSavesInFlight_, evidenceSavesInFlight_ + 1,
            &PracticeSessionController::evidenceSavesInFlightChanged);
    return true;
}

void PracticeSessionController::endResultSave() {
    // Held at 0, because a surplus call would otherwise leave -1, which beginLibraryOperation
    // would take for a save in flight.
    publish(evidenceSavesInFlight_, std::max<std::int64_t>(0, evidenceSavesInFlight_ - 1),
            &PracticeSessionController::evidenceSavesInFlightChanged);
}

// A lesson holds unsaved work if evidence is pending or if its outcomes and their materialized
// count differ, such as 3 outcomes with 2 materialized. countSaving also counts a state that is in
// the middle of saving.
bool PracticeSessionController::lessonStatesHoldUnsavedWork(bool countSaving) const {
    return std::any_of(lessonStates_.begin(), lessonStates_.end(), [&](const auto& entry) {
        const InstalledLessonState& state = *entry.second;
        return (countSaving && state.isSaving()) || !state.pendingEvidence().empty() ||
               state.materializedOutcomeCount() != static_cast<std::int64_t>(state.stepOutcomes().size());
    });
}

bool PracticeSessionController::hasCheckpointWithUnsavedWork() const {
    // The lesson files keep each file's answer until the file changes, so the scan that runs
    // before every new run and library operation decodes only what changed.
    return lessons_->checkpointFiles(supportRoot_).hasCheckpointWithUnsavedWork();
}

// Deletes an imported piece and then forgets what is held about it. A refusal is thrown before
// anything changes; a failed deletion is passed on to the caller with the piece still remembered.
void PracticeSessionController::removeImportedPiece(const std::string& fileID) {
    if (audio_->isRunning() || audio_->isPreparing() || !libraryReady_ || libraryOperation_ ||
        importQueueHoldsBack())
        throw PracticeRefusal(removalRefusal);
    // Holds the gate during the deletion. Both ways out below must release it, or the library
    // would stay blocked.
    publish(libraryOperation_, std::optional<std::string>(removePieceLabel),
            &PracticeSessionController::libraryOperationChanged);
    try {
        ImportedMIDILibrary((supportRoot_ / importedLibraryFolderName).lexically_normal()).deleteFile(fileID);
    } catch (...) {
        endLibraryOperation();
        throw;
    }
    // Done only after the file is gone and before the gate opens, so no save or other operation
    // can start between the two.
    forgetImportedPiece(fileID);
    endLibraryOperation();
}

// ---------------------------------------------------------------------------------------------
// Programme task gates

bool PracticeSessionController::isProgrammeTaskUnlocked(const ProgrammeTaskDefinition& task,
                                                        const ProgrammeDefinition& programme,
                                                        const std::vector<LearningEvidence>& evidence,
                                                        const std::vector<ContentPack>& packs) const {
    // Tested before the registry is built, which spares that work when the answer is already no.
    // Packs that cannot form a registry leave the task locked.
    if (!libraryReady_ || libraryOperation_)
        return false;
    std::optional<CurriculumRegistry> registry;
    try {
        registry.emplace(packs);
    } catch (...) {
        return false;
    }
    return isProgrammeTaskUnlocked(task, programme, evidence, packs, &*registry);
}

bool PracticeSessionController::isProgrammeTaskUnlocked(const ProgrammeTaskDefinition& task,
                                                        const ProgrammeDefinition& programme,
                                                        const std::vector<LearningEvidence>& evidence,
                                                        const std::vector<ContentPack>& packs,
                                                        const CurriculumRegistry* registry,
                                                        const std::map<std::string, SkillProgressMap>* progress,
                                                        const ProgrammeEvidence* arranged) const {
    // This form serves callers that already hold a registry. progress and arranged are optional
    // results worked out earlier; they must come from the same evidence and packs, since they are
    // used in place of it without a check.
    if (!libraryReady_ || libraryOperation_ || registry == nullptr)
        return false;
    const auto pack = std::find_if(packs.begin(), packs.end(),
                                   [&](const ContentPack& p) { return p.manifest.id == task.packID; });
    if (pack == packs.end())
        return false;
    const auto lesson = std::find_if(pack->lessons.begin(), pack->lessons.end(),
                                     [&](const LessonDefinition& l) { return l.id == task.lessonID; });
    if (lesson == pack->lessons.end())
        return false;
    const Instant now = clock_.now();
    // Live-note tasks open through the lesson's outcome skills; tasks of other kinds open through
    // the programme's functions further down.
    if (task.kind == LearningEvidenceKind::liveNote) {
        // With no outcome skills there is nothing to be ready for, so the task is open.
        if (lesson->outcomeSkills.empty())
            return true;
        // Declared outside the branch that fills it, because skills may point to it until the end
        // of the check.
        SkillProgressMap computed;
        const SkillProgressMap* skills = nullptr;
        // A progress map without this pack is no refusal; the progress is then computed here.
        if (progress)
            if (const auto given = progress->find(task.packID); given != progress->end())
                skills = &given->second;
        if (!skills) {
            computed = registry->skillProgress(task.packID, evidence, now);
            skills = &computed;
        }
        // A skill without a progress entry counts as not ready.
        return std::all_of(lesson->outcomeSkills.begin(), lesson->outcomeSkills.end(),
                           [&](const std::string& skill) {
                               const auto found = skills->find(skill);
                               return found != skills->end() && found->second.isReady();
                           });
    }
    // Tells "all conditions met" from "no condition found": a task that no function names stays
    // locked, though the loop finds nothing against it.
    bool named = false;
    for (const A50FunctionCoverage& function : programme.functions) {
        if (function.independentTaskID != task.id)
            continue;
        named = true;
        // Each function that names this task must have evidence for its application, so one
        // without it locks the task. Both calls ask the same question; the first uses evidence
        // arranged beforehand.
        if (!(arranged ? ProgrammeFluency::hasStepEvidence(function.application, *arranged, packs, now)
                       : ProgrammeFluency::hasStepEvidence(function.application, evidence, packs, now)))
            return false;
    }
    return named;
}

// Starts a new run of the task's lesson and moves it to the task's step in perform mode. It serves
// live-note tasks that are unlocked and name a step; false means the step was not opened, though a
// new run may already have begun.
bool PracticeSessionController::openProgrammeTaskStep(const ProgrammeTaskDefinition& task,
                                                      const ProgrammeDefinition& programme,
                                                      const std::vector<LearningEvidence>& evidence,
                                                      const std::vector<ContentPack>& packs) {
    if (task.kind != LearningEvidenceKind::liveNote ||
        !isProgrammeTaskUnlocked(task, programme, evidence, packs) || !task.stepID)
        return false;
    // The pack and lesson found here are used without an end check, because the unlock test above
    // has already failed if either is absent. That test must stay ahead of these lookups.
    const auto pack = std::find_if(packs.begin(), packs.end(),
                                   [&](const ContentPack& p) { return p.manifest.id == task.packID; });
    const auto lesson = std::find_if(pack->lessons.begin(), pack->lessons.end(),
                                     [&](const LessonDefinition& l) { return l.id == task.lessonID; });
    const auto step = std::find_if(lesson->steps.begin(), lesson->steps.end(),
                                   [&](const StepDefinition& s) { return s.id == *task.stepID; });
    // The unlock test does not look at steps, so an unknown step ID has to be caught here, before
    // a new run replaces anything.
    if (step == lesson->steps.end())
        return false;
    // The pack version is part of the key, so the same lesson in another version has a separate
    // state.
    const std::string key = lessonKey(pack->manifest.id, lesson->id, pack->manifest.version);
    const std::shared_ptr<InstalledLessonState> state = lessonState(key, *lesson, pack->manifest.version);
    if (!state || !startNewLessonRun(key, state, *lesson, *pack, true))
        return false;
    // The fresh run is moved straight to the task's step; should that fail, it stays at its
    // first step.
    LessonRunCheckpoint checkpoint;
    checkpoint.stepID = step->id;
    // ID and index must name the same step: the third step of the lesson has index 2.
    checkpoint.stepIndex = step - lesson->steps.begin();
    checkpoint.state = LessonRunState::ready;
    std::optional<LessonRun> run = LessonRun::restore(*lesson, checkpoint);
    // Restored as ready, the run still has to be started. The state receives it only when both
    // steps succeed.
    if (!run || !run->start())
        return false;
    state->setRun(run);
    // Clears any separately chosen presentation step before the run's current step is presented.
    state->setPresentationStepID(std::nullopt);
    state->presentStep(run->currentStep(), AssessmentMode::perform);
    return focusLesson(key);
}

// Stores a finished programme report after checking it against its task. The records are taken by
// value because the coroutine may outlast the caller's own copies; the store is a reference and
// must live until the task ends.
QCoro::Task<void> PracticeSessionController::saveProgrammeReport(LearningEvidence report,
                                                                 ProgrammeTaskDefinition task,
                                                                 ProgrammeDefinition programme,
                                                                 std::vector<LearningEvidence> evidence,
                                                                 std::vector<ContentPack> packs,
                                                                 LocalLearningStore& learningStore) {
    const auto pack = std::find_if(packs.begin(), packs.end(),
                                   [&](const ContentPack& p) { return p.manifest.id == task.packID; });
    // The report must match its task in kind, pack, lesson and IDs, and be a completed perform
    // pass with both hands, no section and no future time. Its pack version may be any that the
    // manifest lists for progress. beginResultSave stands last so that a report refused by an
    // earlier test does not raise the save count; pack is compared with the end before it is read.
    const bool admitted =
        isProgrammeTaskUnlocked(task, programme, evidence, packs) &&
        task.kind != LearningEvidenceKind::liveNote && report.programmeTaskID == task.id &&
        report.source == LearningEvidenceSource::programmeOperation && report.stepID == task.id &&
        report.effectiveKind() == task.kind && report.packID == task.packID && report.skillID == task.id &&
        report.lessonID == task.lessonID && report.mode == AssessmentMode::perform &&
        report.completed == true && report.passID.has_value() && report.partID == "both" &&
        !report.sectionID.has_value() && report.recordedAt <= clock_.now() && pack != packs.end() &&
        pack->manifest.progressVersions().contains(report.packVersion) &&
        report.sourcePackID == task.packID && report.sourcePackVersion == report.packVersion &&
        ProgrammeFluency::isLocalDayConsistent(report) && beginResultSave();
    if (!admitted)
        throw ProgrammeActionError::unavailable(programmeReportRefusal);

    // This object may be deleted while the store works, so it is checked before the count is
    // lowered.
    QPointer<PracticeSessionController> self(this);
    std::exception_ptr failure;
    try {
        auto recorded = Tasks::result(learningStore.recordOne(std::move(report)));
        co_await std::move(recorded);
    } catch (...) {
        // The failure is held back so that the save count is lowered on this path too; the caller
        // gets it right after.
        failure = std::current_exception();
    }
    // Held across the store's hop, so that no backup, restore or retirement starts meanwhile.
    if (self)
        endResultSave();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tonemoor
