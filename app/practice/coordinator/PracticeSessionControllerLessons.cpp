// Lessons in the coordinator: keys, focus and switching, checkpoints on disk, and the
// actions on a lesson's run.

#include "app/practice/coordinator/LessonSessionsState.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/practice/lesson/LessonKey.h"
#include "core/base/PlatformWords.h"
#include "core/engine/lesson/LessonFlowResolver.h"
#include "core/model/ContentClassification.h"
#include "core/records/InstalledLessonCheckpoint.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace tonemoor {

using PSC = PracticeSessionController;
namespace fs = std::filesystem;

// Decodes just enough of a checkpoint for checkpointStatus to judge it from disk, without building
// a whole lesson state. The step outcomes and the pending evidence are reduced to one flag. The
// required members have no fallback, so a document lacking one fails to decode, and
// checkpointStatus then reports it as needing recovery.
template <> struct JsonCodec<PSC::Projection> {
    static PSC::Projection read(const JsonValue& v) {
        PSC::Projection projection{v.required<std::string>("key"), v.required<std::string>("packVersion"),
                                   v.required<LessonRunCheckpoint>("run")};
        // Counted, not decoded: whether the run's results are all saved.
        const JsonValue outcomes = v.requiredMember("outcomes");
        const JsonValue pending = v.requiredMember("pendingEvidence");
        // Both members must be arrays before their sizes can stand for numbers of outcomes and of
        // evidence.
        outcomes.expectArray();
        pending.expectArray();
        // Unsaved work is either evidence waiting for the store or an outcome not yet turned into
        // evidence. With 3 outcomes, a materialised count of 2 and no pending evidence, 2 < 3
        // marks the run as unsaved; with a count of 3 it is settled.
        projection.holdsUnsavedWork =
            pending.size() > 0 ||
            v.required<std::int64_t>("materializedOutcomeCount") < static_cast<std::int64_t>(outcomes.size());
        return projection;
    }
};

