#pragma once

// The one object that owns practice for the whole application: it decides which lesson or
// piece holds practice, routes every live key to the engine and the wait modes, turns judged
// takes into lesson evidence or imported-piece results, keeps lesson checkpoints on disk and
// blocks practice while the library is prepared, backed up, restored or retired.
// A QObject on the GUI thread, without widgets; every delay goes through the injected clock.

#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/LessonSaveProblems.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "core/base/Clock.h"
#include "core/base/Error.h"
#include "core/base/Files.h"
#include "core/base/Instant.h"
#include "core/base/PreferenceStore.h"
#include "core/base/Uuid.h"
#include "core/content/ContentPackLibrary.h"
#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/engine/assessment/WaitForNotesSession.h"
#include "core/engine/lesson/LessonRun.h"
#include "core/engine/midi/MIDIInputEvent.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/LessonDefinition.h"
#include "core/model/PracticePart.h"
#include "core/model/ProgrammeDefinition.h"
#include "core/model/RepertoirePieceDefinition.h"
#include "core/model/SkillProgress.h"
#include "core/model/StoredMIDIFile.h"
#include "core/model/TrackDefinition.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor {

class CurriculumRegistry;
class ImportedResultRetryQueue;
class InstalledLessonState;
class LocalLearningStore;
class MIDIService;
class RepeatingCall;
struct ProgrammeEvidence;
struct ImportedPracticeState;
struct LessonResultsState;
struct LessonSessionsState;

// A refusal of the coordinator that the screens show as an error: the application's error
// domain "Tonemoor", code 1, the message as its description.
class PracticeRefusal : public Error {
public:
    static constexpr const char* domain = "Tonemoor";
    static constexpr int code = 1;
    using Error::Error;
};

// A programme task action that may not run now; the description is the text shown.
class ProgrammeActionError : public Error {
public:
    enum class Case { unavailable };
    static ProgrammeActionError unavailable(std::string text) {
        return ProgrammeActionError(std::move(text));
    }
    Case errorCase() const { return Case::unavailable; }

private:
    using Error::Error;
};

// One imported-piece result waiting in the retry queue for the library to take it.
struct PendingImportedPracticeSave {
    std::string fileID;
    ImportedPracticeResult result;

    bool operator==(const PendingImportedPracticeSave&) const = default;
};

// What went wrong with the retry queue's file or with writing a queued result; `resultDropped`
// only tells the learner that a result the library will never take was let go, and holds
// nothing back.
enum class ImportQueueIssue { unreadable, queueWrite, resultWrite, resultDropped };

// What one imported-piece take practises.
struct ImportedPracticeContext {
    std::string fileID;
    std::string arrangementID;
    std::optional<std::int64_t> startBar;
    std::optional<std::int64_t> endBar;
    double speed = 1;
    PracticePart part = PracticePart::both;
    AssessmentMode mode = AssessmentMode::learn;

    bool operator==(const ImportedPracticeContext&) const = default;
};

// The open unscored section rehearsal of a course piece.
struct RepertoireRehearsalRequest {
    Uuid id;
    RepertoirePieceDefinition piece;
    RepertoireSection section;
    TrackDefinition track;
    std::optional<std::string> returnActiveKey;
    std::optional<std::string> returnFocusedKey;
    PracticePart part = PracticePart::both;
    double speed = 0.75;

    bool operator==(const RepertoireRehearsalRequest&) const = default;
};

// The open practice sheet of a curated piece.
struct CuratedPracticeRequest {
    Uuid id;
    CuratedMusicPiece piece;
    std::string fileID;
    std::optional<std::string> returnActiveKey;
    std::optional<std::string> returnFocusedKey;

    bool operator==(const CuratedPracticeRequest&) const = default;
};

// A lesson's open workflow for a MIDI file that its pack supplies.
struct SuppliedMIDIRequest {
    Uuid id;
    std::string fileID;
    std::string returnLessonKey;
    std::shared_ptr<InstalledLessonState> state;

    bool operator==(const SuppliedMIDIRequest&) const = default;
};

class PracticeSessionController final : public QObject {
    Q_OBJECT

public:
    // ---------------------------------------------------------------------------------------
    // State, start and event routing

