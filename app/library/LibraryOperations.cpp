#include "app/library/LibraryOperations.h"

#include "app/library/LearningBackupAssembly.h"
#include "app/library/LibraryHost.h"
#include "app/library/LibraryTexts.h"
#include "app/library/ProgressBackupDocument.h"
#include "app/platform/Tasks.h"
#include "app/state/BackupPreferences.h"
#include "app/state/RootLookups.h"
#include "app/state/RootState.h"
#include "app/stores/LocalLearningStore.h"
#include "app/ui/toolkit/FileManager.h"
#include "app/ui/toolkit/LibraryEvents.h"
#include "core/backup/FullLearningBackup.h"
#include "core/backup/LearningBackup.h"
#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <QPointer>

#include <algorithm>
#include <future>
#include <memory>
#include <variant>

namespace tonemoor {

namespace {

using namespace LibraryTexts;

// The sentence for a backup file that could not be read: a file over the limit is the
// backup's own "too large", a folder or a link is no backup, anything else keeps its words.
template <class BackupError>
std::string fileFailure(const FileError& error, const BackupError& tooLarge, const BackupError& invalid) {
    switch (error.errorCase()) {
    case FileError::Case::tooLarge:
        return tooLarge.what();
    case FileError::Case::notRegularFile:
    case FileError::Case::symbolicLink:
        return invalid.what();
    default:
        return error.what();
    }
}

// The same for a file the panel could not read.
template <class BackupError>
std::string readFailure(const FilePanelOutcome& outcome, const BackupError& tooLarge,
                        const BackupError& invalid) {
    if (!outcome.failure)
        return outcome.error;
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const FileError& error) {
        return fileFailure(error, tooLarge, invalid);
    } catch (const std::exception& error) {
        return error.what();
    }
    return outcome.error;
}

// Runs `work` on a thread of its own; the value or the exception comes back through the future.
template <class Work> auto onWorker(Work work) {
    return Tasks::result(std::async(std::launch::async, std::move(work)));
}

// Names the installed pack versions a restore kept over the backup's differing copies, each
// pack by its worlds' titles where it is installed, else by its identifier; empty when none.
std::string keptCopiesSentence(const std::vector<KeptPackCopy>& kept,
                               const std::vector<InstalledContentPack>& installed) {
    if (kept.empty())
        return {};
    std::string names;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        std::string title;
        if (const auto pack = std::ranges::find(installed, kept[i].packID,
                                                [](const InstalledContentPack& entry) -> const std::string& {
                                                    return entry.pack.manifest.id;
                                                });
            pack != installed.end())
            title = RootLookups::packTitle(pack->pack, "");
        if (i > 0)
            names += i + 1 == kept.size() ? " and " : ", ";
        names +=
            "\u201c" + (title.empty() ? kept[i].packID : title) + "\u201d" + keptVersion + kept[i].version;
    }
    return (kept.size() == 1 ? keptCopyOpening : keptCopiesOpening) + names +
           (kept.size() == 1 ? keptCopyEnding : keptCopiesEnding);
}

// An encoded backup twice: the document the window keeps and the bytes the save panel takes.
// Both are made on the worker, since a complete backup's copy takes the GUI thread too long.
struct EncodedDocument {
    std::shared_ptr<const ProgressBackupDocument> document;
    std::string bytes;

    static EncodedDocument of(std::string bytes) {
        auto document = std::make_shared<const ProgressBackupDocument>(ProgressBackupDocument{bytes});
        return {std::move(document), std::move(bytes)};
    }
};

// A pack folder as the preview found it: the validated pack, or the sentence of its refusal.
struct FolderPreview {
    std::optional<ContentPack> pack;
    std::string failure;
};

} // namespace

LibraryOperations::LibraryOperations(LibraryHost& host, FilePanels& panels, FileManager& files,
                                     QObject* parent)
    : QObject(parent), host_(host), panels_(&panels), files_(files) {
    setObjectName("library-operations");
}

LibraryOperations::~LibraryOperations() = default;

void LibraryOperations::publish() {
    host_.state().publish();
}

