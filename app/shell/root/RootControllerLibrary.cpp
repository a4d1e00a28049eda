// The root controller's library work: the bootstrap at start-up (catalogue, restore recovery,
// an interrupted retirement, the shipped curriculum, readiness) and the retirement of learner
// content that the environment asks for.

#include "app/shell/root/RootController.h"

#include "app/library/LearningBackupAssembly.h"
#include "app/practice/coordinator/InterruptedRestoreRecovery.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/platform/Tasks.h"
#include "app/state/BackupPreferences.h"
#include "app/state/RootLookups.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "core/backup/LearnerContentRetirement.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/content/BundledCurriculum.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentDiagnostic.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <variant>

namespace tonemoor {

namespace {

constexpr const char* restoreCompletedText = "An interrupted backup restore was completed safely.";
constexpr const char* preparationFailurePrefix = "Included lessons could not be prepared: ";
constexpr const char* catalogueFailurePrefix = "The bundled music catalogue could not be verified: ";
constexpr const char* retirementLabel = "Preparing beginner library…";
constexpr const char* storesMissingText = "Learning stores must be available before retirement.";
constexpr const char* retirementRefusalText =
    "A saved result or checkpoint needs recovery before content retirement. All files are preserved.";
constexpr const char* retirementDoneText = "Beginner library prepared. Recovery archive: ";
constexpr const char* packsFolderName = "Packs";

} // namespace

bool RootController::retirementRequested(const char* value) {
    return value != nullptr && std::strcmp(value, "1") == 0;
}

QCoro::Task<> RootController::startUpTask() {
    // A task still waiting when the window goes away ends at its next step.
    const QPointer<RootController> self(this);
    QCoro::Task<> catalogue = loadBundledCatalogue();
    co_await catalogue;
    if (!self)
        co_return;
    QCoro::Task<> preparation = prepareLibrary(false);
    co_await preparation;
    if (!self)
        co_return; // the window closed meanwhile
    checkSuggestedLessons();
}

QCoro::Task<> RootController::loadBundledCatalogue() {
    const QPointer<RootController> self(this);
    // Reading and checking the catalogue's files runs off the GUI thread.
    using Loaded = std::variant<CuratedMusicLibrary, std::string>;
    auto loading = Tasks::result(std::async(std::launch::async, [folder = services_.resourcesFolder]() -> Loaded {
        try {
            if (!folder)
                throw Error("The application's resources folder could not be found.");
            return CuratedMusicLibrary::loadBundled(*folder / libraryFolderName);
        } catch (const std::exception& error) {
            return std::string(catalogueFailurePrefix) + error.what();
        }
    }));
    Loaded loaded = co_await std::move(loading);
    if (!self)
        co_return;
    if (auto* catalogue = std::get_if<CuratedMusicLibrary>(&loaded)) {
        state_.curatedCatalogue = std::move(*catalogue);
        state_.curatedCatalogueIssue.reset();
    } else {
        state_.curatedCatalogueIssue = std::get<std::string>(std::move(loaded));
    }
    state_.publish();
}

QCoro::Task<> RootController::openStores() {
    LocalStoreOpener* opener = services_.storeOpener;
    if (!opener || !services_.profile || (services_.learningStore && services_.attemptStore))
        co_return;
    const QPointer<RootController> self(this);
    // Opening a store creates or checks its file and synchronises it: off the GUI thread.
    auto opening = Tasks::result(std::async(std::launch::async, [opener, profile = *services_.profile] {
        return LocalStoreOpening::open(profile, opener);
    }));
    const LocalStoreIssues issues = co_await std::move(opening);
    if (!self)
        co_return;
    setStoreIssues(issues);
    services_.attemptStore = opener->attemptStore();
    services_.learningStore = opener->learningStore();
    state_.publish();
}

void RootController::setStoreIssues(const LocalStoreIssues& issues) {
    // Each store the learner cannot use is said once on standard error, with its cause, in one
    // write: standard error is unbuffered, and a reader must never see the issue without its cause.
    const auto tell = [](const std::optional<std::string>& issue, const std::optional<std::string>& cause,
                         const std::optional<std::string>& told) {
        if (issue && issue != told)
            std::cerr << "tonemoor: " + *issue + (cause ? " " + *cause : std::string()) + "\n" << std::flush;
    };
    tell(issues.attemptStorageIssue, issues.attemptStorageCause, services_.attemptStorageIssue);
    tell(issues.learningStorageIssue, issues.learningStorageCause, services_.learningStorageIssue);
    services_.attemptStorageIssue = issues.attemptStorageIssue;
    services_.attemptStorageCause = issues.attemptStorageCause;
    services_.learningStorageIssue = issues.learningStorageIssue;
    services_.learningStorageCause = issues.learningStorageCause;
}

void RootController::checkSuggestedLessons() {
    if (!state_.curatedCatalogue)
        return;
    std::vector<ContentPack> packs;
    for (const auto& installed : state_.installedPacks)
        packs.push_back(installed.pack);
    try {
        CuratedMusicLibrary::verifySuggestedLessons(packs, state_.curatedCatalogue->pieces);
    } catch (const std::exception& error) {
        state_.curatedCatalogueIssue = error.what();
        state_.publish();
    }
}

std::function<QCoro::Task<std::int64_t>()> RootController::interruptedRestoreRecovery() const {
    PreferenceStore* defaults = services_.defaults;
    return tonemoor::interruptedRestoreRecovery(
        services_.profile ? services_.profile->supportRoot : std::filesystem::path(),
        A50RuntimeCompatibility::appVersion(), A50RuntimeCompatibility::supportedCapabilities(),
        services_.learningStore, [defaults](const PreferenceTexts& texts) {
            if (defaults)
                Tasks::runOnGuiThread([&] { BackupPreferences::save(*defaults, texts); });
        });
}

namespace {

// The store actions a retirement runs on its worker; each waits there for its store.
LearnerContentRetirement::Operations retirementOperations(LocalLearningStore* learningStore,
                                                          LocalAttemptStore* attemptStore) {
    LearnerContentRetirement::Operations operations;
    operations.deleteEvidence = [learningStore](const std::vector<Uuid>& ids) {
        learningStore->deleteIDs(ids).get();
    };
    operations.deleteDiagnostics = [attemptStore](const std::vector<Uuid>& ids) {
        if (!attemptStore)
            throw LearningBackupError::invalidFormat();
        attemptStore->deleteIDs(ids).get();
    };
    operations.fetchEvidence = [learningStore] { return learningStore->fetchAll().get().evidence; };
    return operations;
}

} // namespace

QCoro::Task<> RootController::prepareLibrary(bool retry) {
    const QPointer<RootController> self(this);
    PracticeSessionController* coordinator = services_.practice;
    if (!coordinator)
        co_return;
    // A library already open stays as it is: prepared again, it would install and read packs
    // under a restore or an install that the open library lets run, and could close it.
    if (!retry && coordinator->libraryReady())
        co_return;
    if (retry)
        coordinator->resetLibraryState();
    // At start, and again on a retry: a store that could not be opened, as in a data folder
    // that could not be written, is opened once the learner has put that right.
    QCoro::Task<> stores = openStores();
    co_await stores;
    if (!self)
        co_return;

    std::int64_t recovered = 0;
    std::optional<std::string> recoveryFailure;
    try {
        QCoro::Task<std::int64_t> recovery = coordinator->recoverLibrary(interruptedRestoreRecovery());
        recovered = co_await recovery;
    } catch (const std::exception& error) {
        recoveryFailure = error.what();
    }
    if (!self)
        co_return;
    if (recoveryFailure) {
        state_.libraryIssue = recoveryFailure;
        state_.publish();
        coordinator->reportLibraryProblem(*recoveryFailure);
        co_return;
    }
    if (recovered > 0) {
        state_.learningIssue = restoreCompletedText;
        state_.publish();
    }

    const std::filesystem::path supportRoot =
        services_.profile ? services_.profile->supportRoot : std::filesystem::path();
    std::optional<std::string> failure;
    const ContentPackLibrary library = packLibrary();
    // Installed copies of the course that differ from the included ones of their version go
    // here, so that a course once shipped with other bytes never stops the start; filled on the
    // worker, read here once it is done, whatever its outcome.
    const auto setAside = std::make_shared<SetAsidePacks>();
    setAside->folder = library.root().parent_path() / RootLookups::setAsidePacksFolderName;
    try {
        if (LearnerContentRetirement::hasPendingJournal(supportRoot)) {
            if (!services_.learningStore)
                throw LearningBackupError::invalidFormat();
            auto resumed = Tasks::result(LearnerContentRetirement::resumeOnWorker(
                supportRoot, retirementOperations(services_.learningStore, services_.attemptStore)));
            co_await std::move(resumed);
            if (!self)
                co_return;
            coordinator->forgetEngineeringLessons();
        }
        if (!services_.resourcesFolder)
            throw ContentPackLoadError::assetsRequireDirectory();
        // Checking, copying and hashing the shipped packs runs off the GUI thread.
        auto installing = Tasks::result(
            std::async(std::launch::async, [packs = *services_.resourcesFolder / packsFolderName, library,
                                            supportRoot, setAside] {
                // A pack install killed while it copied left its staging folder behind, and a
                // retirement killed before its journal the temporary files of its archive.
                library.removeAbandonedStaging();
                if (!supportRoot.empty())
                    LearnerContentRetirement::removeAbandonedArchiveWrites(supportRoot);
                BundledCurriculum::install(packs, library, setAside.get());
            }));
        co_await std::move(installing);
        if (!self)
            co_return;
    } catch (const std::exception& error) {
        failure = std::string(preparationFailurePrefix) + error.what();
    }
    if (!self)
        co_return;
    // Said once, and on the home page for as long as the program runs.
    if (const auto notice = RootLookups::setAsidePacksNotice(*setAside, !failure)) {
        std::cerr << "tonemoor: " << *notice << std::endl;
        setAsideNotice_ = notice;
        if (failure)
            *failure += " " + *notice;
    }
    if (failure) {
        state_.libraryIssue = failure;
        state_.publish();
        coordinator->reportLibraryProblem(*failure);
        co_return;
    }

    // Everything the dashboard reads is read on workers first, so that it is computed once, on
    // complete data, before the library is said to be ready and the home page shows it.
    QCoro::Task<> pieces = readImportedPieces();
    co_await pieces;
    if (!self)
        co_return;
    state_.libraryIssue.reset();
    QCoro::Task<> packs = loadInstalledPacks();
    co_await packs;
    if (!self)
        co_return;
    // Before anything lists the learner's MIDI files: the content's copies are not among them.
    QCoro::Task<> copies = markEarlierContentCopies();
    co_await copies;
    if (!self)
        co_return;
    QCoro::Task<bool> evidence = loadLearningEvidence();
    co_await evidence;
    if (!self)
        co_return;
    // The pages have just followed the packs and the history; the dashboard, which they follow
    // again, is computed in a turn of its own, so the window is never held for both at once.
    auto turn = Tasks::nextTurn();
    co_await turn;
    if (!self)
        co_return;
    refreshDashboard();
    coordinator->markLibraryReady();
    // Results a crash kept from the store between a lesson's press and its save are saved now:
    // until then their lesson is not finished and every new run is held back. Each save that
    // ends reports new history, which refreshes the dashboard.
    if (services_.learningStore)
        coordinator->resumeLessonResultSaves(state_.installedPacks, services_.learningStore);
    if (retirementRequested(std::getenv(retireContentVariable))) {
        QCoro::Task<> retirement = retireLearnerContent();
        co_await retirement;
        if (!self)
            co_return;
        refreshDashboard();
    }
}

QCoro::Task<> RootController::markEarlierContentCopies() {
    PracticeSessionController* coordinator = services_.practice;
    if (!coordinator)
        co_return;
    const ImportedMIDILibrary library(coordinator->supportRoot() /
                                      PracticeSessionController::importedLibraryFolderName);
    auto marking = Tasks::result(
        std::async(std::launch::async, [library, names = RootLookups::contentCopyNames(state_)] {
            try {
                return library.markEarlierContentCopies(names);
            } catch (const std::exception& error) {
                return ImportedMIDILibrary::ContentCopyMarking{{}, {error.what()}};
            }
        }));
    const ImportedMIDILibrary::ContentCopyMarking marked = co_await std::move(marking);
    for (const std::string& error : marked.errors)
        std::cerr << "tonemoor: a MIDI copy of the course could not be told from your own files: " << error
                  << std::endl;
}

QCoro::Task<> RootController::retireLearnerContent() {
    const QPointer<RootController> self(this);
    PracticeSessionController* coordinator = services_.practice;
    if (!coordinator)
        co_return;
    LocalLearningStore* learningStore = services_.learningStore;
    LocalAttemptStore* attemptStore = services_.attemptStore;
    if (!learningStore || !attemptStore) {
        coordinator->reportLibraryProblem(storesMissingText);
        co_return;
    }
    coordinator->stopPractice();
    coordinator->flushPendingImportSaves();
    QCoro::Task<> saves = coordinator->savePendingLessonResults(state_.installedPacks, learningStore);
    co_await saves;
    if (!self)
        co_return;
    if (!coordinator->beginLibraryOperation(retirementLabel)) {
        coordinator->reportLibraryProblem(retirementRefusalText);
        co_return;
    }

    const std::filesystem::path supportRoot =
        services_.profile ? services_.profile->supportRoot : std::filesystem::path();
    std::optional<RetirementReceipt> receipt;
    std::optional<std::string> failure;
    try {
        auto fetching = Tasks::result(learningStore->fetchAll());
        FetchedEvidence fetched = co_await std::move(fetching);
        auto exporting = Tasks::result(attemptStore->exportJSON());
        AttemptExport attempts = co_await std::move(exporting);
        if (!self)
            co_return;
        const LearningBackup progress =
            LearningBackupAssembly::makeLearningBackup(std::move(fetched.evidence), state_.installedPacks, now());
        const InMemoryPreferenceStore noPreferences;
        const PreferenceStore& preferences =
            services_.defaults ? *services_.defaults : static_cast<const PreferenceStore&>(noPreferences);
        // Reading every library file is the long part: it runs off the GUI thread.
        auto building = Tasks::result(std::async(
            std::launch::async,
            [supportRoot, progress, texts = BackupPreferences::values(preferences), createdAt = now()] {
                return FullLearningBackup::build(supportRoot, progress, texts, createdAt);
            }));
        FullLearningBackup backup = co_await std::move(building);
        LearnerContentRetirement::Inputs inputs;
        inputs.preferences = LearnerContentRetirement::preferencesPropertyList(preferences);
        auto exportingRows = Tasks::result(learningStore->exportRows());
        const ExportedRows rows = co_await std::move(exportingRows);
        inputs.diagnosticStore = LearnerContentRetirement::encodedDiagnosticStore(attempts.json, rows.json);
        inputs.diagnosticIDs = std::move(attempts.ids);
        inputs.appVersion = A50RuntimeCompatibility::appVersion();
        inputs.capabilities = A50RuntimeCompatibility::supportedCapabilities();
        auto retiring = Tasks::result(
            LearnerContentRetirement::retireOnWorker(supportRoot, std::move(backup), std::move(inputs),
                                                     retirementOperations(learningStore, attemptStore)));
        receipt = co_await std::move(retiring);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self)
        co_return;
    if (failure) {
        coordinator->reportLibraryProblem(*failure);
        coordinator->endLibraryOperation();
        co_return;
    }

    coordinator->forgetEngineeringLessons();
    refreshInstalledPacks();
    QCoro::Task<> reload = reloadLearningEvidence();
    co_await reload;
    if (!self)
        co_return;
    state_.learningIssue = retirementDoneText + receipt->archivePath;
    state_.publish();
    coordinator->endLibraryOperation();
}

} // namespace tonemoor