    // One registered timed lesson take.
    struct LessonAttemptContext {
        std::string key;
        std::string stepID;
        Uuid runID;
        std::shared_ptr<InstalledLessonState> state;
        LessonDefinition lesson;
        ContentPack pack;
        AssessmentProfileDefinition profile;
        TrackDefinition track;
        PracticePart part = PracticePart::both;
        std::optional<std::string> sectionID;
        double startBeat = 0;
        double speed = 1;
        std::set<std::string> assistanceReasons;
        bool practiceSelectionUsed = false;
        LocalLearningStore* learningStore = nullptr;
        std::shared_ptr<const CurriculumRegistry> registry;
    };

    // Holder keys that are not lesson keys.
    static constexpr const char* importKey = "import:play";
    static constexpr const char* curatedKeyPrefix = "curated:";
    static constexpr const char* rehearsalKeyPrefix = "repertoire-rehearsal:";
    static constexpr const char* previewKeyPrefix = "repertoire-preview:";
    // A lesson state's save status when its checkpoint could not be written.
    static constexpr const char* placeNotSaved = LessonSaveProblems::placeNotSaved;

    // `supportRoot` none: the runtime profile's support root. The engine plays through
    // `output`; `preferences` gives its mix levels.
    PracticeSessionController(Clock& clock, std::unique_ptr<OutputBackend> output,
                              std::optional<std::filesystem::path> supportRoot = std::nullopt,
                              const PreferenceStore* preferences = nullptr, QObject* parent = nullptr);
    ~PracticeSessionController() override;

    MetronomeAudioCheck& audio() { return *audio_; }
    const MetronomeAudioCheck& audio() const { return *audio_; }
    const std::filesystem::path& supportRoot() const { return supportRoot_; }
    Clock& clock() const { return clock_; }

    // Only the first call has an effect.
    void attachMIDI(MIDIService& service);
    // Stops the engine (results kept), clears both focus keys and pauses the active lesson.
    void stopPractice();
    // Registers the take just started on the engine, under `attemptID` or the engine's
    // current attempt; replaces an earlier registration under the same attempt.
    void registerLessonAttempt(const std::string& key, const std::string& stepID,
                               std::shared_ptr<InstalledLessonState> state, const LessonDefinition& lesson,
                               const ContentPack& pack, const AssessmentProfileDefinition& profile,
                               const TrackDefinition& track, LocalLearningStore* learningStore,
                               std::shared_ptr<const CurriculumRegistry> registry,
                               std::optional<Uuid> attemptID = std::nullopt);
    const std::map<Uuid, LessonAttemptContext>& lessonAttempts() const { return lessonAttempts_; }

    // Published state.
    const std::optional<RepertoireRehearsalRequest>& repertoireRehearsal() const {
        return repertoireRehearsal_;
    }
    const std::optional<CuratedPracticeRequest>& curatedPracticeRequest() const {
        return curatedPracticeRequest_;
    }
    const std::optional<SuppliedMIDIRequest>& suppliedMIDIRequest() const { return suppliedMIDIRequest_; }
    // Set and cleared by the lesson workspace.
    void setSuppliedMIDIRequest(std::optional<SuppliedMIDIRequest> request);
    const std::optional<std::string>& activeKey() const { return activeKey_; }
    const std::optional<std::string>& focusedLessonKey() const { return focusedLessonKey_; }
    const std::optional<std::string>& focusedImportKey() const { return focusedImportKey_; }
    const std::optional<std::string>& pendingLessonFocusKey() const { return pendingLessonFocusKey_; }
    const std::map<std::string, std::shared_ptr<InstalledLessonState>>& lessonStates() const {
        return lessonStates_;
    }
    const std::map<std::string, std::string>& checkpointRecoveryIssues() const {
        return checkpointRecoveryIssues_;
    }
    std::int64_t importResultRevision() const { return importResultRevision_; }
    std::int64_t lessonEvidenceRevision() const { return lessonEvidenceRevision_; }

    // ---------------------------------------------------------------------------------------
    // Imported-result retry queue

    static constexpr const char* retryQueueFileName = "pending-import-results.json";
    static constexpr const char* importedLibraryFolderName = "ImportedMIDI";