namespace {

constexpr const char* disconnectedText = "The A50 disconnected. Reconnect it, then restart this step.";
constexpr const char* unsavedEarlierResult = "Save or retry the earlier result before playing again.";
constexpr const char* checkpointUnreadable = "This lesson's checkpoint cannot be read. It remains on disk "
                                             "for recovery; library replacement is blocked.";
constexpr const char* checkpointArchived =
    "The unreadable run was archived. You can start this lesson again; its original file is preserved.";
// Followed by what still holds the lesson back.
constexpr const char* checkpointArchivedStillHeld =
    "The unreadable run was archived; its original file is preserved.";

std::string undecodableMessage() {
    return "This lesson's checkpoint cannot be decoded. It is preserved for recovery; show it in " +
           std::string(PlatformWords::fileManager) + " before changing content.";
}

std::string otherVersionMessage(const std::string& version) {
    return "This saved run belongs to pack version " + version +
           ". Reactivate that version in Content library to recover it. The checkpoint is preserved.";
}

// A full lesson key is the base key followed by this suffix. Code that looks for a checkpoint
// under the older, unversioned name gets that name by cutting the suffix off the end of the key.
std::string versionSuffix(const std::string& version) {
    return "@" + version;
}

// The gate for actions that would change or replace a run. A result passes through three stages:
// outcome recorded, evidence pending, evidence handed to the store. A lesson is settled when none
// of its results is in between, so 4 outcomes need a materialised count of 4 and an empty pending
// list.
bool isSettled(const InstalledLessonState& state) {
    return !state.isSaving() && state.pendingEvidence().empty() &&
           state.materializedOutcomeCount() == static_cast<std::int64_t>(state.stepOutcomes().size());
}

// Every step behind the learner but the closing result, whose press only ends the run.
bool onClosingResult(const LessonRun& run) {
    return !run.isCompleted() && LessonFlowResolver::resolve(run).terminalResult;
}

// A run is finished once its lesson is complete and its results are saved: a run left on its
// closing result counts as ended wherever runs are told apart.
bool hasFinishedRun(const InstalledLessonState& state) {
    // Without a run there is nothing finished, and hasUnfinishedRun is false as well, so a lesson
    // that was not started answers no to both questions.
    if (!state.run())
        return false;
    // A run on its closing result still counts as unfinished while a result is unsaved or its
    // checkpoint is blocked. Otherwise focusLesson would let the learner leave it without asking.
    return state.run()->isCompleted() ||
           (onClosingResult(*state.run()) && isSettled(state) && !state.recoveryBlocked());
}

bool hasUnfinishedRun(const InstalledLessonState& state) {
    return state.run() && !hasFinishedRun(state);
}

// Any decoding error, including a document over the byte limit, becomes an empty result. Callers
// tell this apart from a file that could not be read at all by the separate readable flag in
// ReadProjection.
std::optional<PSC::Projection> decodeProjection(const std::string& bytes) {
    try {
        return decodeJson<PSC::Projection>(bytes, {.byteLimit = InstalledLessonCheckpoint::byteLimit});
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Finds the assessment mode that presentStep is given for a step. It is empty when there is no
// step, when the step names no profile, and when the pack has no profile with that id.
std::optional<AssessmentMode> profileMode(const ContentPack& pack, const StepDefinition* step) {
    if (!step || !step->assessmentProfileID)
        return std::nullopt;
    for (const auto& profile : pack.assessmentProfiles)
        if (profile.id == *step->assessmentProfileID)
            return profile.mode;
    return std::nullopt;
}

// Sets a run event's result back into the state; a refused event leaves the run as it was.
template <class Event> bool applyRunEvent(InstalledLessonState& state, Event event) {
    // The event works on a copy, so even one that alters the run before refusing leaves no trace.
    // The caller must have checked that a run exists, because the optional is dereferenced
    // unchecked.
    LessonRun run = *state.run();
    if (!event(run))
        return false;
    state.setRun(std::move(run));
    return true;
}

// What restarting or reopening a step leaves of the step's earlier attempt.
void clearStepActivity(InstalledLessonState& state) {
    // Recorded outcomes, pending evidence and the run id are left alone here, so results earned
    // before the restart still count. The selected part, section and speed are not reset either;
    // reopenLessonStep does that itself.
    state.setOptionalPracticeTrackID(std::nullopt);
    state.setVisibleResult(std::nullopt);
    state.setLastAssessment(std::nullopt);
    state.setWaitSession(std::nullopt);
    state.setExamplePlayedStepID(std::nullopt);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys, focus and switching

std::string PSC::lessonKey(const std::string& packID, const std::string& lessonID,
                           const std::string& packVersion) {
    return LessonKey::make(packID, lessonID, packVersion);
}

bool PSC::isRunFinished(const InstalledLessonState& state) {
    return hasFinishedRun(state);
}

// Hands the audio and the active key from one session to another. The run being left is paused
// rather than ended, so it can be taken up again. The last argument names the side that loses its
// focus; giving focus to the new session is left to the caller.
void PSC::activateSession(const std::string& key, FocusToClear focusToClear) {
    // Activating the session that is already active must not stop its audio or pause its run. This
    // return also skips the focus change below, which is why focusLesson and focusImport set both
    // focus keys themselves afterwards.
    if (activeKey_ == key)
        return;
    audio_->stop(false);
    if (activeKey_) {
        if (const auto previous = lessonStates_.find(*activeKey_); previous != lessonStates_.end()) {
            InstalledLessonState& state = *previous->second;
            state.setOptionalPracticeTrackID(std::nullopt);
            if (state.run()) {
                // The run is changed as a copy and set back, so the pause goes through the state's
                // own setter and is not a silent edit of the stored run.
                LessonRun run = *state.run();
                run.pause();
                state.setRun(std::move(run));
            }
        }
    }
    setActiveKey(key);
    if (focusToClear == FocusToClear::imported)
        setFocusedImportKey(std::nullopt);
    else
        setFocusedLessonKey(std::nullopt);
}

// Returns false when the lesson did not get the focus. Curated practice and a repertoire rehearsal
// refuse it outright, while another lesson's unfinished run turns the request into a question for
// the learner.
bool PSC::focusLesson(const std::string& key) {
    if (curatedPracticeRequest_ || repertoireRehearsal_)
        return false;
    if (activeKey_ && *activeKey_ != key) {
        if (const auto active = lessonStates_.find(*activeKey_);
            active != lessonStates_.end() && hasUnfinishedRun(*active->second)) {
            // With lesson A unfinished and B requested, B is kept as pending and A stays active.
            // The question is then settled by switchToPendingLesson, which gives A up, or by
            // returnToActiveLesson or keepActiveLesson, which drop B.
            setPendingLessonFocusKey(key);
            return false;
        }
    }
    activateSession(key, FocusToClear::imported);
    setFocusedLessonKey(key);
    setFocusedImportKey(std::nullopt);
    setPendingLessonFocusKey(std::nullopt);
    return true;
}

bool PSC::openLesson(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                     const LessonDefinition& lesson, const ContentPack& pack) {
    // An unfinished run is continued and not replaced, so opening a lesson does not throw away its
    // progress. A lesson without a run, or with a finished one, goes on to a fresh start.
    if (hasUnfinishedRun(*state))
        return focusLesson(key);
    if (startNewLessonRun(key, state, lesson, pack, true))
        return true;
    // A refused start still opens the lesson, as Learn does: its screen names the cause and the
    // way out, where staying put would leave the press unanswered.
    focusLesson(key);
    return false;
}

// Unlike focusLesson this does not ask about an unfinished lesson: activateSession pauses that
// run, and it keeps its place until the learner comes back.
void PSC::focusImport(const std::string& key) {
    activateSession(key, FocusToClear::lesson);
    setFocusedImportKey(key);
    setFocusedLessonKey(std::nullopt);
}

// A lesson may be given up once no save is running and no evidence is pending, because
// switchToPendingLesson drops its run. An active key that has no lesson state holds nothing back.
bool PSC::canLeaveActiveLesson() const {
    if (!activeKey_)
        return true;
    const auto active = lessonStates_.find(*activeKey_);
    if (active == lessonStates_.end())
        return true;
    return !active->second->isSaving() && active->second->pendingEvidence().empty();
}

std::optional<std::string> PSC::switchToPendingLesson() {
    if (!canLeaveActiveLesson() || !pendingLessonFocusKey_)
        return std::nullopt;
    // Copied first, because the pending key is cleared before the session it names is activated.
    const std::string pending = *pendingLessonFocusKey_;
    // The run is dropped before activateSession is called. That function would otherwise find it,
    // pause it and set it back, and the lesson given up would keep its place.
    if (activeKey_)
        if (const auto active = lessonStates_.find(*activeKey_); active != lessonStates_.end())
            active->second->setRun(std::nullopt); // gives up its place: the checkpoint goes
    setPendingLessonFocusKey(std::nullopt);
    activateSession(pending, FocusToClear::imported);
    setFocusedLessonKey(pending);
    return pending;
}

void PSC::returnToActiveLesson() {
    setPendingLessonFocusKey(std::nullopt);
    if (!activeKey_)
        return;
    // Focus goes back only to a lesson that still has a run. The session was never switched while
    // the request was pending, so neither the audio nor the run has to be restored here.
    if (const auto active = lessonStates_.find(*activeKey_);
        active != lessonStates_.end() && active->second->run()) {
        setFocusedLessonKey(activeKey_);
        setFocusedImportKey(std::nullopt);
    }
}

void PSC::keepActiveLesson() {
    setPendingLessonFocusKey(std::nullopt);
}

// Goes through every loaded lesson, not just the active one, since a paused run in the background
// may be waiting for the same instrument. Clearing the wait session makes handleLessonWaitEvent
// ignore keys until the step is set up again.
void PSC::interruptLessonForDisconnect() {
    audio_->stop(false);
    for (const auto& [key, state] : lessonStates_) {
        state->setOptionalPracticeTrackID(std::nullopt);
        state->setWaitSession(std::nullopt);
        state->setWaitFeedback(disconnectedText);
        if (state->run()) {
            LessonRun run = *state->run();
            run.interrupt(disconnectedText);
            state->setRun(std::move(run));
        }
    }
}

// Ends practice when another version of the active lesson's pack takes over. The colon keeps pack
// "scales" from matching a key that begins with "scales2:". A key that already ends in the
// activated version is left running: with "@2.0" activated, a lesson ending in "@1.0" is stopped.
void PSC::packVersionActivated(const std::string& packID, const std::string& version) {
    if (!activeKey_ || !activeKey_->starts_with(packID + ":") ||
        activeKey_->ends_with(versionSuffix(version)))
        return;
    stopPractice();
    setActiveKey(std::nullopt);
    setPendingLessonFocusKey(std::nullopt);
}

void PSC::forgetEngineeringLessons() {
    const auto& engineering = ContentClassification::engineeringPackIDs();
    const auto isEngineering = [&](const std::string& key) {
        return engineering.contains(std::string(LessonKey::packID(key)));
    };
    for (auto entry = lessonStates_.begin(); entry != lessonStates_.end();) {
        if (!isEngineering(entry->first)) {
            ++entry;
            continue;
        }
        // The callback is taken out first, so a state that someone else still holds cannot write
        // its checkpoint after the controller has let it go. The files on disk are not touched by
        // this function.
        entry->second->takeCheckpointChanged();
        lessons_->checkpointLocations.erase(entry->first);
        lessons_->awaitingRestore.erase(entry->first);
        lessonWaitContexts_.erase(entry->first);
        // Erased last, because the lines above still read the key through this entry; the returned
        // iterator carries the loop on.
        entry = lessonStates_.erase(entry);
    }
    if (activeKey_ && isEngineering(*activeKey_)) {
        setActiveKey(std::nullopt);
        setFocusedLessonKey(std::nullopt);
    }
    raiseLessonEvidenceRevision();
    raiseImportResultRevision();
}

// ---------------------------------------------------------------------------------------------
// Checkpoints on disk

fs::path PSC::checkpointURL(const std::string& key) const {
    return supportRoot_ / LessonCheckpointFiles::folderName / LessonCheckpointFiles::fileName(key);
}

std::shared_ptr<InstalledLessonState> PSC::lessonState(const std::string& key,
                                                       const std::optional<LessonDefinition>& lesson,
                                                       const std::string& packVersion) {
    const std::string suffix = versionSuffix(packVersion);
    const bool hasVersion = key.ends_with(suffix);
    const std::string fullKey = hasVersion ? key : key + suffix;
    const std::string baseKey = hasVersion ? key.substr(0, key.size() - suffix.size()) : key;

    if (const auto known = lessonStates_.find(fullKey); known != lessonStates_.end()) {
        // A state made earlier without a lesson definition could not be filled from its file. The
        // first call that brings the definition finishes the restore; later calls find no entry
        // and return the state as it is.
        const auto awaited = lessons_->awaitingRestore.find(fullKey);
        if (awaited != lessons_->awaitingRestore.end() && lesson) {
            // Copied before the erase, which would invalidate the entry it is read from.
            const auto restore = awaited->second;
            lessons_->awaitingRestore.erase(awaited);
            restoreLessonState(fullKey, *known->second, restore.restoreKey, restore.packVersion, restore.file,
                               *lesson);
        }
        return known->second;
    }

    // A queued write or removal may concern the very files looked for below, so the disk has to
    // catch up before anything is decided from it.
    settleCheckpointWrites();
    auto state = std::make_shared<InstalledLessonState>();
    const fs::path normalFile = checkpointURL(fullKey);
    fs::path file = normalFile;
    std::string restoreKey = fullKey;
    // The unversioned file is considered when the versioned one does not exist, and adopted when
    // its own recorded version matches. Its key and path are then kept for later writes as well,
    // so the run stays in one file and is not split over two names.
    if (!LessonCheckpointFiles::exists(normalFile)) {
        const fs::path legacyFile = checkpointURL(baseKey);
        const auto legacy = LessonCheckpointFiles::read(legacyFile);
        if (legacy.outcome == LessonCheckpointFiles::ReadOutcome::read &&
            InstalledLessonState::checkpointPackVersion(legacy.bytes) == packVersion) {
            file = legacyFile;
            restoreKey = baseKey;
        }
    }
    // Recorded before the restore, because a problem found there can lead to
    // findDamagedCheckpoint, which looks up here which file this lesson claims.
    lessons_->checkpointLocations.insert_or_assign(fullKey, file);

    if (LessonCheckpointFiles::exists(file)) {
        // A run can be checked only against its lesson definition. Without one the restore is put
        // off, and while the key is listed as awaiting, writeCheckpoint does nothing, so the empty
        // state cannot replace the run on disk.
        if (lesson)
            restoreLessonState(fullKey, *state, restoreKey, packVersion, file, *lesson);
        else
            lessons_->awaitingRestore.insert_or_assign(
                fullKey, LessonSessionsState::AwaitedRestore{restoreKey, packVersion, file});
    }

    // The callback is stored inside the state, so holding the state strongly there would be a
    // cycle that keeps it alive for good. The controller is held by a guarded pointer for the case
    // that the state outlives it.
    const std::weak_ptr<InstalledLessonState> weak = state;
    state->setCheckpointChanged(
        [controller = QPointer<PSC>(this), weak, fullKey, restoreKey, packVersion, file] {
            if (controller)
                controller->writeCheckpoint(weak, fullKey, restoreKey, packVersion, file);
        });
    lessonStates_.emplace(fullKey, state);
    return state;
}

void PSC::restoreLessonState(const std::string& key, InstalledLessonState& state,
                             const std::string& restoreKey, const std::string& packVersion,
                             const fs::path& file, const LessonDefinition& lesson) {
    // The state's own callback must not write while it is filled from the file.
    const auto callback = state.takeCheckpointChanged();
    settleCheckpointWrites();
    std::optional<std::string> problem;
    // A missing file is not a problem and leaves the state as it was. An unreadable file and a
    // document that the state refuses each give a message, and the second is worded by whether a
    // pack version can still be read from it.
    const auto contents = LessonCheckpointFiles::read(file);
    if (contents.outcome == LessonCheckpointFiles::ReadOutcome::unreadable) {
        problem = checkpointUnreadable;
    } else if (contents.outcome == LessonCheckpointFiles::ReadOutcome::read &&
               !state.restore(contents.bytes, restoreKey, packVersion, lesson)) {
        const auto version = InstalledLessonState::checkpointPackVersion(contents.bytes);
        problem = version ? otherVersionMessage(*version) : undecodableMessage();
    }
    state.setCheckpointChanged(callback);
    if (!problem)
        return;
    state.setSaveStatus(*problem);
    state.setRecoveryBlocked(true);
    // While the key is listed here, writeCheckpoint returns early, so the damaged file is not
    // replaced. The entry stays until archiveCheckpoint moves the file aside and removes it.
    checkpointRecoveryIssues_.insert_or_assign(key, *problem);
    emit checkpointRecoveryIssuesChanged();
    // The file is this lesson's now, not a stray one.
    if (damagedCheckpoint_ == file)
        findDamagedCheckpoint();
}

// Puts the state's present document in the write queue. It does nothing when the state is gone,
// when the checkpoint is blocked for recovery, or when the file has still to be restored, since a
// write would then replace a run that was not taken in.
void PSC::writeCheckpoint(const std::weak_ptr<InstalledLessonState>& weakState, const std::string& key,
                          const std::string& restoreKey, const std::string& packVersion,
                          const fs::path& file) {
    const auto state = weakState.lock();
    if (!state || checkpointRecoveryIssues_.contains(key) || lessons_->awaitingRestore.contains(key))
        return;
    LessonCheckpointFiles& files = lessons_->checkpointFiles(supportRoot_);
    // This write carries the change that was being held back for the next one, so the key no
    // longer needs the extra write of writeCheckpointsSavedSinceWritten.
    lessons_->savedSinceWritten.erase(key);
    std::optional<std::string> data;
    try {
        data = state->checkpointData(restoreKey, packVersion);
    } catch (const Error&) {
        // A document that cannot be encoded never replaces the last good one; it is no cause
        // the learner could act on.
        lessons_->unwrittenPlaces.insert_or_assign(key, LessonSaveProblems::Failure{});
        state->setSaveStatus(saveProblem(key, *state));
        return;
    }
    // No document means the state has nothing to keep, as after its run was given up. The file is
    // removed through the same worker as the writes, and an earlier failure to write it no longer
    // matters.
    if (!data) {
        lessons_->unwrittenPlaces.erase(key);
        files.removeLater(file);
        return;
    }
    // The document is taken here, as the state is now; the disk is left to the files' worker,
    // and a write it could not make is told to the learner as a synchronous one was, until a
    // later one puts the place on disk.
    files.writeLater(file, std::move(*data), state->holdsUnsavedResults(),
                     [controller = QPointer<PSC>(this), weakState, key](std::exception_ptr failure) {
                         // The answer can come after the lesson was forgotten or the controller
                         // destroyed, so both are checked before the outcome is recorded.
                         const auto written = weakState.lock();
                         if (controller && written)
                             controller->checkpointWritten(key, *written, failure);
                     });
}

void PSC::checkpointWritten(const std::string& key, InstalledLessonState& state, std::exception_ptr failure) {
    // Taken before the failure records change, so it is the text the lesson would be showing if a
    // failure spoke last. If the status equals it and the write now succeeds, it is replaced or
    // cleared; a status such as the one shown while saving is left alone.
    const auto before = saveProblem(key, state);
    if (failure)
        lessons_->unwrittenPlaces.insert_or_assign(key, LessonSaveProblems::failure(failure, supportRoot_));
    else
        lessons_->unwrittenPlaces.erase(key);
    const auto after = saveProblem(key, state);
    // A failure is told over whatever the lesson said; a success takes back only what the
    // failures had said.
    if (failure || (before != after && state.saveStatus() == before))
        state.setSaveStatus(after);
}

// Finds the key by the state's address, not by its contents. A state that the controller no longer
// holds has no key, and callers must deal with the empty result.
std::optional<std::string> PSC::keyOf(const InstalledLessonState& state) const {
    const auto found = std::find_if(lessonStates_.begin(), lessonStates_.end(),
                                    [&](const auto& entry) { return entry.second.get() == &state; });
    if (found == lessonStates_.end())
        return std::nullopt;
    return found->first;
}

// Words what is wrong with saving this lesson, or nothing. A failed result save comes first and
// takes the unwritten checkpoint along as a second cause; the checkpoint is named alone when no
// result is at stake.
std::optional<std::string> PSC::saveProblem(const std::string& key, const InstalledLessonState& state) const {
    const auto place = lessons_->unwrittenPlaces.find(key);
    const LessonSaveProblems::Failure* unwritten =
        place == lessons_->unwrittenPlaces.end() ? nullptr : &place->second;
    // A failed save is over once the result is saved or a new save is under way.
    const auto result = lessons_->failedResultSaves.find(key);
    if (result != lessons_->failedResultSaves.end() && !state.isSaving() && state.holdsUnsavedResults())
        return LessonSaveProblems::resultStatus(result->second, unwritten);
    if (unwritten)
        return LessonSaveProblems::placeStatus(*unwritten);
    return std::nullopt;
}

// Finds a result that quitting would lose: not saved in the store and not on disk in its
// checkpoint either. Either one alone is enough to keep it. The wait comes first, because a write
// still under way has not yet reported whether it failed.
std::optional<std::string> PSC::resultHeldOnlyInMemory() {
    if (lessons_->files)
        lessons_->files->waitForAnswers();
    for (const auto& [key, state] : lessonStates_)
        if (state->holdsUnsavedResults() && lessons_->unwrittenPlaces.contains(key))
            return saveProblem(key, *state);
    return std::nullopt;
}

// Runs the given function after the checkpoint writes queued so far. The posted call has this
// controller as its context, so Qt drops it if the controller is destroyed before it is delivered.
void PSC::afterCheckpointWrites(std::function<void()> then) {
    // Posted first, so that every batch open on the way here has closed and queued its write.
    QMetaObject::invokeMethod(
        this, [this, then = std::move(then)] { lessons_->checkpointFiles(supportRoot_).whenWritten(then); },
        Qt::QueuedConnection);
}

bool PSC::writeCheckpointsSavedSinceWritten() {
    // The set is emptied before the loop, because each callback leads to writeCheckpoint, which
    // erases its key from the same set. Walking the live set would erase the element under the
    // iterator.
    const std::set<std::string> unwritten = std::exchange(lessons_->savedSinceWritten, {});
    for (const std::string& key : unwritten)
        if (const auto state = lessonStates_.find(key); state != lessonStates_.end())
            if (const auto& write = state->second->checkpointChanged())
                write();
    // True when there were keys to handle, which tells savePendingLessonResults that it has writes
    // to wait for.
    return !unwritten.empty();
}

void PSC::settleCheckpointWrites() const {
    lessons_->checkpointFiles(supportRoot_).waitForWrites();
}

// Tells where a lesson stands, from its loaded state when there is one and otherwise from its
// file, without restoring it. Both ways use the same rule for a run on its closing result, so the
// answer does not change when the lesson is loaded.
PSC::CheckpointStatus PSC::checkpointStatus(const std::string& key,
                                            const std::optional<LessonDefinition>& lesson,
                                            const std::optional<std::string>& packVersion) const {
    settleCheckpointWrites();
    fs::path file = checkpointURL(key);
    // The older file name is tried when the versioned file is missing, and accepted only if the
    // document itself names the requested version. This mirrors the choice made in lessonState.
    if (!LessonCheckpointFiles::exists(file) && packVersion && key.ends_with(versionSuffix(*packVersion))) {
        const std::string legacyKey = key.substr(0, key.size() - versionSuffix(*packVersion).size());
        const fs::path legacyFile = checkpointURL(legacyKey);
        const ReadProjection legacy = readProjection(legacyFile);
        if (legacy.readable && legacy.projection && legacy.projection->packVersion == *packVersion)
            file = legacyFile;
    }
    const auto modifiedAt = LessonCheckpointFiles::modificationDate(file);

    // A loaded state is newer than its file and decides alone. One still awaiting its restore is
    // empty although a run may be on disk, so for that one the file is read.
    if (const auto loaded = lessonStates_.find(key);
        loaded != lessonStates_.end() && !lessons_->awaitingRestore.contains(key)) {
        const InstalledLessonState& state = *loaded->second;
        const bool hasRun = state.run().has_value();
        const bool completed = hasFinishedRun(state);
        const bool inProgress = hasRun && !completed && !state.recoveryBlocked();
        return {inProgress,
                completed,
                state.recoveryBlocked(),
                modifiedAt,
                inProgress && onClosingResult(*state.run()),
                hasRun ? state.run()->stepIndex() : 0,
                state.holdsUnsavedResults()};
    }

    const ReadProjection read = readProjection(file);
    if (read.missing)
        return {};
    // Used for a file that exists but cannot be taken as this lesson's run: unreadable,
    // undecodable, under another key, of another version, or refused by the lesson definition.
    const CheckpointStatus needsRecovery{false, false, true, modifiedAt, false, 0};
    if (!read.readable)
        return needsRecovery;
    const auto& projection = read.projection;
    // Only the lesson's own checkpoint is its run: one named after another key is not, and the
    // start-up save passes over it.
    if (!projection || !LessonCheckpointFiles::isOwnCheckpoint(file, projection->key) ||
        (packVersion && projection->packVersion != *packVersion))
        return needsRecovery;
    std::optional<LessonRun> run;
    if (lesson) {
        // Restoring the run checks it against the lesson and lets the closing result be
        // recognised. Without a definition neither is possible, and the run counts as completed
        // only if its recorded state says so.
        run = LessonRun::restore(*lesson, projection->run);
        if (!run)
            return needsRecovery;
    }
    // As for a loaded run: one left on its closing result is finished once its results are saved.
    const bool completed = projection->run.state == LessonRunState::completed ||
                           (run && onClosingResult(*run) && !projection->holdsUnsavedWork);
    return {!completed,
            completed,
            false,
            modifiedAt,
            !completed && run && onClosingResult(*run),
            projection->run.stepIndex,
            projection->holdsUnsavedWork};
}

// Reads a checkpoint's projection through a cache keyed by path, in which an entry holds as long
// as the file's identity is unchanged. Queued writes are settled first, so the identity belongs to
// the latest document.
PSC::ReadProjection PSC::readProjection(const fs::path& file) const {
    settleCheckpointWrites();
    // Taken before the file is read. If the file is replaced in between, the new contents are
    // stored under the old identity, the next call sees a mismatch, and the file is read again.
    const auto identity = Files::identify(file);
    if (!identity) {
        // Nothing is cached for a file that cannot be identified. The result still tells a missing
        // file, which is no run at all, from one that is there but out of reach, which needs
        // recovery.
        readProjections_.erase(file);
        const auto contents = LessonCheckpointFiles::read(file); // as the file layer sees it now
        return {contents.outcome == LessonCheckpointFiles::ReadOutcome::missing, false, std::nullopt};
    }
    if (const auto known = readProjections_.find(file);
        known != readProjections_.end() && known->second.first == *identity)
        return known->second.second;
    const ReadProjection read = readAndDecode(file);
    // Every writer replaces a checkpoint by renaming a new file over it, so a changed file
    // always has a new identity.
    if (identity->kind == FileKind::file)
        readProjections_.insert_or_assign(file, std::pair{*identity, read});
    return read;
}

// Keeps three cases apart: missing, present but unreadable, and readable. A readable file with an
// empty projection is one whose contents could not be decoded.
PSC::ReadProjection PSC::readAndDecode(const fs::path& file) {
    const auto contents = LessonCheckpointFiles::read(file);
    ReadProjection read{contents.outcome == LessonCheckpointFiles::ReadOutcome::missing,
                        contents.outcome == LessonCheckpointFiles::ReadOutcome::read, std::nullopt};
    if (read.readable)
        read.projection = decodeProjection(contents.bytes);
    return read;
}

// Carries the results of readCheckpointsAhead to keepCheckpointsReadAhead. The identity beside
// each result lets readProjection reject one whose file has been replaced since.
class PSC::CheckpointsReadAhead {
public:
    std::map<fs::path, std::pair<FileIdentity, ReadProjection>> files;
};

// Reads the checkpoint folder into a separate object and touches none of the controller's own
// maps; keepCheckpointsReadAhead merges the result later. A folder that is missing or cannot be
// listed ends the loop through the error code, without an exception.
std::shared_ptr<const PSC::CheckpointsReadAhead> PSC::readCheckpointsAhead(const fs::path& supportRoot) {
    auto readAhead = std::make_shared<CheckpointsReadAhead>();
    std::error_code error;
    const fs::directory_iterator end;
    for (fs::directory_iterator entry(supportRoot / LessonCheckpointFiles::folderName, error);
         !error && entry != end; entry.increment(error)) {
        const fs::path& file = entry->path();
        if (file.filename().string().starts_with("."))
            continue; // the scan's own index, a file being written
        // The identity is taken before the read: a file replaced in between is read again.
        const auto identity = Files::identify(file);
        if (identity && identity->kind == FileKind::file)
            readAhead->files.insert_or_assign(file, std::pair{*identity, readAndDecode(file)});
    }
    return readAhead;
}

void PSC::keepCheckpointsReadAhead(const CheckpointsReadAhead& readAhead) {
    // An entry that readProjection has made in the meantime is kept, since it is at least as
    // recent. A read-ahead entry that has gone stale is caught by its identity when it is looked
    // up.
    for (const auto& [file, read] : readAhead.files)
        readProjections_.try_emplace(file, read);
}

// Looks for a run of the same lesson left behind in another installed version of its pack, and
// returns its key and version. Finished runs do not count: a run must be in progress or need
// recovery.
std::optional<std::pair<std::string, std::string>>
PSC::checkpointInOtherVersion(const ContentPackLibrary& library, const std::string& packID,
                              const std::string& lessonID, const std::string& currentVersion) const {
    std::vector<std::string> versions;
    try {
        versions = library.installedVersions(packID);
    } catch (const Error&) {
        return std::nullopt;
    }
    std::sort(versions.begin(), versions.end());
    for (auto version = versions.rbegin(); version != versions.rend(); ++version) {
        if (*version == currentVersion)
            continue;
        std::optional<LessonDefinition> lesson;
        try {
            const InstalledContentPack installed = library.load(packID, *version);
            for (const auto& candidate : installed.pack.lessons)
                if (candidate.id == lessonID) {
                    lesson = candidate;
                    break;
                }
        } catch (const Error&) {
            // A version that cannot be loaded is passed over, so one broken pack does not hide a
            // run kept in another. A version without this lesson is passed over in the same way.
            continue;
        }
        if (!lesson)
            continue;
        const std::string key = lessonKey(packID, lessonID, *version);
        const CheckpointStatus status = checkpointStatus(key, lesson, *version);
        if (status.inProgress || status.needsRecovery)
            return std::pair{key, *version};
    }
    return std::nullopt;
}

// Looks again for a damaged checkpoint that no lesson has claimed, remembers it and returns it.
// Files of lessons with their own recovery issue are left out of the search, because those lessons
// already show the problem themselves.
const std::optional<fs::path>& PSC::findDamagedCheckpoint() {
    std::set<std::string> claimed;
    for (const auto& [key, issue] : checkpointRecoveryIssues_) {
        // The remembered location comes first, since a lesson may be using the older file name,
        // which its key alone would not give.
        const auto chosen = lessons_->checkpointLocations.find(key);
        claimed.insert((chosen != lessons_->checkpointLocations.end() ? chosen->second : checkpointURL(key))
                           .filename()
                           .string());
    }
    const auto found = lessons_->checkpointFiles(supportRoot_).damagedFile(claimed);
    // With nothing found the kind falls back to one fixed value, so two empty searches in a row
    // compare equal and no signal is sent.
    const auto damage = found ? found->damage : LessonCheckpointFiles::Damage::undecodable;
    if ((found ? std::optional(found->file) : std::nullopt) != damagedCheckpoint_ ||
        damage != damagedCheckpointDamage_) {
        damagedCheckpoint_ = found ? std::optional(found->file) : std::nullopt;
        damagedCheckpointDamage_ = damage;
        emit checkpointRecoveryIssuesChanged();
    }
    return damagedCheckpoint_;
}

std::string PSC::damagedCheckpointCause(LessonCheckpointFiles::Damage damage) {
    using Damage = LessonCheckpointFiles::Damage;
    switch (damage) {
    case Damage::link:
        return "An entry among the saved lesson checkpoints is a link, so no lesson can start.";
    case Damage::notAFile:
        return "An entry among the saved lesson checkpoints is not a file, so no lesson can start.";
    case Damage::unreadable:
        return "A saved lesson checkpoint cannot be read, so no lesson can start.";
    // Leaves the switch for the sentence after it, which also gives the function a return value on
    // the path that no case covers.
    case Damage::undecodable:
        break;
    case Damage::strayCopy:
        return "A copy of a lesson's checkpoint under another name lists a result not saved yet, so no "
               "lesson can start.";
    }
    return "A saved lesson checkpoint cannot be decoded, so no lesson can start.";
}

std::string PSC::damagedCheckpointMessage(LessonCheckpointFiles::Damage damage) {
    return damagedCheckpointCause(damage) + " It is preserved for recovery; show it in " +
           std::string(PlatformWords::fileManager) + " or archive it to start fresh.";
}

std::optional<std::string> PSC::damagedCheckpointCause() const {
    return damagedCheckpoint_ ? std::optional(damagedCheckpointCause(damagedCheckpointDamage_))
                              : std::nullopt;
}

std::optional<std::string> PSC::damagedCheckpointMessage() const {
    return damagedCheckpoint_ ? std::optional(damagedCheckpointMessage(damagedCheckpointDamage_))
                              : std::nullopt;
}

void PSC::revealCheckpoint(const std::string& key) {
    const auto chosen = lessons_->checkpointLocations.find(key);
    fs::path file = chosen != lessons_->checkpointLocations.end() ? chosen->second : checkpointURL(key);
    // A lesson with an issue of its own shows its own file. For a lesson without one, the damaged
    // file that holds lessons back is shown instead, the same choice that archiveCheckpoint makes.
    if (!checkpointRecoveryIssues_.contains(key) && damagedCheckpoint_)
        file = *damagedCheckpoint_;
    settleCheckpointWrites();
    if (!LessonCheckpointFiles::exists(file))
        return;
    // The desktop's file manager shows the file selected; without one on the session bus,
    // whatever opens folders opens the one that holds it.
    const QString url = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    QDBusInterface fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", QDBusConnection::sessionBus());
    // An error reply counts like a missing service, so the folder is still opened when the file
    // manager is there but refuses the request.
    if (fileManager.isValid() &&
        fileManager.call("ShowItems", QStringList{url}, QString()).type() != QDBusMessage::ErrorMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

// Moves a damaged checkpoint aside and returns its new path, which is empty if the file was
// already gone. It handles either the lesson's own file or, when the lesson has no issue, the
// unclaimed damaged one.
fs::path PSC::archiveCheckpoint(const std::string& key) {
    const auto chosen = lessons_->checkpointLocations.find(key);
    const fs::path source =
        chosen != lessons_->checkpointLocations.end() ? chosen->second : checkpointURL(key);
    const auto state = lessonStates_.find(key);
    const bool stray = !checkpointRecoveryIssues_.contains(key) && damagedCheckpoint_;
    // Without an unclaimed file there must be both an issue under this key and a loaded state to
    // release; otherwise there is nothing to archive and the caller gets a file error.
    if (!stray && (!checkpointRecoveryIssues_.contains(key) || state == lessonStates_.end()))
        throw FileError(FileError::Case::notFound, source,
                        "The file " + source.string() + " could not be archived: there is no such file.",
                        ENOENT);
    const fs::path file = stray ? *damagedCheckpoint_ : source;
    fs::path destination;
    try {
        destination = lessons_->checkpointFiles(supportRoot_).archive(file);
    } catch (const FileError&) {
        // Removed behind the card's back, in the file manager say: what the learner was asked to
        // deal with is gone, as good as archived.
        if (LessonCheckpointFiles::exists(file))
            throw;
    }
    if (stray) {
        // Cleared before the new search, which may turn up another damaged file. If it finds none
        // and the old kind was undecodable, findDamagedCheckpoint sees no change and stays silent,
        // so the signal is sent here as well.
        damagedCheckpoint_.reset();
        findDamagedCheckpoint();
        emit checkpointRecoveryIssuesChanged();
        if (state != lessonStates_.end())
            state->second->setSaveStatus(statusAfterArchive(*state->second, !destination.empty()));
        return destination;
    }
    // The issue goes first, so that the search below no longer treats this file as claimed by the
    // lesson.
    checkpointRecoveryIssues_.erase(key);
    if (damagedCheckpoint_ == source)
        findDamagedCheckpoint();
    emit checkpointRecoveryIssuesChanged();
    // The block is lifted before the status is worked out. newLessonRunRefusal answers for a
    // blocked lesson with the status it already shows, which would be the old damage message.
    state->second->setRecoveryBlocked(false);
    state->second->setSaveStatus(statusAfterArchive(*state->second, !destination.empty()));
    return destination;
}

std::optional<std::string> PSC::statusAfterArchive(const InstalledLessonState& state, bool archived) {
    // The lesson is told it can start again only when it can: else it is told what still holds
    // it back (another damaged entry, say, whose recovery its card offers next). A file that was
    // gone leaves no archived copy to speak of.
    const std::optional<std::string> refusal = newLessonRunRefusal(state);
    // Four endings are possible. Archived and free to start gives the full message, and a file
    // already gone with nothing in the way clears the status. If something still holds the lesson
    // back, that cause is named, after a note on the archived copy if there is one.
    if (!refusal)
        return archived ? std::optional<std::string>(checkpointArchived) : std::nullopt;
    return archived ? std::string(checkpointArchivedStillHeld) + " " + *refusal : *refusal;
}

// ---------------------------------------------------------------------------------------------
// Run actions

std::optional<std::string> PSC::newLessonRunRefusal(const InstalledLessonState& state) {
    // The lesson itself is left out here because it is tested separately below. Another loaded
    // lesson with an unsaved result is enough to hold back a new run.
    const bool othersSettled =
        std::all_of(lessonStates_.begin(), lessonStates_.end(), [&](const auto& entry) {
            return entry.second.get() == &state || isSettled(*entry.second);
        });
    // A new run needs a ready and idle library, no other kind of practice, and no result waiting
    // anywhere. The look for unsaved work on disk stands last, so it is reached only when the
    // checks in memory have passed.
    if (!curatedPracticeRequest_ && !repertoireRehearsal_ && libraryReady_ && !libraryOperation_ &&
        !importQueueHoldsBack() && !state.recoveryBlocked() && isSettled(state) && othersSettled &&
        !hasCheckpointWithUnsavedWork())
        return std::nullopt;
    // A blocked lesson keeps the cause it shows; a damaged file that no lesson claims is named,
    // else the refusal would say nothing true.
    if (state.recoveryBlocked())
        return state.saveStatus().value_or(checkpointUnreadable);
    // The search refreshes the remembered file, and the message is then built from it, so the
    // message is present exactly when the search found something.
    return findDamagedCheckpoint() ? *damagedCheckpointMessage() : std::string(unsavedEarlierResult);
}

bool PSC::startNewLessonRun(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                            const LessonDefinition& lesson, const ContentPack& pack, bool forceFocus) {
    // A checkpoint not yet taken in has to be restored before the refusal is asked for. Otherwise
    // its unsaved results or its damage would go unseen and the new run would be written over it.
    if (const auto awaited = lessons_->awaitingRestore.find(key);
        awaited != lessons_->awaitingRestore.end()) {
        const auto restore = awaited->second;
        lessons_->awaitingRestore.erase(awaited);
        restoreLessonState(key, *state, restore.restoreKey, restore.packVersion, restore.file, lesson);
    }
    if (const auto refusal = newLessonRunRefusal(*state)) {
        // A blocked lesson already shows why, and that text is what the refusal returned, so it is
        // not set again.
        if (!state->recoveryBlocked())
            state->setSaveStatus(*refusal);
        return false;
    }

    // The run is built and started before anything else changes. A lesson that cannot yield a
    // running run leaves the focus, the audio and the old run as they were.
    auto run = LessonRun::make(lesson);
    if (!run || !run->start())
        return false;

    // A forced start takes the focus without asking about another lesson's unfinished run, which
    // activateSession pauses. Without force, focusLesson may turn the request into a pending one,
    // and then no run is started.
    if (forceFocus) {
        activateSession(key, FocusToClear::imported);
        setFocusedLessonKey(key);
        setFocusedImportKey(std::nullopt);
        setPendingLessonFocusKey(std::nullopt);
    } else if (!focusLesson(key)) {
        return false;
    }

    audio_->stop(true);
    dropLessonContexts(key);

    // One checkpoint write for the whole reset.
    const auto callback = state->takeCheckpointChanged();
    state->setWaitSession(std::nullopt);
    state->setWaitFeedback("");
    state->setOptionalPracticeTrackID(std::nullopt);
    state->setSelectedStartBeat(std::nullopt);
    state->setRun(std::move(run));
    state->setDidSave(false);
    state->setHasSavedEvidence(false);
    state->setStepOutcomes({});
    // Reset together with the outcomes, as the two are compared: a count left at 3 beside an empty
    // list would make isSettled false for the new run.
    state->setMaterializedOutcomeCount(0);
    state->setDidSelectPracticeScope(false);
    // The new id cuts off saves that belong to the earlier run. finishLessonResultSave compares
    // ids and drops an answer that arrives for another run, so it cannot mark this one as saved.
    state->setActiveRunID(Uuid::generate());
    state->setSaveStatus(std::nullopt);
    state->setLastAssessment(std::nullopt);
    state->setVisibleResult(std::nullopt);
    state->setExamplePlayedStepID(std::nullopt);
    state->setPresentationStepID(std::nullopt);
    state->setAssistanceReasons({});
    state->setSelectedPart(PracticePart::both);
    state->setSelectedSectionID(std::nullopt);
    state->setPlaybackSpeed(1.0);
    state->setAttemptedSpeed(1.0);
    state->setAttemptedStartBeat(std::nullopt);
    // Read back from the state, because the local run was moved into it above.
    const StepDefinition* step = state->run()->currentStep();
    state->presentStep(step, profileMode(pack, step));
    state->setCheckpointChanged(callback);
    if (callback)
        callback();
    return true;
}

// Lets one action through per revision. If two presses both carry revision 7, the first raises it
// to 8 and succeeds, and the second no longer matches and is refused.
bool PSC::claimWorkspaceAction(InstalledLessonState& state, std::int64_t revision) {
    if (revision != state.workspaceActionRevision())
        return false;
    state.setWorkspaceActionRevision(revision + 1);
    return true;
}

// Moves on from the step on screen, provided it is still the one the caller saw. It is refused
// while a result is unsaved or audio is running or being prepared, so a late press cannot skip
// past a take.
bool PSC::advancePresentedStep(InstalledLessonState& state, const std::string& stepID) {
    if (!libraryReady_ || libraryOperation_ || state.recoveryBlocked() || !isSettled(state) ||
        audio_->isRunning() || audio_->isPreparing() || !state.run())
        return false;
    const ResolvedLessonFlow flow = LessonFlowResolver::resolve(*state.run());
    if (!flow.activity || flow.activity->id != stepID)
        return false;
    // Steps shown together with the activity are passed in one event. Without such steps the run
    // does not move, and clearing the visible result below is the whole effect.
    if (!flow.inlineSteps.empty()) {
        const StepDefinition* current = state.run()->currentStep();
        if (!current)
            return false;
        const std::string currentID = current->id;
        if (!applyRunEvent(state, [&](LessonRun& run) { return run.proceedThroughInlineSteps(currentID); }))
            return false;
    }
    state.setVisibleResult(std::nullopt);
    return true;
}

bool PSC::continueLesson(InstalledLessonState& state) {
    if (!isSettled(state) || state.recoveryBlocked() || !state.run())
        return false;
    // A run that is already completed counts as success, so a repeated press does no harm and
    // sends no further event.
    if (state.run()->isCompleted())
        return true;
    if (!LessonFlowResolver::resolve(*state.run()).terminalResult)
        return false;
    // A run left on its closing result was paused on the way out: it is ended all the same.
    return applyRunEvent(state, [](LessonRun& run) {
        // The outcome of resuming is not looked at, because proceed decides whether the run really
        // ends. If it refuses, applyRunEvent discards the copy, and the run stays paused or
        // interrupted.
        if (run.state() == LessonRunState::paused || run.state() == LessonRunState::interrupted)
            run.resume();
        return run.proceed();
    });
}

bool PSC::restartLessonStep(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                            const std::string& stepID) {
    if (!isSettled(*state) || state->recoveryBlocked() || !state->run())
        return false;
    const StepDefinition* current = state->run()->currentStep();
    if (!current || current->id != stepID)
        return false;
    // The restart is tried on a copy first. If the run refuses it, the audio, the lesson's
    // contexts and the results on screen are still untouched.
    LessonRun run = *state->run();
    if (!run.restartStep())
        return false;
    audio_->stop(true);
    dropLessonContexts(key);
    clearStepActivity(*state);
    state->setRun(std::move(run));
    return true;
}

// Lets the learner repeat one step of a lesson that is over. The run is rebuilt at that step,
// while the recorded outcomes and the run id stay, so what the step yields is added to the same
// run.
bool PSC::reopenLessonStep(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                           const std::string& stepID) {
    if (!libraryReady_ || libraryOperation_ || !isSettled(*state) || state->recoveryBlocked() ||
        !state->run())
        return false;
    const LessonRun& current = *state->run();
    if (!current.isCompleted() && !LessonFlowResolver::resolve(current).terminalResult)
        return false;
    // Refers into the run held by the state, so it must not be used after setRun replaces that run
    // at the end.
    const LessonDefinition& lesson = current.lesson();
    const auto step = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                   [&](const StepDefinition& s) { return s.id == stepID; });
    // The two bounds rely on the order in which StepType declares its values; a new type placed
    // between them becomes eligible for reopening.
    if (step == lesson.steps.end() || step->type < StepType::hardwareAction ||
        step->type > StepType::reflectionConfirmation)
        return false;
    const auto credited = step->creditedSkillIDs(lesson);
    // The step must credit at least one skill that the lesson declares as its outcome. With lesson
    // outcomes a and b, a step crediting b and c can be reopened, and one crediting c alone
    // cannot.
    const bool sharesOutcome = std::any_of(credited.begin(), credited.end(), [&](const std::string& skill) {
        return std::find(lesson.outcomeSkills.begin(), lesson.outcomeSkills.end(), skill) !=
               lesson.outcomeSkills.end();
    });
    if (!sharesOutcome)
        return false;
    // The place is written as a checkpoint so that restore checks it like one from disk. The index
    // is the step's distance from the first, 2 for the third step, and must agree with the id
    // beside it. Confirmed steps are carried over, so they need no second confirmation.
    const LessonRunCheckpoint place{step->id,
                                    static_cast<std::int64_t>(step - lesson.steps.begin()),
                                    LessonRunState::ready,
                                    0,
                                    std::nullopt,
                                    current.confirmedStepIDs()};
    auto reopened = LessonRun::restore(lesson, place);
    if (!reopened || !reopened->start())
        return false;

    audio_->stop(true);
    dropLessonContexts(key);
    clearStepActivity(*state);
    state->setDidSave(false);
    state->setSaveStatus(std::nullopt);
    state->setSelectedPart(PracticePart::both);
    state->setSelectedSectionID(std::nullopt);
    state->setSelectedStartBeat(std::nullopt);
    state->setPlaybackSpeed(1.0);
    state->setRun(std::move(reopened));
    return true;
}

// Plays the practice track offered by the step on screen, beside the run and without changing it.
// The step must still be the presented one, and its track must exist in the pack, before any state
// is touched.
bool PSC::startOptionalPractice(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                                const ContentPack& pack, const std::string& stepID,
                                const std::map<std::string, fs::path>& mediaAssets) {
    if (!libraryReady_ || libraryOperation_ || state->recoveryBlocked() || !isSettled(*state) ||
        audio_->isRunning() || audio_->isPreparing() || !state->run())
        return false;
    const ResolvedLessonFlow flow = LessonFlowResolver::resolve(*state->run());
    if (!flow.activity || flow.activity->id != stepID || !flow.activity->presentation ||
        !flow.activity->presentation->optionalPractice)
        return false;
    const std::string& trackID = flow.activity->presentation->optionalPractice->trackID;
    const auto track = std::find_if(pack.tracks.begin(), pack.tracks.end(),
                                    [&](const TrackDefinition& t) { return t.id == trackID; });
    if (track == pack.tracks.end())
        return false;

    dropLessonContexts(key);
    // This id marks optional practice as under way. endOptionalPractice does nothing without it,
    // and when it ends the practice it sets the step's wait mode up again in place of the one
    // cleared below.
    state->setOptionalPracticeTrackID(trackID);
    state->setWaitSession(std::nullopt);
    state->setWaitFeedback("");
    // No take is registered: playing along earns no lesson credit.
    audio_->start(*track, std::nullopt, true, false, false, mediaAssets, state->playbackSpeed(), 0);
    return true;
}

} // namespace tonemoor
