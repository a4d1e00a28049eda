#pragma once

// Shows a file in the desktop's file manager ("Show in file manager"). Screens take a
// FileManager; the application gives them a DesktopFileManager, tests a RecordingFileManager.

#include <QObject>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <vector>

namespace tonemoor {

class FileManager {
public:
    virtual ~FileManager() = default;
    virtual void reveal(const std::filesystem::path& file) = 0;
};

// Asks the desktop's file manager over the session bus to show the file selected; without an
// answer from one, opens the folder that holds the file instead (never the file itself, which
// would start whatever program opens it). Never waits for the bus.
class DesktopFileManager final : public QObject, public FileManager {
    Q_OBJECT

public:
    using OpenFolder = std::function<void(const QUrl& folder)>;

    // `openFolder` opens a folder the desktop's way; `askBus` false skips the file manager
    // (tests, and desktops known to have none).
    explicit DesktopFileManager(OpenFolder openFolder = {}, bool askBus = true, QObject* parent = nullptr);

    void reveal(const std::filesystem::path& file) override;

    static QUrl fileUrl(const std::filesystem::path& file);
    static QUrl folderUrl(const std::filesystem::path& file);

private:
    OpenFolder openFolder_;
    bool askBus_;
};

class RecordingFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
    std::vector<std::filesystem::path> revealed;
};

} // namespace tonemoor