    const std::map<std::string, PendingImportedPracticeSave>& pendingImportSaves() const;
    const std::optional<std::string>& pendingImportQueueIssue() const;
    std::optional<ImportQueueIssue> importQueueIssueKind() const;

    // Puts a result into the queue under its ID (which rewrites the queue file), then flushes.
    void queuePendingImportSave(const std::string& resultID, PendingImportedPracticeSave save);
    // Rewrites the queue file, or deletes it when the queue is empty.
    void persistPendingImportSaves();
    // Moves every queued result into the imported-MIDI library, when the library is ready
    // and no library operation runs. A result the library refuses by its rules is dropped.
    void flushPendingImportSaves();
    // The learner's retry (the backup and recovery panel's): an unreadable queue file is set
    // aside under another name, a file that could not be deleted is deleted again, then the
    // queue is flushed.
    void retryPendingImportSaves();
    // Whether the queue's state holds practice and library operations back.
    bool importQueueHoldsBack() const;
    // Imported-piece results the learner was shown that are neither in the library nor in the
    // queue's file, and what the queue says of them: quitting now would lose them.
    struct UnsavedImportResults {
        std::size_t count = 0;
        std::string problem;

        bool operator==(const UnsavedImportResults&) const = default;
    };
    std::optional<UnsavedImportResults> importResultsHeldOnlyInMemory() const;

    // ---------------------------------------------------------------------------------------
    // Practice gate, library readiness and restore recovery

    // The operation that finishes interrupted restores; yields how many it finished.
    using RecoveryOperation = std::function<QCoro::Task<std::int64_t>()>;

    bool libraryReady() const { return libraryReady_; }
    const std::optional<std::string>& recoveryProblem() const { return recoveryProblem_; }
    const std::optional<std::string>& libraryOperation() const { return libraryOperation_; }
    std::int64_t evidenceSavesInFlight() const { return evidenceSavesInFlight_; }

    // Runs `operation` once for every caller until resetLibraryState: callers that arrive
    // while it runs, and later ones, get its number or its error.
    QCoro::Task<std::int64_t> recoverLibrary(RecoveryOperation operation);
    void resetLibraryState();
    // Marks the library ready and flushes the results an earlier process queued.
    void markLibraryReady();
    void reportLibraryProblem(const std::string& message);
    // False, changing nothing, unless the library is ready, idle and nothing is unsaved.
    bool beginLibraryOperation(const std::string& label);
    void endLibraryOperation();
    // False, changing nothing, unless the library is ready and idle.
    bool beginResultSave();
    void endResultSave();
    // True when a lesson checkpoint file cannot be read or decoded, or holds unsaved work.
    bool hasCheckpointWithUnsavedWork() const;
    // Throws PracticeRefusal while playback, a save, an import or a restore is under way, or
    // the library's own error when the deletion fails.
    void removeImportedPiece(const std::string& fileID);

    static constexpr const char* removePieceLabel = "Remove piece";

    // ---------------------------------------------------------------------------------------
    // Programme task gates

    bool isProgrammeTaskUnlocked(const ProgrammeTaskDefinition& task, const ProgrammeDefinition& programme,
                                 const std::vector<LearningEvidence>& evidence,
                                 const std::vector<ContentPack>& packs) const;
    // The same over a registry already built from `packs` (none when they form none) and,
    // optionally, its skill progress per pack over `evidence` as of now and `evidence`
    // arranged for the programme, so that a screen checking every task builds them once.
    bool isProgrammeTaskUnlocked(const ProgrammeTaskDefinition& task, const ProgrammeDefinition& programme,
                                 const std::vector<LearningEvidence>& evidence,
                                 const std::vector<ContentPack>& packs, const CurriculumRegistry* registry,
                                 const std::map<std::string, SkillProgressMap>* progress = nullptr,
                                 const ProgrammeEvidence* arranged = nullptr) const;
    bool openProgrammeTaskStep(const ProgrammeTaskDefinition& task, const ProgrammeDefinition& programme,
                               const std::vector<LearningEvidence>& evidence,
                               const std::vector<ContentPack>& packs);
    // Throws ProgrammeActionError when a check refuses, or the store's error.
    QCoro::Task<void> saveProgrammeReport(LearningEvidence report, ProgrammeTaskDefinition task,
                                          ProgrammeDefinition programme,
                                          std::vector<LearningEvidence> evidence,
                                          std::vector<ContentPack> packs, LocalLearningStore& learningStore);