FilePanels::Finished
LibraryOperations::whenAnswered(bool RootState::*showing,
                                void (LibraryOperations::*handle)(const FilePanelOutcome&)) {
    const QPointer<LibraryOperations> self(this);
    return [self, showing, handle](const FilePanelOutcome& outcome) {
        if (!self)
            return;
        self->host_.state().*showing = false;
        (self->*handle)(outcome);
    };
}

bool LibraryOperations::endsBefore(const FilePanelOutcome& outcome, std::optional<std::string>& issue,
                                   const char* busy) {
    // A cancelled panel changes nothing; a running library operation leaves the file unused.
    if (outcome.kind != FilePanelOutcome::Kind::cancelled && host_.libraryOperation())
        issue = busy;
    const bool ends = outcome.kind == FilePanelOutcome::Kind::cancelled || host_.libraryOperation();
    if (ends)
        publish();
    return ends;
}

void LibraryOperations::start(QCoro::Task<> task) {
    ++running_;
    // Not kept: the task ends on its own, and tells this object only while it exists.
    [](QPointer<LibraryOperations> self, QCoro::Task<> work) -> QCoro::Task<> {
        co_await work;
        if (self)
            self->taskEnded();
    }(QPointer(this), std::move(task));
}

void LibraryOperations::taskEnded() {
    if (--running_ == 0)
        emit tasksFinished();
}

// --- Content library -------------------------------------------------------------------------

void LibraryOperations::choosePackFolder(FilePanels& panels) {
    host_.state().showingPackImporter = true;
    publish();
    panels.chooseFolder(
        {packFolderPanel, QStringLiteral("pack-folder-panel")},
        whenAnswered(&RootState::showingPackImporter, &LibraryOperations::handlePackFolderImport));
}

void LibraryOperations::handlePackFolderImport(const FilePanelOutcome& outcome) {
    RootState& state = host_.state();
    if (endsBefore(outcome, state.libraryIssue, installWhileBusy))
        return;
    if (outcome.kind == FilePanelOutcome::Kind::failed) {
        state.libraryIssue = outcome.error;
        publish();
        return;
    }
    clearPendingPack();
    start(previewFolder(outcome.path));
}

QCoro::Task<> LibraryOperations::previewFolder(std::filesystem::path folder) {
    const QPointer<LibraryOperations> self(this);
    // Loading, hashing and validating every file of the folder runs off the GUI thread.
    auto previewing = onWorker([folder, library = host_.packLibrary()]() -> FolderPreview {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            return {std::nullopt, chooseFolderNotFile};
        try {
            return {library.previewPack(folder), {}};
        } catch (const std::exception& failure) {
            return {std::nullopt, failure.what()};
        }
    });
    FolderPreview preview = co_await std::move(previewing);
    if (!self)
        co_return;
    RootState& state = host_.state();
    if (!preview.pack) {
        state.libraryIssue = preview.failure;
    } else {
        state.pendingPack = std::move(preview.pack);
        state.pendingPackURL = folder;
        // Folders are read with the program's own rights: no access was granted to give back.
        state.pendingPackHasScope = false;
        state.libraryIssue.reset();
    }
    publish();
}

void LibraryOperations::clearPendingPack() {
    RootState& state = host_.state();
    state.pendingPack.reset();
    state.pendingPackURL.reset();
    state.pendingPackHasScope = false;
    publish();
}

void LibraryOperations::cancelPendingPack() {
    clearPendingPack();
}

void LibraryOperations::installPendingPack() {
    const RootState& state = host_.state();
    if (installing_ || !state.pendingPackURL || !state.pendingPack)
        return;
    // The gate keeps a backup or a restore from reading or moving the packs mid-install; while
    // one runs the press is refused in words, never dropped unseen.
    if (!host_.beginLibraryOperation(installingLabel)) {
        host_.state().libraryIssue = installGateRefused;
        publish();
        return;
    }
    // Told before the installation whatever its outcome: practice of another version ends.
    host_.packVersionActivated(state.pendingPack->manifest.id, state.pendingPack->manifest.version);
    installing_ = true;
    publish();
    start(install());
}

