// Imported-piece takes and wait mode, course-piece rehearsals and previews, and the curated
// practice sheet.

#include "app/practice/coordinator/PracticeSessionController.h"

#include "app/practice/coordinator/CuratedPieceCopy.h"
#include "app/practice/coordinator/ImportedPracticeResults.h"
#include "app/practice/coordinator/ImportedPracticeState.h"
#include "app/practice/coordinator/PracticeRequests.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/engine/time/PracticeExcerpt.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <QPointer>

#include <algorithm>

namespace tonemoor {

using PSC = PracticeSessionController;
namespace Results = ImportedPracticeResults;

namespace {

// Takes in finished takes of imported pieces, turns each into a result and queues it for saving,
// and lets rehearsals, previews and the curated sheet borrow practice from whatever was active. A
// timed take is registered under its attempt ID and later matched to its assessment, while wait
// mode builds its result from the passage itself once the last note is handled. Both routes share
// the sets of consumed and dropped result IDs, which stop double saves and feed the status shown
// to the player. Borrowing starts with a check for unsaved work. Rehearsals and the curated sheet
// also store the active and focused keys before taking over, and closing them hands those keys
// back.
const char* const curatedBusy =
    "Close the current rehearsal and finish or retry any pending save before practising another piece.";

bool isOffered(PracticePart part, const TrackDefinition& track) {
    const std::vector<PracticePart> parts = TrackPartSelector::availableParts(track);
    return std::ranges::find(parts, part) != parts.end();
}

} // namespace

// ---- Timed takes and loop passes

void PSC::registerImportAttempt(const ImportedPracticeContext& context, std::optional<Uuid> attemptID) {
    // Without an explicit ID the context is filed under the audio engine's current attempt, so
    // that attempt must already exist. Registering the same ID again replaces the earlier context.
    imported_->importAttempts[attemptID.value_or(audio_->currentAttemptID())] = context;
}

// Tells a continued pass from a first one: nullopt means the attempt has no recorded scope and
// stands for itself. Callers use the scope's original attempt ID to find the context, because
// later passes are not registered separately here.
std::optional<MetronomeAudioCheck::ContinuationScope> PSC::continuationOf(const Uuid& attemptID) const {
    const auto& scopes = audio_->continuationScopes();
    const auto found = scopes.find(attemptID);
    if (found == scopes.end())
        return std::nullopt;
    return found->second;
}

void PSC::recordImportedAssessment(const PerformanceAssessment& assessment, const Uuid& attemptID,
                                   const std::string& resultID) {
    // If take A was registered and pass B continues it, B's scope names A, so the lookup below
    // finds A's context while the result keeps B's own ID.
    const auto scope = continuationOf(attemptID);
    if (imported_->consumedImportResultIDs.contains(resultID))
        return;
    const auto context = imported_->importAttempts.find(scope ? scope->originalAttemptID : attemptID);
    // An attempt with no registered context leaves its result ID unconsumed, so nothing is marked
    // as saved or dropped for it.
    if (context == imported_->importAttempts.end())
        return;
    // The ID is consumed before the result is built, so a second delivery of the same assessment
    // stops at the check above even when this one yields no result.
    imported_->consumedImportResultIDs.insert(resultID);
    const auto result = Results::fromAssessment(
        resultID, context->second, assessment, scope, clock_.now(),
        Results::needsLastBar(context->second) ? lastBarOf(context->second.fileID) : std::nullopt);
    if (!result) {
        // A take that gives no result is remembered as dropped, which lets the status differ from
        // one that was consumed and queued.
        imported_->droppedImportResultIDs.insert(resultID);
        return;
    }
    queuePendingImportSave(resultID, {context->second.fileID, *result});
}

// Opens the library and loads the piece again to count its bars, so callers ask for it only when
// the context needs the last bar. A piece with 24 bars gives 24. A load error, a missing practice
// arrangement or zero bars gives nullopt instead of failing the take.
std::optional<std::int64_t> PSC::lastBarOf(const std::string& fileID) const {
    try {
        const ImportedMIDILibrary library((supportRoot_ / importedLibraryFolderName).lexically_normal());
        const ImportedMIDILibrary::Loaded loaded = library.load(fileID);
        const auto track = ImportWorkflow::practiceArrangement(loaded.metadata, loaded.file);
        if (!track)
            return std::nullopt;
        // As the import screen counts a whole piece: every bar.
        const std::int64_t bars = PracticeExcerpt::BarGrid(*track).count();
        if (bars == 0)
            return std::nullopt;
        return bars;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<std::string> PSC::importResultStatus(const std::optional<std::string>& fileID,
                                                   bool waitMode) const {
    if (!fileID)
        return std::nullopt;
    std::string resultID;
    if (waitMode) {
        // Wait mode has a status only once the passage for this very file is complete; until then
        // there is no result ID worth looking up.
        if (!imported_->wait.isCompleteFor(*fileID))
            return std::nullopt;
        resultID = imported_->wait.resultID();
    } else {
        const Uuid& current = audio_->currentAttemptID();
        const auto scope = continuationOf(current);
        // The context comes from the original attempt but the result ID from the current one, so
        // during a later loop pass the status describes that pass and not the first.
        const auto context = imported_->importAttempts.find(scope ? scope->originalAttemptID : current);
        if (context == imported_->importAttempts.end() || context->second.fileID != *fileID)
            return std::nullopt;
        resultID = Results::timedResultID(current);
    }
    return Results::saveStatus(imported_->consumedImportResultIDs.contains(resultID),
                               pendingImportSaves().contains(resultID),
                               imported_->droppedImportResultIDs.contains(resultID));
}

// Removes every attempt context of the piece, so an assessment that arrives afterwards finds no
// context and is ignored. The wait passage is cleared only if it belongs to the same file.
// Consumed and dropped IDs stay as they are.
void PSC::forgetImportedPiece(const std::string& fileID) {
    std::erase_if(imported_->importAttempts,
                  [&](const auto& entry) { return entry.second.fileID == fileID; });
    if (imported_->wait.context() && imported_->wait.context()->fileID == fileID) {
        imported_->wait.clear();
        publishImportWait();
    }
}

// ---- Wait mode

void PSC::publishImportWait() {
    // The wait-mode object holds the true state and these four members are the copies observers
    // see, so each change to it in this code is followed by a call here.
    const ImportedWaitMode& wait = imported_->wait;
    publish(importWaitSession_, wait.session(), &PSC::importWaitSessionChanged);
    publish(importWaitMessage_, wait.message(), &PSC::importWaitMessageChanged);
    publish(importWaitWrongAttacks_, wait.wrongAttacks(), &PSC::importWaitWrongAttacksChanged);
    publish(importWaitJudgedKeys_, wait.judgedKeys(), &PSC::importWaitJudgedKeysChanged);
}

void PSC::startImportWait(const TrackDefinition& track, const ImportedPracticeContext& context,
                          bool restart) {
    ImportedWaitMode& wait = imported_->wait;
    // Asking again for the same context keeps the running passage and its progress. A restart, a
    // different context or a missing session begins anew.
    if (!restart && wait.context() == context && wait.session())
        return;
    // Playback is stopped before the passage starts, since key events are ignored for wait mode
    // while audio is running or preparing.
    audio_->stop(false);
    wait.start(track, context, true);
    publishImportWait();
}

void PSC::handleImportWaitEvent(const MIDIInputEvent& event) {
    // A key press counts only when the imported piece is both active and focused, no timed
    // playback is running or being prepared, and a passage exists. Otherwise the event leaves the
    // passage untouched.
    if (activeKey_ != importKey || focusedImportKey_ != importKey || audio_->isRunning() ||
        audio_->isPreparing() || !imported_->wait.session())
        return;
    const bool finished = imported_->wait.handle(event);
    // Copied before publishing so that, afterwards, a passage replaced by an observer can be told
    // from the one this event finished.
    const Uuid passage = imported_->wait.attemptID();
    const QPointer<PSC> self(this);
    publishImportWait();
    // Whoever watched the change may have ended the passage, or this controller with it.
    if (!self || !finished || !imported_->wait.session() || imported_->wait.attemptID() != passage)
        return;
    recordImportWaitResult(*imported_->wait.session());
}

void PSC::interruptImportWait() {
    if (imported_->wait.interrupt())
        publishImportWait();
}

void PSC::recordImportWaitResult(const WaitForNotesSession& session) {
    // The context must still be present here because it supplies the file ID and the settings of
    // the result, so this has to run before the passage is cleared.
    const ImportedWaitMode& wait = imported_->wait;
    if (!session.isComplete() || !wait.context())
        return;
    const std::string resultID = wait.resultID();
    // Inserting and testing in one step means a passage is recorded once: a repeated call finds
    // the ID already there and returns before building or queueing anything.
    if (!imported_->consumedImportResultIDs.insert(resultID).second)
        return;
    const ImportedPracticeContext& context = *wait.context();
    const auto result =
        Results::fromWaitPassage(resultID, context, session, wait.wrongAttacks(), clock_.now(),
                                 Results::needsLastBar(context) ? lastBarOf(context.fileID) : std::nullopt);
    if (!result) {
        imported_->droppedImportResultIDs.insert(resultID);
        return;
    }
    queuePendingImportSave(resultID, {context.fileID, *result});
}

// ---- Taking practice over and giving it back

bool PSC::mayTakePracticeOver() const {
    // All conditions must hold: the library is ready and idle, the import queue does not hold
    // practice back, and neither a checkpoint nor a lesson state has unsaved work. It changes
    // nothing, so callers can test it before they touch any state.
    return libraryReady_ && !libraryOperation_ && !importQueueHoldsBack() &&
           !hasCheckpointWithUnsavedWork() && !lessonStatesHoldUnsavedWork(true);
}

void PSC::takePracticeOver(const std::string& key, bool activate) {
    // Copied before stopping, so the contexts dropped below are those of the key that was active
    // on entry. Callers that want to give practice back must store both keys before calling this,
    // because the active key is replaced here.
    const std::optional<std::string> previous = activeKey_;
    stopPractice();
    if (previous)
        dropLessonContexts(*previous);
    if (activate)
        activateSession(key, FocusToClear::lesson);
    else
        setActiveKey(key);
}

void PSC::returnPractice(const std::optional<std::string>& activeKey,
                         const std::optional<std::string>& focusedLessonKey) {
    setActiveKey(activeKey);
    if (!focusedLessonKey)
        return;
    // The lesson may have lost its run in the meantime, so focus returns only to a lesson state
    // that still has one. The active key is restored either way.
    const auto state = lessonStates_.find(*focusedLessonKey);
    if (state != lessonStates_.end() && state->second && state->second->run())
        setFocusedLessonKey(focusedLessonKey);
}

// ---- Rehearsals and previews of course pieces

bool PSC::isRepertoirePieceUnlocked(const RepertoirePieceDefinition& piece, const ContentPack& pack,
                                    const std::vector<ContentPack>& installedContents,
                                    const std::vector<LearningEvidence>& evidence) {
    return PracticeRequests::isRepertoirePieceUnlocked(piece, pack, installedContents, evidence,
                                                       Instant::now());
}

bool PSC::startRepertoireRehearsal(const RepertoirePieceDefinition& piece, const ContentPack& pack,
                                   const std::vector<ContentPack>& installedContents,
                                   const std::vector<LearningEvidence>& evidence,
                                   const std::string& sectionID) {
    if (!mayTakePracticeOver() || repertoireRehearsal_ || curatedPracticeRequest_ ||
        !PracticeRequests::isRepertoirePieceUnlocked(piece, pack, installedContents, evidence, clock_.now()))
        return false;
    // The request is built before anything is stopped, so a section that cannot be rehearsed
    // leaves the current practice undisturbed.
    auto request = PracticeRequests::rehearsal(piece, pack, sectionID);
    if (!request)
        return false;
    // These keys must be read before the takeover below overwrites the active one; closing the
    // rehearsal uses them to restore practice.
    request->returnActiveKey = activeKey_;
    request->returnFocusedKey = focusedLessonKey_;
    takePracticeOver(rehearsalKeyPrefix + piece.id, false);
    publish(repertoireRehearsal_, std::move(request), &PSC::repertoireRehearsalChanged);
    return true;
}

void PSC::updateRepertoireRehearsal(std::optional<double> speed, std::optional<PracticePart> part) {
    if (!repertoireRehearsal_)
        return;
    // Both values are checked before anything changes, so a valid speed sent with a part the track
    // does not offer alters neither and playback goes on.
    if (speed && !PracticeRequests::isRehearsalSpeed(*speed))
        return;
    if (part && !isOffered(*part, repertoireRehearsal_->track))
        return;
    audio_->stop(true);
    // Works on a copy and publishes it whole, so observers see speed and part change together. An
    // omitted value keeps its current setting.
    RepertoireRehearsalRequest request = *repertoireRehearsal_;
    request.speed = speed.value_or(request.speed);
    request.part = part.value_or(request.part);
    publish(repertoireRehearsal_, std::move(request), &PSC::repertoireRehearsalChanged);
}

void PSC::playRepertoireRehearsal() {
    if (!repertoireRehearsal_ || !libraryReady_ || libraryOperation_)
        return;
    // The part is selected from the full track at each start, so a change made by the update
    // method takes effect on the next play.
    const auto track = TrackPartSelector::select(repertoireRehearsal_->part, repertoireRehearsal_->track);
    if (!track)
        return;
    // Without an assessment profile the playback is never judged.
    audio_->start(*track, std::nullopt, true, false, false, {}, repertoireRehearsal_->speed, 0);
}

void PSC::closeRepertoireRehearsal() {
    if (!repertoireRehearsal_)
        return;
    audio_->stop(true);
    // The request is taken out before the member is cleared, because its return keys are still
    // needed after observers have been told the rehearsal is over.
    const RepertoireRehearsalRequest request = std::move(*repertoireRehearsal_);
    publish(repertoireRehearsal_, std::nullopt, &PSC::repertoireRehearsalChanged);
    returnPractice(request.returnActiveKey, request.returnFocusedKey);
}

std::optional<std::string> PSC::previewPiece(const TrackDefinition& track, const std::string& pieceID,
                                             const std::filesystem::path& packFolder,
                                             const std::optional<ContentPack>& pack) {
    // Each refusal returns its own message for the player, and nullopt means the preview has
    // started. The open rehearsal and curated sheet are tested first so the message names the
    // actual obstacle.
    if (repertoireRehearsal_)
        return PracticeRequests::closeRehearsalBeforeListening;
    if (curatedPracticeRequest_)
        return PracticeRequests::returnBeforeListening;
    if (!mayTakePracticeOver())
        return PracticeRequests::finishSaveBeforeListening;
    takePracticeOver(previewKeyPrefix + pieceID, true);
    // The player's part sounds on the computer as well: this is listening, not practice.
    audio_->start(track, std::nullopt, true, true, false,
                  PracticeRequests::previewMediaAssets(pack, packFolder), 1.0, 0);
    return std::nullopt;
}

// ---- The curated practice sheet

std::optional<std::string> PSC::practiseCuratedPiece(const CuratedMusicPiece& piece,
                                                     const std::filesystem::path& catalogueFolder) {
    // The save reservation is requested last, so an earlier refusal returns without holding one
    // that would need releasing.
    if (repertoireRehearsal_ || curatedPracticeRequest_ || suppliedMIDIRequest_ || !mayTakePracticeOver() ||
        !beginResultSave())
        return curatedBusy;
    // The reservation keeps library operations out while the copy is written.
    struct Reservation {
        PSC& controller;
        // Releasing in the destructor covers each way out, including a refused copy and an
        // exception while it is prepared.
        ~Reservation() { controller.endResultSave(); }
    } reservation{*this};

    const ImportedMIDILibrary library((supportRoot_ / importedLibraryFolderName).lexically_normal(),
                                      [this] { return clock_.now(); });
    const auto copy = CuratedPieceCopy::prepare(piece, catalogueFolder, library, clock_.now());
    // A refusal comes before the takeover, so the player keeps the current practice and only
    // receives the message.
    if (const auto* refused = std::get_if<CuratedPieceCopy::Refused>(&copy))
        return refused->message;

    CuratedPracticeRequest request;
    request.id = Uuid::generate();
    request.piece = piece;
    // Practice runs on the library copy, so the request carries that copy's file ID alongside the
    // catalogue piece.
    request.fileID = std::get<CuratedPieceCopy::Ready>(copy).fileID;
    request.returnActiveKey = activeKey_;
    request.returnFocusedKey = focusedLessonKey_;
    takePracticeOver(curatedKeyPrefix + piece.id, false);
    publish(curatedPracticeRequest_, std::move(request), &PSC::curatedPracticeRequestChanged);
    return std::nullopt;
}

void PSC::closeCuratedPractice() {
    if (!curatedPracticeRequest_)
        return;
    // Audio and the wait passage are halted and the import focus cleared while the request is
    // still set; only then is it withdrawn and the earlier practice restored, so the returned keys
    // are not overwritten by this cleanup.
    audio_->stop(true);
    interruptImportWait();
    setFocusedImportKey(std::nullopt);
    const CuratedPracticeRequest request = std::move(*curatedPracticeRequest_);
    publish(curatedPracticeRequest_, std::nullopt, &PSC::curatedPracticeRequestChanged);
    returnPractice(request.returnActiveKey, request.returnFocusedKey);
}

} // namespace tonemoor