    // ---------------------------------------------------------------------------------------
    // Imported, curated and repertoire pieces

    void registerImportAttempt(const ImportedPracticeContext& context,
                               std::optional<Uuid> attemptID = std::nullopt);
    void recordImportedAssessment(const PerformanceAssessment& assessment, const Uuid& attemptID,
                                  const std::string& resultID);
    std::optional<std::string> importResultStatus(const std::optional<std::string>& fileID,
                                                  bool waitMode) const;

    bool startRepertoireRehearsal(const RepertoirePieceDefinition& piece, const ContentPack& pack,
                                  const std::vector<ContentPack>& installedContents,
                                  const std::vector<LearningEvidence>& evidence,
                                  const std::string& sectionID);
    void updateRepertoireRehearsal(std::optional<double> speed, std::optional<PracticePart> part);
    void playRepertoireRehearsal();
    void closeRepertoireRehearsal();
    std::optional<std::string> previewPiece(const TrackDefinition& track, const std::string& pieceID,
                                            const std::filesystem::path& packFolder,
                                            const std::optional<ContentPack>& pack);
    static bool isRepertoirePieceUnlocked(const RepertoirePieceDefinition& piece, const ContentPack& pack,
                                          const std::vector<ContentPack>& installedContents,
                                          const std::vector<LearningEvidence>& evidence);
    std::optional<std::string> practiseCuratedPiece(const CuratedMusicPiece& piece,
                                                    const std::filesystem::path& catalogueFolder);
    void closeCuratedPractice();

    void startImportWait(const TrackDefinition& track, const ImportedPracticeContext& context, bool restart);
    void handleImportWaitEvent(const MIDIInputEvent& event);
    void interruptImportWait();
    void recordImportWaitResult(const WaitForNotesSession& session);

    const std::optional<WaitForNotesSession>& importWaitSession() const { return importWaitSession_; }
    const std::string& importWaitMessage() const { return importWaitMessage_; }
    std::int64_t importWaitWrongAttacks() const { return importWaitWrongAttacks_; }
    std::int64_t importWaitJudgedKeys() const { return importWaitJudgedKeys_; }

    // ---------------------------------------------------------------------------------------
    // Lessons: keys, focus, switching, checkpoints and run actions

    // Which focus key a session change clears.
    enum class FocusToClear { lesson, imported };

    // A lesson's checkpoint as the dashboard and the learn page see it.
    struct CheckpointStatus {
        bool inProgress = false;
        bool completed = false;
        bool needsRecovery = false;
        std::optional<Instant> modifiedAt;
        // In progress, and standing on the lesson's closing result: every step is behind the
        // learner, only the step that ends the run is left.
        bool onClosingResult = false;
        std::int64_t stepIndex = 0; // of a readable run
        // The run holds results not saved yet: evidence pending or outcomes not turned into it.
        bool holdsUnsavedWork = false;

        bool operator==(const CheckpointStatus&) const = default;
    };

    // The three keys of a checkpoint read without restoring the whole state, and whether it
    // holds results not saved yet.
    struct Projection {
        std::string key;
        std::string packVersion;
        LessonRunCheckpoint run;
        bool holdsUnsavedWork = false;
    };

    static std::string lessonKey(const std::string& packID, const std::string& lessonID,
                                 const std::string& packVersion);
    // Whether the lesson's run has ended, as every screen tells runs apart: a run on its closing
    // result counts once its results are saved. Playing such a lesson again starts a new run.
    static bool isRunFinished(const InstalledLessonState& state);
    std::shared_ptr<InstalledLessonState> lessonState(const std::string& key,
                                                      const std::optional<LessonDefinition>& lesson,
                                                      const std::string& packVersion);
    void activateSession(const std::string& key, FocusToClear focusToClear);
    bool focusLesson(const std::string& key);
    bool openLesson(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                    const LessonDefinition& lesson, const ContentPack& pack);
    void focusImport(const std::string& key);
    bool canLeaveActiveLesson() const;
    std::optional<std::string> switchToPendingLesson();
    void returnToActiveLesson();
    void keepActiveLesson();
    void interruptLessonForDisconnect();
    void packVersionActivated(const std::string& packID, const std::string& version);
    void forgetEngineeringLessons();