QCoro::Task<> LibraryOperations::install() {
    const QPointer<LibraryOperations> self(this);
    auto installing = onWorker([folder = *host_.state().pendingPackURL, library = host_.packLibrary()]() {
        try {
            library.install(folder, true);
            return std::string();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    const std::string failure = co_await std::move(installing);
    if (!self)
        co_return;
    installing_ = false;
    clearPendingPack();
    finishPackChange(failure);
}

void LibraryOperations::finishPackChange(const std::string& failure) {
    if (!failure.empty()) {
        host_.state().libraryIssue = failure;
        publish();
    } else {
        host_.refreshInstalledPacks();
        LibraryEvents::shared().postLibraryChanged();
    }
    host_.endLibraryOperation();
}

void LibraryOperations::activatePackVersion(const std::string& packID, const std::string& version) {
    // Refused in words while a backup, a restore or another change holds the library.
    if (!host_.beginLibraryOperation(switchingLabel)) {
        host_.state().libraryIssue = switchGateRefused;
        publish();
        return;
    }
    host_.packVersionActivated(packID, version);
    start(activate(packID, version));
}

QCoro::Task<> LibraryOperations::activate(std::string packID, std::string version) {
    const QPointer<LibraryOperations> self(this);
    auto activating = onWorker([packID, version, library = host_.packLibrary()]() {
        try {
            library.activate(packID, version);
            return std::string();
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    const std::string failure = co_await std::move(activating);
    if (!self)
        co_return;
    finishPackChange(failure);
}

// --- Progress backup -------------------------------------------------------------------------

void LibraryOperations::exportProgressBackup() {
    if (!host_.learningStore())
        return;
    start(exportProgress());
}

QCoro::Task<> LibraryOperations::exportProgress() {
    const QPointer<LibraryOperations> self(this);
    LocalLearningStore* store = host_.learningStore();
    std::optional<std::string> failure;
    EncodedDocument encoded;
    try {
        auto fetching = Tasks::result(store->fetchAll());
        FetchedEvidence fetched = co_await std::move(fetching);
        if (!self)
            co_return;
        // Every record, unfiltered, with every installed pack.
        LearningBackup backup = LearningBackupAssembly::makeLearningBackup(
            std::move(fetched.evidence), host_.state().installedPacks, host_.now());
        auto encoding =
            onWorker([backup = std::move(backup)] { return EncodedDocument::of(backup.encodedData()); });
        encoded = co_await std::move(encoding);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self)
        co_return;
    RootState& state = host_.state();
    if (failure) {
        // The previous document stays for the next export to replace.
        state.learningIssue = failure;
        publish();
        co_return;
    }
    state.backupDocument = std::move(encoded.document);
    state.showingBackupExporter = true;
    state.learningIssue.reset();
    publish();
    panels_->saveJson(
        {LibraryTexts::exportProgress, QStringLiteral("progress-backup-export-panel"), progressFileName},
        std::move(encoded.bytes),
        whenAnswered(&RootState::showingBackupExporter, &LibraryOperations::handleBackupExport));
}

void LibraryOperations::handleBackupExport(const FilePanelOutcome& outcome) {
    // The status text was cleared when the exporter was shown; only a failure says anything.
    if (outcome.kind == FilePanelOutcome::Kind::failed)
        host_.state().learningIssue = outcome.error;
    publish();
}

void LibraryOperations::restoreProgressBackup() {
    if (!host_.learningStore())
        return;
    host_.state().showingBackupImporter = true;
    publish();
    // The panel reads at most the largest progress backup and one byte more.
    panels_->openJson(
        {LibraryTexts::restoreProgress, QStringLiteral("progress-backup-import-panel")},
        LearningBackup::maximumBytes,
        whenAnswered(&RootState::showingBackupImporter, &LibraryOperations::handleProgressBackupImport));
}

void LibraryOperations::handleProgressBackupImport(const FilePanelOutcome& outcome) {
    RootState& state = host_.state();
    if (endsBefore(outcome, state.learningIssue, progressRestoreWhileBusy))
        return;
    if (outcome.kind == FilePanelOutcome::Kind::failed) {
        state.learningIssue =
            readFailure(outcome, LearningBackupError::tooLarge(), LearningBackupError::invalidFormat());
        publish();
        return;
    }
    start(importProgress(outcome.bytes));
}

QCoro::Task<> LibraryOperations::importProgress(std::string bytes) {
    const QPointer<LibraryOperations> self(this);
    std::optional<std::string> failure;
    std::int64_t inserted = 0;
    try {
        auto decoding = onWorker([bytes = std::move(bytes)] { return LearningBackup::decode(bytes); });
        LearningBackup backup = co_await std::move(decoding);
        if (!self)
            co_return;
        // Without a store the decoded backup has nowhere to go.
        LocalLearningStore* store = host_.learningStore();
        if (!store)
            co_return;
        auto importing = Tasks::result(store->importBackup(std::move(backup)));
        inserted = co_await std::move(importing);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self)
        co_return;
    if (failure) {
        host_.state().learningIssue = failure;
        publish();
        co_return;
    }
    QCoro::Task<> reload = host_.reloadLearningEvidence();
    co_await reload;
    if (!self)
        co_return;
    host_.state().learningIssue = restoredPrefix + std::to_string(inserted) + restoredSuffix;
    publish();
}

// --- Complete backup -------------------------------------------------------------------------

void LibraryOperations::exportCompleteBackup() {
    if (!host_.learningStore())
        return;
    if (!host_.beginLibraryOperation(preparingLabel)) {
        host_.state().learningIssue = exportGateRefused;
        publish();
        return;
    }
    host_.stopPractice();
    start(exportComplete());
}

QCoro::Task<> LibraryOperations::exportComplete() {
    const QPointer<LibraryOperations> self(this);
    LocalLearningStore* store = host_.learningStore();
    std::optional<std::string> failure;
    EncodedDocument encoded;
    try {
        auto fetching = Tasks::result(store->fetchAll());
        FetchedEvidence fetched = co_await std::move(fetching);
        if (!self)
            co_return;
        LearningBackup progress = LearningBackupAssembly::makeLearningBackup(
            std::move(fetched.evidence), host_.state().installedPacks, host_.now());
        PreferenceTexts preferences;
        if (const PreferenceStore* defaults = host_.preferences())
            preferences = BackupPreferences::values(*defaults);
        // Reading, hashing and encoding every library file is the long part.
        auto building = onWorker([root = host_.supportRoot(), progress = std::move(progress),
                                  preferences = std::move(preferences), createdAt = host_.now()] {
            return EncodedDocument::of(
                FullLearningBackup::build(root, progress, preferences, createdAt).encodedData());
        });
        encoded = co_await std::move(building);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self)
        co_return;
    RootState& state = host_.state();
    if (failure) {
        state.learningIssue = failure;
    } else {
        state.fullBackupDocument = std::move(encoded.document);
        state.showingFullBackupExporter = true;
        state.learningIssue.reset();
    }
    publish();
    // Released once the document is ready: saving it is the panel's work, not the library's.
    host_.endLibraryOperation();
    if (failure)
        co_return;
    panels_->saveJson(
        {LibraryTexts::exportComplete, QStringLiteral("complete-backup-export-panel"), completeFileName},
        std::move(encoded.bytes),
        whenAnswered(&RootState::showingFullBackupExporter, &LibraryOperations::handleBackupExport));
}

void LibraryOperations::restoreCompleteBackup() {
    if (!host_.learningStore())
        return;
    host_.state().showingFullBackupImporter = true;
    publish();
    // Only named here: the decoder reads the file as it goes, so the document is never held
    // whole beside the backup made of it.
    panels_->chooseFile(
        {LibraryTexts::restoreComplete, QStringLiteral("complete-backup-import-panel")},
        FilePanels::jsonFilter(),
        whenAnswered(&RootState::showingFullBackupImporter, &LibraryOperations::handleCompleteBackupImport));
}

void LibraryOperations::handleCompleteBackupImport(const FilePanelOutcome& outcome) {
    RootState& state = host_.state();
    // A backup already under review stays under review.
    if (endsBefore(outcome, state.learningIssue, importWhileBusy))
        return;
    // A file was chosen: whatever it holds, the backup reviewed before it is dropped.
    state.pendingFullBackup.reset();
    const std::uint64_t generation = ++importGeneration_;
    if (outcome.kind == FilePanelOutcome::Kind::failed) {
        state.learningIssue = readFailure(outcome, FullLearningBackupError::tooLarge(),
                                          FullLearningBackupError::invalidFormat());
        publish();
        return;
    }
    publish();
    start(decodeComplete(outcome.path, generation));
}

QCoro::Task<> LibraryOperations::decodeComplete(std::filesystem::path path, std::uint64_t generation) {
    const QPointer<LibraryOperations> self(this);
    using Decoded = std::variant<FullLearningBackup, std::string>;
    auto decoding = onWorker([path = std::move(path)]() -> Decoded {
        try {
            return FullLearningBackup::decodeFile(path);
        } catch (const FileError& error) {
            return fileFailure(error, FullLearningBackupError::tooLarge(),
                               FullLearningBackupError::invalidFormat());
        } catch (const DecodingError&) {
            // The document's JSON itself is at fault (malformed, a key missing or mistyped).
            return std::string(unreadableBackup);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    Decoded decoded = co_await std::move(decoding);
    if (!self || generation != importGeneration_)
        co_return;
    RootState& state = host_.state();
    if (auto* backup = std::get_if<FullLearningBackup>(&decoded)) {
        state.pendingFullBackup = std::move(*backup);
        state.learningIssue.reset();
    } else {
        state.learningIssue = std::get<std::string>(decoded);
    }
    publish();
}

void LibraryOperations::cancelReview() {
    host_.state().pendingFullBackup.reset();
    publish();
}

void LibraryOperations::restoreReviewedBackup() {
    RootState& state = host_.state();
    if (!state.pendingFullBackup || !host_.learningStore())
        return;
    if (!host_.beginLibraryOperation(restoringLabel)) {
        // The review stays so that the learner can try again.
        state.learningIssue = restoreGateRefused;
        publish();
        return;
    }
    host_.stopPractice();
    start(restoreReviewed());
}

QCoro::Task<> LibraryOperations::restoreReviewed() {
    const QPointer<LibraryOperations> self(this);
    RootState& state = host_.state();
    // Moved, not copied: a backup may hold hundreds of megabytes.
    auto backup = std::make_shared<const FullLearningBackup>(std::move(*state.pendingFullBackup));
    state.pendingFullBackup.reset();
    state.learningIssue = restoringStatus;
    publish();

    LocalLearningStore* store = host_.learningStore();
    PreferenceStore* defaults = host_.preferences();
    std::optional<std::string> failure;
    bool needsRecovery = false;
    std::vector<KeptPackCopy> kept;
    try {
        auto restoring = onWorker([backup, store, defaults, root = host_.supportRoot(),
                                   observer = restoreStepObserver_] {
            return backup->restore(
                root, A50RuntimeCompatibility::appVersion(), A50RuntimeCompatibility::supportedCapabilities(),
                [defaults](const PreferenceTexts& texts) {
                    if (defaults)
                        Tasks::runOnGuiThread([&] { BackupPreferences::save(*defaults, texts); });
                },
                [store, backup] { store->importBackup(backup->progress).get(); }, observer, false);
        });
        kept = co_await std::move(restoring);
    } catch (const FullLearningBackupError& error) {
        failure = error.what();
        needsRecovery = error.errorCase() == FullLearningBackupError::Case::recoveryRequired;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self)
        co_return;
    if (failure) {
        state.learningIssue = failure;
        // The restore's folder was kept half done (for example preferences that could not be
        // written): content stays closed until the recovery finishes it.
        if (needsRecovery)
            host_.reportLibraryProblem(*failure);
        publish();
        host_.endLibraryOperation();
        co_return;
    }
    host_.refreshInstalledPacks();
    // Before the restored records are listed: the course's copies in them are not the learner's.
    QCoro::Task<> copies = host_.markEarlierContentCopies();
    co_await copies;
    if (!self)
        co_return;
    QCoro::Task<> reload = host_.reloadLearningEvidence();
    co_await reload;
    if (!self)
        co_return;
    LibraryEvents::shared().postLibraryRestored();
    state.learningIssue = restoreSucceeded + keptCopiesSentence(kept, state.installedPacks);
    publish();
    host_.endLibraryOperation();
}

// --- Recovery card ---------------------------------------------------------------------------

void LibraryOperations::retrySavingResults() {
    host_.retrySavingResults();
}

void LibraryOperations::revealRecoveryFile() {
    // Shown whether or not the file is there: the learner looks for it where it would be.
    files_.reveal(host_.supportRoot() / recoveryFileName);
}

} // namespace tonemoor
