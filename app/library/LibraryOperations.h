#pragma once

#include "app/ui/toolkit/FilePanels.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tonemoor {

class FileManager;
class LibraryHost;
class RootState;

// The actions of the content library sheet and of the backup and recovery panel: pack
// installation and version changes, progress backups, complete backups and their review.
// Every outcome is written to the host's state (libraryIssue for packs, learningIssue for
// backups). Files are read and written, and backups built, decoded and restored, on workers;
// the GUI thread only starts them and takes their results. GUI thread only.
class LibraryOperations final : public QObject {
    Q_OBJECT

public:
    // `panels` presents the four backup dialogs; `files` shows the recovery file.
    LibraryOperations(LibraryHost& host, FilePanels& panels, FileManager& files, QObject* parent = nullptr);
    ~LibraryOperations() override;

    LibraryHost& host() const { return host_; }
    // Presents the backup dialogs with other panels from now on.
    void setPanels(FilePanels& panels) { panels_ = &panels; }

    // --- Content library ----------------------------------------------------------------
    void choosePackFolder(FilePanels& panels);
    void handlePackFolderImport(const FilePanelOutcome& outcome);
    void installPendingPack();
    void cancelPendingPack();
    void activatePackVersion(const std::string& packID, const std::string& version);

    // --- Backup and recovery --------------------------------------------------------------
    void exportProgressBackup();
    void restoreProgressBackup();
    void handleProgressBackupImport(const FilePanelOutcome& outcome);
    void handleBackupExport(const FilePanelOutcome& outcome);
    void exportCompleteBackup();
    void restoreCompleteBackup();
    void handleCompleteBackupImport(const FilePanelOutcome& outcome);
    void restoreReviewedBackup();
    void cancelReview();
    void retrySavingResults();
    void revealRecoveryFile();

    // How many of the tasks above are still under way.
    int runningTasks() const { return running_; }
    // An install of the pending pack is under way.
    bool installing() const { return installing_; }
    // Told, on the restore's worker, each step a restore passes; a test holds a restore there.
    void setRestoreStepObserverForTesting(std::function<void(const std::string&)> observer) {
        restoreStepObserver_ = std::move(observer);
    }

signals:
    // The last running task ended.
    void tasksFinished();

private:
    // The panel's answer: its presentation flag cleared, then `handle`; nothing once this is gone.
    FilePanels::Finished whenAnswered(bool RootState::*showing,
                                      void (LibraryOperations::*handle)(const FilePanelOutcome&));
    // Whether a file's handling ends before the file is used: a cancel, or a library
    // operation under way (then `busy` is the issue).
    bool endsBefore(const FilePanelOutcome& outcome, std::optional<std::string>& issue, const char* busy);
    void start(QCoro::Task<> task);
    void taskEnded();
    void publish();
    void clearPendingPack();
    QCoro::Task<> previewFolder(std::filesystem::path folder);
    QCoro::Task<> install();
    QCoro::Task<> activate(std::string packID, std::string version);
    // The end of an install or a version change: its failure shown, or the packs read again;
    // then the library gate given back.
    void finishPackChange(const std::string& failure);
    QCoro::Task<> exportProgress();
    QCoro::Task<> importProgress(std::string bytes);
    QCoro::Task<> exportComplete();
    QCoro::Task<> decodeComplete(std::filesystem::path path, std::uint64_t generation);
    QCoro::Task<> restoreReviewed();

    LibraryHost& host_;
    FilePanels* panels_;
    FileManager& files_;
    int running_ = 0;
    bool installing_ = false;
    // Each complete-backup import that delivers a file; a slower earlier decode is dropped.
    std::uint64_t importGeneration_ = 0;
    std::function<void(const std::string&)> restoreStepObserver_;
};

} // namespace tonemoor