    std::filesystem::path checkpointURL(const std::string& key) const;
    // The body of each lesson state's checkpoint callback.
    void writeCheckpoint(const std::weak_ptr<InstalledLessonState>& state, const std::string& key,
                         const std::string& restoreKey, const std::string& packVersion,
                         const std::filesystem::path& file);
    // Checkpoints are written on a worker in the order they change. This blocks until every
    // write asked for is on disk (a failure's status still reaches its lesson on the next
    // turn of the event loop); whatever reads the files back calls it first.
    void settleCheckpointWrites() const;
    CheckpointStatus checkpointStatus(const std::string& key, const std::optional<LessonDefinition>& lesson,
                                      const std::optional<std::string>& packVersion) const;
    // What every saved run's file under `supportRoot` says, read on a worker before the home
    // page's first refresh, which then reads none of them on the GUI thread. Safe on any thread.
    class CheckpointsReadAhead;
    static std::shared_ptr<const CheckpointsReadAhead>
    readCheckpointsAhead(const std::filesystem::path& supportRoot);
    // Keeps what was read ahead; a file changed since has another identity and is read again.
    void keepCheckpointsReadAhead(const CheckpointsReadAhead& readAhead);
    // (lesson key, version) of a saved run in another installed version of the pack.
    std::optional<std::pair<std::string, std::string>>
    checkpointInOtherVersion(const ContentPackLibrary& library, const std::string& packID,
                             const std::string& lessonID, const std::string& currentVersion) const;
    // Both act on the key's checkpoint when its restore failed, else on the damaged checkpoint
    // that holds back new runs (damagedCheckpoint), so that a lesson refused for it offers the
    // way out.
    void revealCheckpoint(const std::string& key);
    // Moves the checkpoint into "ArchivedCheckpoints"; returns the archived file. Throws. A file
    // already gone (removed in the file manager meanwhile) counts as dealt with: the block lifts
    // as for an archived one, and the path returned is empty. The lesson's status then says
    // whether it can start, or what still holds it back.
    std::filesystem::path archiveCheckpoint(const std::string& key);
    // A folder entry that holds back every new run and that no lesson's restore has claimed (a
    // stray file that cannot be read or decoded, or a copy of a checkpoint under another name
    // that lists unsaved work): no lesson's own recovery panel would name it. Known after a
    // refused start or a search.
    const std::optional<std::filesystem::path>& damagedCheckpoint() const { return damagedCheckpoint_; }
    const std::optional<std::filesystem::path>& findDamagedCheckpoint();
    // What the damaged checkpoint is and why nothing starts, in one sentence ("A saved lesson
    // checkpoint cannot be decoded, so no lesson can start."), and the whole message with its way
    // out, as the lesson's card shows it; none without one.
    static std::string damagedCheckpointCause(LessonCheckpointFiles::Damage damage);
    static std::string damagedCheckpointMessage(LessonCheckpointFiles::Damage damage);
    std::optional<std::string> damagedCheckpointCause() const;
    std::optional<std::string> damagedCheckpointMessage() const;

    // Why a new run of the lesson would be refused now, in the words the refusal leaves on the
    // state; none when it would start. A lesson blocked by its own saved run answers with the
    // cause it already shows.
    std::optional<std::string> newLessonRunRefusal(const InstalledLessonState& state);
    bool startNewLessonRun(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                           const LessonDefinition& lesson, const ContentPack& pack, bool forceFocus);
    bool claimWorkspaceAction(InstalledLessonState& state, std::int64_t revision);
    bool advancePresentedStep(InstalledLessonState& state, const std::string& stepID);
    bool continueLesson(InstalledLessonState& state);
    bool restartLessonStep(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                           const std::string& stepID);
    bool reopenLessonStep(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                          const std::string& stepID);
    bool startOptionalPractice(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                               const ContentPack& pack, const std::string& stepID,
                               const std::map<std::string, std::filesystem::path>& mediaAssets);

    // ---------------------------------------------------------------------------------------
    // Lesson takes, evidence and wait mode

