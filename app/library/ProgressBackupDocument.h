#pragma once

// Carries a backup's bytes between the application and the file panels. It never looks inside
// them: the backup readers check the format later.

#include <QString>

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace tonemoor {

struct ProgressBackupDocument {
    // The complete JSON text of the backup, as raw bytes.
    std::string data;

    bool operator==(const ProgressBackupDocument&) const = default;

    // The file's bytes. Throws LearningBackupError::invalidFormat when the path is not a regular
    // file (a folder, a link), and the file layer's error when it cannot be read or holds more
    // than any backup may.
    static ProgressBackupDocument read(const std::filesystem::path& path);
    // Replaces the file atomically with the bytes, unchanged. Throws the file layer's error.
    void write(const std::filesystem::path& path) const;

    // The file panels offer JSON files only.
    static QString nameFilter();
};

// How a file panel ended: the file chosen and used, the learner's cancel, or a failure whose
// sentence the caller shows.
struct BackupPanelOutcome {
    enum class Kind { done, cancelled, failed };
    Kind kind = Kind::cancelled;
    std::filesystem::path path;
    ProgressBackupDocument document; // the document read, when importing
    std::string error;
};

// Window-modal file panels over `parent`; `finished` runs once the learner has chosen and the
// file has been written or read, which happens on a worker so that a large backup never holds
// up the window. They return at once; `finished` is not called once `parent` is gone.
void exportBackupDocument(QWidget* parent, const ProgressBackupDocument& document, const QString& title,
                          const QString& suggestedName,
                          std::function<void(const BackupPanelOutcome&)> finished);
void importBackupDocument(QWidget* parent, const QString& title,
                          std::function<void(const BackupPanelOutcome&)> finished);

} // namespace tonemoor
