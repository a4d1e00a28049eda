#pragma once

#include "app/home/DashboardSnapshot.h"
#include "app/pieces/CoursePieces.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/LocalStoreOpening.h"
#include "app/shell/root/RootPractice.h"
#include "app/shell/root/RootWindowModel.h"
#include "app/state/Destination.h"
#include "app/state/InstalledRepertoirePiece.h"
#include "app/state/RootLookups.h"
#include "app/state/RootState.h"
#include "core/base/Clock.h"
#include "core/base/PreferenceStore.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/CurriculumRegistry.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

class LocalAttemptStore;
class LocalLearningStore;
class MIDIService;
class PracticeSessionController;

// What the main window is made with. The services outlive the controller; either store may be
// absent, with the reason in its issue text. The controller alone works without the MIDI
// service and the coordinator; the window's pages and sheets need both.
struct RootServices {
    MIDIService* midi = nullptr;
    PracticeSessionController* practice = nullptr;
    // What the window reads of practice; none: the coordinator above.
    RootPractice* rootPractice = nullptr;
    LocalAttemptStore* attemptStore = nullptr;
    std::optional<std::string> attemptStorageIssue;
    LocalLearningStore* learningStore = nullptr;
    std::optional<std::string> learningStorageIssue;
    // What the system said when a store could not be opened.
    std::optional<std::string> attemptStorageCause;
    std::optional<std::string> learningStorageCause;
    // Opens the stores not given above, off the GUI thread, when the library is prepared (at
    // start and at every retry); none: the stores above are all there is.
    LocalStoreOpener* storeOpener = nullptr;
    const RuntimeProfile* profile = nullptr;
    PreferenceStore* defaults = nullptr; // the profile's preference store
    Clock* clock = nullptr;              // the current date for progress
    // Where the shipped packs and the curated catalogue are; none when the build has none.
    std::optional<std::filesystem::path> resourcesFolder;
    // The engineering tools: the content library's engineering section and the example it
    // previews. The shipped program sets the build's switch here.
    bool engineeringTools = false;
    // The bytes of the engineering example's pack.json; none: the example compiled in.
    std::optional<std::string> engineeringExample;
};

