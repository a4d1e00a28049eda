/*
 * Reads and writes a backup's bytes by path, or through a file panel whose answer is translated
 * into the caller's outcome type. Both ways of reading share one size limit and one translation of
 * file errors, so a folder or a link is refused in the same words either way. Each panel call
 * creates its own panels object, and the callback schedules its deletion before passing the
 * outcome on.
 */
#include "app/library/ProgressBackupDocument.h"

#include "app/ui/toolkit/QtFilePanels.h"
#include "core/backup/FullLearningBackup.h"
#include "core/backup/LearningBackup.h"
#include "core/base/Files.h"

#include <QWidget>

namespace tonemoor {
namespace {

// The same document carries complete backups, so the bound is the largest a complete backup
// may be; nothing bigger could be read by either backup reader.
constexpr std::uint64_t readLimit = FullLearningBackup::maximumEncodedBytes;

// A folder or a link where the backup should be is no backup; other read failures keep the
// file layer's own sentence.
void rethrowAsBackupError(const std::exception_ptr& failure) {
    // The pointer must not be null. Throwing it again is the way to examine its type; the bare
    // throw below keeps the original exception, and one that is not a FileError passes straight
    // through.
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::notRegularFile ||
            error.errorCase() == FileError::Case::symbolicLink)
            throw LearningBackupError::invalidFormat();
        throw;
    }
}

// `reading` switches the translation of errors on. A failed export keeps the panel's own sentence,
// since the backup format has no part in a failed write.
BackupPanelOutcome backupOutcome(const FilePanelOutcome& outcome, bool reading) {
    BackupPanelOutcome result;
    result.path = outcome.path;
    switch (outcome.kind) {
    case FilePanelOutcome::Kind::done:
        result.kind = BackupPanelOutcome::Kind::done;
        result.document.data = outcome.bytes;
        break;
    case FilePanelOutcome::Kind::cancelled:
        result.kind = BackupPanelOutcome::Kind::cancelled;
        break;
    case FilePanelOutcome::Kind::failed:
        result.kind = BackupPanelOutcome::Kind::failed;
        result.error = outcome.error;
        if (reading && outcome.failure) {
            try {
                // This call leaves by an exception, so the catch below always supplies the
                // sentence: the invalid-format one for a link, the file layer's for a file that is
                // too large.
                rethrowAsBackupError(outcome.failure);
            } catch (const std::exception& error) {
                result.error = error.what();
            }
        }
        break;
    }
    return result;
}

// Panels of their own over the window, gone once they have answered.
QtFilePanels* panelsOver(QWidget* parent) {
    return new QtFilePanels(parent, parent);
}

} // namespace

ProgressBackupDocument ProgressBackupDocument::read(const std::filesystem::path& path) {
    try {
        const Bytes bytes = Files::readOutsideFile(path, readLimit);
        return ProgressBackupDocument{std::string(bytes.begin(), bytes.end())};
    } catch (const FileError&) {
        rethrowAsBackupError(std::current_exception());
        throw;
    }
}

void ProgressBackupDocument::write(const std::filesystem::path& path) const {
    Files::writeAtomically(path, data);
}

QString ProgressBackupDocument::nameFilter() {
    return FilePanels::jsonFilter();
}

void exportBackupDocument(QWidget* parent, const ProgressBackupDocument& document, const QString& title,
                          const QString& suggestedName,
                          std::function<void(const BackupPanelOutcome&)> finished) {
    QtFilePanels* panels = panelsOver(parent);
    panels->saveJson({title, QStringLiteral("backup-export-panel"), suggestedName}, document.data,
                     [panels, finished = std::move(finished)](const FilePanelOutcome& outcome) {
                         // The callback comes from the panels object itself, so deletion waits for
                         // the event loop.
                         panels->deleteLater();
                         finished(backupOutcome(outcome, false));
                     });
}

void importBackupDocument(QWidget* parent, const QString& title,
                          std::function<void(const BackupPanelOutcome&)> finished) {
    QtFilePanels* panels = panelsOver(parent);
    panels->openJson({title, QStringLiteral("backup-import-panel")}, readLimit,
                     [panels, finished = std::move(finished)](const FilePanelOutcome& outcome) {
                         panels->deleteLater();
                         finished(backupOutcome(outcome, true));
                     });
}

} // namespace tonemoor