    // What the coordinator remembers of a lesson whose step runs in wait mode.
    struct LessonWaitContext {
        std::string key;
        std::shared_ptr<InstalledLessonState> state;
        LessonDefinition lesson;
        ContentPack pack;
        TrackDefinition track;
        LocalLearningStore* learningStore = nullptr;
        std::shared_ptr<const CurriculumRegistry> registry;
    };

    // `attemptID` none: the engine's current attempt.
    void recordLessonAssessment(const PerformanceAssessment& assessment, std::optional<Uuid> attemptID);
    void recordLessonResult(const std::shared_ptr<InstalledLessonState>& state,
                            const LessonDefinition& lesson, const ContentPack& pack,
                            LocalLearningStore* learningStore,
                            std::shared_ptr<const CurriculumRegistry> registry);
    // Hands the store the results that installed lessons' checkpoints hold unsaved, as a crash
    // between a finished step and its save leaves them; the store skips what it holds already.
    // Returns at once: each save ends as a lesson's own does. Lessons needing recovery are left.
    void resumeLessonResultSaves(const std::vector<InstalledContentPack>& installedPacks,
                                 LocalLearningStore* learningStore);
    // The same, and returns once no result save is in flight.
    QCoro::Task<void> savePendingLessonResults(std::vector<InstalledContentPack> installedPacks,
                                               LocalLearningStore* learningStore);
    // A lesson result the learner was shown that is neither in the store nor in a checkpoint
    // on disk, as its lesson tells it: quitting now would lose it. Waits for the checkpoint
    // writes asked for so far and takes their answers first.
    std::optional<std::string> resultHeldOnlyInMemory();

    void startLessonWait(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                         const LessonDefinition& lesson, const ContentPack& pack,
                         const std::optional<TrackDefinition>& track,
                         const std::optional<AssessmentProfileDefinition>& profile,
                         LocalLearningStore* learningStore,
                         std::shared_ptr<const CurriculumRegistry> registry);
    void handleLessonWaitEvent(const MIDIInputEvent& event);
    bool endOptionalPractice(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                             const LessonDefinition& lesson, const ContentPack& pack,
                             LocalLearningStore* learningStore,
                             std::shared_ptr<const CurriculumRegistry> registry);
    static std::string waitTargetText(const std::vector<std::int64_t>& pitches);
    const std::map<std::string, LessonWaitContext>& lessonWaitContexts() const { return lessonWaitContexts_; }

    // ---------------------------------------------------------------------------------------
    // A lesson's supplied MIDI file

    static constexpr const char* suppliedPieceUnavailable =
        "Stop playback and finish saving before opening the supplied piece.";
    static constexpr const char* suppliedOriginalMismatch =
        "The supplied original does not match its verified source.";
    static constexpr const char* suppliedCheckRefused =
        "Return to this lesson after playback and saving finish, then check this item again.";
    static constexpr const char* suppliedItemWaiting = "This item is still waiting. ";
    static constexpr const char* suppliedItemWaitingAdvice =
        " Use both supplied tracks with left/right hands and the same reviewed A50 version.";