// The root of the main window without its widgets: it owns the window's state and every
// operation the sidebar, the pages, the sheets and the prompt call. Pages are given plain
// values and these operations; nothing else holds the root's state. Lives on the GUI thread.
class RootController final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* showEngineeringContentKey = "showEngineeringContent";
    static constexpr const char* libraryFolderName = "Library";

    explicit RootController(RootServices services, QObject* parent = nullptr);
    ~RootController() override;

    RootState& state() { return state_; }
    const RootState& state() const { return state_; }
    const RootServices& services() const { return services_; }
    PracticeSessionController& practice() const { return *services_.practice; }
    RootPractice& practiceView() const { return *practiceView_; }
    MIDIService& midi() const { return *services_.midi; }
    LocalLearningStore* learningStore() const { return services_.learningStore; }
    LocalAttemptStore* attemptStore() const { return services_.attemptStore; }
    Instant now() const;

    // --- The window -------------------------------------------------------------------
    // Chooses a destination. A change stops any practice first and rebuilds the dashboard;
    // choosing the destination already selected does nothing.
    void setSelection(std::optional<Destination> destination);
    std::string navigationTitle() const;
    bool showsSidebar() const;
    bool showsTestProfileBanner() const;
    RootWindowModel::DetailContent detailContent() const;
    RootWindowModel::DetailLayers detailLayers() const;
    bool showsProgrammeButton() const;
    bool showEngineeringContent() const;
    void setShowEngineeringContent(bool show);
    bool engineeringTools() const { return services_.engineeringTools; }
    // The start-up task, run once when the window first appears: the library bootstrap.
    void startUp();

    // --- Sheets, the lesson-switch prompt and the actions handed to pages -------------
    // The prompt while the coordinator holds a pending lesson, else none.
    std::optional<RootWindowModel::LessonSwitchPrompt> lessonSwitchPrompt() const;
    // The prompt's three buttons, and its dismissal in any other way.
    void returnToCurrentLesson();
    void endCurrentAndOpenSelected();
    void keepCurrentLesson();
    void dismissLessonSwitchPrompt();

    void showContentLibrary();
    void setShowingContentLibrary(bool showing);
    void showProgramme();
    void setShowingProgramme(bool showing);
    // The learner's own MIDI files, on the MIDI practice screen.
    void showMIDIFiles();
    void setShowingMIDIFiles(bool showing);
    // Closing the supplied-MIDI sheet drops its request; closing the curated sheet ends the
    // curated practice.
    void closeSuppliedMIDIWorkflow();
    void closeCuratedPractice();

    // The home page's actions.
    void continueLesson(const std::string& lessonKey) { openLesson(lessonKey); }
    void openJourney();
    void openPracticeTab();
    void openPieces();
    void openA50();
    void openBackupTools();
    void openPiece(const std::string& pieceID);
    // A course piece's status as its cards show it, remembered until the packs or the evidence
    // change.
    std::string repertoireStatus(const InstalledRepertoirePiece& piece) const;
    // A curated piece's practice status, by the rule of the Pieces page, remembered until the
    // dashboard is next rebuilt (a saved result or a library change rebuilds it).
    std::string curatedStatus(const CuratedMusicPiece& piece) const;
    // The packs of the installed list, in its order.
    std::vector<ContentPack> installedContents() const;
    // The lesson screen's and the programme's "learning history changed": reloads in a task.
    void learningHistoryChanged();
    // Opens the lesson after a cleared one; see nextLessonAction.
    void openNextLesson(const InstalledLesson& next);
    // The programme's lesson: closes the programme and opens the lesson in the installed
    // version of its pack ("1.0.0" when the pack is not installed).
    void openProgrammeLesson(const std::string& packID, const std::string& lessonID);
    // The status page's "Retry backup recovery": retries the preparation in a task.
    void retryRecovery();
    // The sidebar's "Settings".
    void showSettings() { emit settingsRequested(); }
    // The A50 preset reference, over the programme sheet when it is open (its "Preset reference").
    void showPresetReference() { emit presetReferenceRequested(); }

    // --- Installed packs, learning evidence and lesson lookups ------------------------
    ContentPackLibrary packLibrary() const;
    void refreshInstalledPacks();
    // As refreshInstalledPacks with the library read on a worker, and without the dashboard.
    QCoro::Task<> loadInstalledPacks();
    // Reads the learning history from its store, then rebuilds the dashboard.
    QCoro::Task<> reloadLearningEvidence();
    // The read alone; yields whether the state has the store's history now.
    QCoro::Task<bool> loadLearningEvidence();
    std::optional<CurriculumRegistry> playableRegistry() const;
    std::optional<std::string> pendingPackActivationIssue() const;
    static bool isLearnerPack(const ContentPack& pack) { return RootLookups::isLearnerPack(pack); }
    std::string skillTitle(const std::string& skillID, const ContentPack* pack = nullptr) const;
    std::vector<QuestPlacement> questPlacements(const WorldDefinition& world,
                                                const std::string& packID) const;
    std::vector<InstalledRepertoirePiece> repertoirePieces() const;
    std::optional<InstalledLesson> focusedLesson() const;
    bool isLessonCleared(const LessonDefinition& lesson, const InstalledContentPack& installed) const;
    bool isLessonAvailable(const LessonDefinition& lesson, const InstalledContentPack& installed) const;
    // The lesson a key names, in an active pack or another installed version of it.
    std::optional<InstalledLesson> lessonWithKey(const std::string& key) const;
    // The action that opens the next lesson, or none.
    std::optional<std::function<void()>> nextLessonAction(const LessonDefinition& lesson,
                                                          const InstalledContentPack& installed);
    std::optional<std::string> requiredActivityID(const LessonDefinition& lesson,
                                                  const InstalledContentPack& installed) const;

    // --- Filled by the dashboard and the Learn destination ----------------------------
    // Replaces the state's dashboard with a newly computed snapshot.
    void refreshDashboard();
    // Reads the imported pieces' records and the saved lesson runs on a worker, so that the
    // next refresh finds them decoded; the start-up does it before its first refresh.
    QCoro::Task<> readImportedPieces();
    // Marks the content's own MIDI copies that a release before the content mark made, from
    // their names and bytes, on a worker; what cannot be marked stays listed as the learner's
    // and is said on standard error.
    QCoro::Task<> markEarlierContentCopies();
    // The home page's words for a learning store that could not be opened, with its cause.
    std::vector<std::string> storeIssueLines() const;
    // The next lesson of the current dashboard snapshot, for the Learn page; none without one.
    std::optional<std::string> nextLessonKey() const;
    // Opens a lesson key on the Journey tab of the Learn destination.
    void openLesson(const std::string& lessonKey);
    // Opens a world on the Journey tab (its pack ID, ":" and its ID), or none for every world.
    void setSelectedWorldKey(std::optional<std::string> worldKey);
    // Expands or collapses the Practice tab's "Library and backup" group.
    void setShowingBackupTools(bool showing);

    // --- Filled by the library bootstrap and retirement --------------------------------
    // Set to exactly "1", retires learner content once the library is ready at start-up.
    static constexpr const char* retireContentVariable = "TONEMOOR_RETIRE_CONTENT";
    static bool retirementRequested(const char* value);

    // The start-up task: the catalogue, then the library preparation, then the check of the
    // lessons that curated pieces suggest.
    QCoro::Task<> startUpTask();
    QCoro::Task<> loadBundledCatalogue();
    // Opens the stores that are not open yet through the services' opener.
    QCoro::Task<> openStores();
    void setStoreIssues(const LocalStoreIssues& issues);
    QCoro::Task<> prepareLibrary(bool retry);
    QCoro::Task<> retryLibraryPreparation() { return prepareLibrary(true); }
    void checkSuggestedLessons();
    // The operation that finishes the complete-backup restores a quit interrupted and yields
    // how many it finished, for the coordinator's recovery.
    std::function<QCoro::Task<std::int64_t>()> interruptedRestoreRecovery() const;
    QCoro::Task<> retireLearnerContent();
    // With the engineering tools on, decodes the compiled-in engineering example off the GUI
    // thread into the state's preview, or its error; installs nothing. Without them, nothing.
    QCoro::Task<> installBundledEngineeringExample();

signals:
    // The window opens the settings window.
    void settingsRequested();
    // A lesson was asked for; it opens over the next turns, as the state is published.
    void lessonRequested();
    // The sheets present a new preset reference.
    void presetReferenceRequested();

private:
    // The profile's support folder, else the coordinator's; empty without either.
    std::filesystem::path supportRoot() const;
    void observePractice();
    void armDayChange();
    void startTask(std::function<QCoro::Task<>()> makeTask);

    RootServices services_;
    RootState state_;
    // The imported pieces as the dashboard last listed them; the GUI thread's own.
    ImportedPiecesReader importedPieces_;
    std::unique_ptr<RootPractice> ownPracticeView_;
    RootPractice* practiceView_ = nullptr;
    bool started_ = false;
    bool midiConnected_ = false;
    std::optional<Clock::CallID> dayChangeCall_;
    // What the library's preparation did with installed copies of the course that differed
    // from the included ones, for the home page.
    std::optional<std::string> setAsideNotice_;
    // The course pieces' statuses for the packs and evidence of the state's revisions.
    mutable CoursePieceStatuses pieceStatuses_;
    mutable std::map<std::string, std::string> curatedStatuses_;
};

} // namespace tonemoor
