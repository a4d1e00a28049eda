#pragma once

#include "app/library/LibraryHost.h"
#include "app/ui/toolkit/FilePanels.h"

#include <memory>

namespace tonemoor {

class DesktopFileManager;
class LibraryOperations;
class RootController;

// The content library's and the backup panel's host over the root window: its state, the
// coordinator's gate and the window's refreshes.
class RootLibraryHost final : public LibraryHost {
    Q_OBJECT

public:
    explicit RootLibraryHost(RootController& root, QObject* parent = nullptr);

    RootState& state() override;
    std::optional<std::string> libraryOperation() const override;
    bool beginLibraryOperation(const std::string& label) override;
    void endLibraryOperation() override;
    void stopPractice() override;
    void packVersionActivated(const std::string& packID, const std::string& version) override;
    std::optional<std::string> pendingImportQueueIssue() const override;
    void retrySavingResults() override;
    void reportLibraryProblem(const std::string& message) override;
    LocalLearningStore* learningStore() const override;
    ContentPackLibrary packLibrary() const override;
    std::filesystem::path supportRoot() const override;
    PreferenceStore* preferences() const override;
    Instant now() const override;
    void refreshInstalledPacks() override;
    QCoro::Task<> reloadLearningEvidence() override;
    QCoro::Task<> markEarlierContentCopies() override;
    std::optional<std::string> pendingPackActivationIssue() const override;
    void retryBackupRecovery() override;
    void openBackupTools() override;
    void closeContentLibrary() override;
    bool engineeringTools() const override;
    bool showEngineeringContent() const override;
    void setShowEngineeringContent(bool show) override;

private:
    RootController& root_;
};

// File panels over whichever window is in front when one is asked for: the content library
// sheet while it is open, else the main window.
class FrontWindowFilePanels final : public FilePanels {
public:
    void chooseFolder(const FilePanelRequest& request, Finished finished) override;
    void openJson(const FilePanelRequest& request, std::uint64_t byteLimit, Finished finished) override;
    void openFile(const FilePanelRequest& request, const QString& nameFilter, std::uint64_t byteLimit,
                  Finished finished) override;
    void chooseFile(const FilePanelRequest& request, const QString& nameFilter, Finished finished) override;
    void saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) override;
};

// The one set of library operations of a root window, made on first use and kept with it.
class RootLibrary final : public QObject {
    Q_OBJECT

public:
    static RootLibrary& of(RootController& root);
    ~RootLibrary() override;

    LibraryOperations& operations() const { return *operations_; }
    RootLibraryHost& host() const { return *host_; }
    FilePanels& panels() const { return *panels_; }

private:
    explicit RootLibrary(RootController& root);

    RootLibraryHost* host_;
    std::unique_ptr<FrontWindowFilePanels> panels_;
    std::unique_ptr<DesktopFileManager> files_;
    LibraryOperations* operations_;
};

} // namespace tonemoor