    // Copies the pack's MIDI asset into the imported-MIDI library and returns its stored ID.
    // Throws ProgrammeActionError with one of the two texts above, or the file layer's or the
    // library's own error; nothing is stored then.
    std::string importSuppliedMIDI(const ImportLessonRequirement& requirement, const PackManifest& manifest,
                                   const std::filesystem::path& packFolder);
    void openSuppliedMIDIWorkflow(const std::string& fileID, const std::string& returnLessonKey,
                                  const std::shared_ptr<InstalledLessonState>& state);
    // Run once when the supplied-music sheet goes, however it was closed.
    void returnFromSuppliedMIDIWorkflow(const std::string& returnLessonKey,
                                        const std::shared_ptr<InstalledLessonState>& state);
    // None when the item passed and the step was completed; otherwise what to tell the learner.
    std::optional<std::string>
    checkSuppliedMIDIWorkflow(const std::string& key, const std::shared_ptr<InstalledLessonState>& state,
                              const ContentPack& pack, const LessonDefinition& lesson,
                              const std::string& stepID, LocalLearningStore* learningStore,
                              std::shared_ptr<const CurriculumRegistry> registry);

signals:
    void repertoireRehearsalChanged();
    void curatedPracticeRequestChanged();
    void suppliedMIDIRequestChanged();
    void activeKeyChanged();
    void focusedLessonKeyChanged();
    void focusedImportKeyChanged();
    void pendingLessonFocusKeyChanged();
    void pendingImportSavesChanged();
    void pendingImportQueueIssueChanged();
    void libraryReadyChanged();
    void recoveryProblemChanged();
    void libraryOperationChanged();
    void evidenceSavesInFlightChanged();
    void importResultRevisionChanged();
    void lessonEvidenceRevisionChanged();
    void importWaitSessionChanged();
    void importWaitMessageChanged();
    void importWaitWrongAttacksChanged();
    void importWaitJudgedKeysChanged();
    void checkpointRecoveryIssuesChanged();
    // A judged take or the wait mode's found notes have just changed the run of `state`. Its
    // checkpoint is written when the handlers return, so what they change goes in the same write.
    void lessonRunJudged(const InstalledLessonState* state);

private:
    // Assigns a published field and signals when its value changed.
    template <class T, class U>
    void publish(T& field, U&& value, void (PracticeSessionController::*changed)()) {
        if (field == value)
            return;
        field = std::forward<U>(value);
        emit(this->*changed)();
    }

    // The lesson and pack a result came from, shared by the steps of its save.
    using LessonSource = std::shared_ptr<const std::pair<LessonDefinition, ContentPack>>;
    // The store's answer to a lesson result's save.
    void finishLessonResultSave(const std::weak_ptr<InstalledLessonState>& state, const Uuid& runID,
                                std::exception_ptr failure, const LessonSource& source,
                                LocalLearningStore* learningStore,
                                std::shared_ptr<const CurriculumRegistry> registry);
    // The lesson key under which `state` is kept; none for a state that is not.
    std::optional<std::string> keyOf(const InstalledLessonState& state) const;
    // What the lesson is told of its failed saves: its result's, its place's, or both.
    std::optional<std::string> saveProblem(const std::string& key, const InstalledLessonState& state) const;
    // A checkpoint write of the lesson `key` was answered.
    void checkpointWritten(const std::string& key, InstalledLessonState& state, std::exception_ptr failure);
    // Runs `then` on the GUI thread once the checkpoints changed so far, and by the batches
    // open now, are on disk (or failed, which their lessons have been told first).
    void afterCheckpointWrites(std::function<void()> then);
    // Writes the checkpoints that still list as pending evidence the store has saved since, for
    // what reads the files themselves next (the next process, retirement); false when none does.
    bool writeCheckpointsSavedSinceWritten();

    // ---- State, start and event routing (coordinator core)
    void routeAssessment();
    void routeLoopPasses();
    void routeInputEvent(const MIDIInputEvent& event);
    // Drops a lesson's registered takes and its wait context.
    void dropLessonContexts(const std::string& key);
    void setActiveKey(std::optional<std::string> key) {
        publish(activeKey_, std::move(key), &PracticeSessionController::activeKeyChanged);
    }
    void setFocusedLessonKey(std::optional<std::string> key) {
        publish(focusedLessonKey_, std::move(key), &PracticeSessionController::focusedLessonKeyChanged);
    }
    void setFocusedImportKey(std::optional<std::string> key) {
        publish(focusedImportKey_, std::move(key), &PracticeSessionController::focusedImportKeyChanged);
    }
    void setPendingLessonFocusKey(std::optional<std::string> key) {
        publish(pendingLessonFocusKey_, std::move(key),
                &PracticeSessionController::pendingLessonFocusKeyChanged);
    }
    void raiseImportResultRevision();
    void raiseLessonEvidenceRevision();

    // ---- Practice gate
    // True when a lesson state holds evidence not saved yet or outcomes not turned into
    // evidence yet; with `countSaving`, also when one is saving.
    bool lessonStatesHoldUnsavedWork(bool countSaving) const;

    // ---- Lessons: fills a new state from its checkpoint file, or records why it cannot
    void restoreLessonState(const std::string& key, InstalledLessonState& state,
                            const std::string& restoreKey, const std::string& packVersion,
                            const std::filesystem::path& file, const LessonDefinition& lesson);
    // The lesson's status once its damaged checkpoint is archived (or found gone: not `archived`).
    std::optional<std::string> statusAfterArchive(const InstalledLessonState& state, bool archived);

    // ---- Imported pieces: what a removed piece leaves behind, cleared by their owner
    void forgetImportedPiece(const std::string& fileID);
    // Whether a rehearsal, preview or curated sheet may take practice over now.
    bool mayTakePracticeOver() const;
    // Stops practice, forgets the takes and wait context of the lesson that held it, and
    // gives practice to `key`, through activateSession when `activate` is set.
    void takePracticeOver(const std::string& key, bool activate);
    // Gives practice back to the holder a rehearsal or curated sheet took it from.
    void returnPractice(const std::optional<std::string>& activeKey,
                        const std::optional<std::string>& focusedLessonKey);
    // Publishes the imported wait mode's session, message and wrong-key count.
    void publishImportWait();
    std::optional<MetronomeAudioCheck::ContinuationScope> continuationOf(const Uuid& attemptID) const;
    // The last bar of a stored piece's practice arrangement, for a range that runs to the end.
    std::optional<std::int64_t> lastBarOf(const std::string& fileID) const;

    Clock& clock_;
    std::filesystem::path supportRoot_;
    std::unique_ptr<MetronomeAudioCheck> audio_;

    // Published.
    std::optional<RepertoireRehearsalRequest> repertoireRehearsal_;
    std::optional<CuratedPracticeRequest> curatedPracticeRequest_;
    std::optional<SuppliedMIDIRequest> suppliedMIDIRequest_;
    std::optional<std::string> activeKey_;
    std::optional<std::string> focusedLessonKey_;
    std::optional<std::string> focusedImportKey_;
    std::optional<std::string> pendingLessonFocusKey_;
    bool libraryReady_ = false;
    std::optional<std::string> recoveryProblem_;
    std::optional<std::string> libraryOperation_;
    std::int64_t evidenceSavesInFlight_ = 0;
    std::int64_t importResultRevision_ = 0;
    std::int64_t lessonEvidenceRevision_ = 0;
    std::optional<WaitForNotesSession> importWaitSession_;
    std::string importWaitMessage_;
    std::int64_t importWaitWrongAttacks_ = 0;
    std::int64_t importWaitJudgedKeys_ = 0;
    std::map<std::string, std::string> checkpointRecoveryIssues_;
    std::optional<std::filesystem::path> damagedCheckpoint_;
    LessonCheckpointFiles::Damage damagedCheckpointDamage_ = LessonCheckpointFiles::Damage::undecodable;

    // Shared by the lesson flows.
    std::map<std::string, std::shared_ptr<InstalledLessonState>> lessonStates_;
    std::map<Uuid, LessonAttemptContext> lessonAttempts_;
    std::map<std::string, LessonWaitContext> lessonWaitContexts_;

    // The retry queue with its file.
    std::unique_ptr<ImportedResultRetryQueue> retryQueue_;

    // The single-flight library recovery, kept after it ends.
    struct Recovery;
    std::shared_ptr<Recovery> recovery_;

    // The engine's tick every 0.1 s, and the subscriptions.
    std::unique_ptr<RepeatingCall> tickTimer_;
    QMetaObject::Connection midiSubscription_;
    bool midiAttached_ = false;

    // Private state of each part, defined beside its code.
    std::unique_ptr<LessonSessionsState> lessons_;
    // What each checkpoint file said when it was last read, with the file's identity: the
    // dashboard asks for every lesson's status at each refresh, and only a file that has
    // changed since is read and decoded again.
    struct ReadProjection {
        bool missing = true;
        bool readable = false;
        std::optional<Projection> projection;
    };
    ReadProjection readProjection(const std::filesystem::path& file) const;
    static ReadProjection readAndDecode(const std::filesystem::path& file);
    mutable std::map<std::filesystem::path, std::pair<FileIdentity, ReadProjection>> readProjections_;
    std::unique_ptr<LessonResultsState> lessonResults_;
    std::unique_ptr<ImportedPracticeState> imported_;
};

} // namespace tonemoor
