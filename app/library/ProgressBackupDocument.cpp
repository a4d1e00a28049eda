#include "app/library/ProgressBackupDocument.h"

#include "core/backup/FullLearningBackup.h"
#include "core/backup/LearningBackup.h"
#include "core/base/Files.h"

#include <QFileDialog>

namespace tonemoor {
namespace {

// The same document carries complete backups, so the bound is the largest a complete backup
// may be; nothing bigger could be read by either backup reader.
constexpr std::uint64_t readLimit = FullLearningBackup::maximumEncodedBytes;

QFileDialog* makePanel(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    auto* panel = new QFileDialog(parent, title);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(mode);
    panel->setNameFilter(ProgressBackupDocument::nameFilter());
    panel->setObjectName(mode == QFileDialog::AcceptSave ? "backup-export-panel" : "backup-import-panel");
    return panel;
}

std::filesystem::path chosenPath(const QFileDialog& panel) {
    const QStringList files = panel.selectedFiles();
    return files.isEmpty() ? std::filesystem::path() : std::filesystem::path(files.front().toStdString());
}

} // namespace

ProgressBackupDocument ProgressBackupDocument::read(const std::filesystem::path& path) {
    try {
        const Bytes bytes = Files::readOutsideFile(path, readLimit);
        return ProgressBackupDocument{std::string(bytes.begin(), bytes.end())};
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::notRegularFile ||
            error.errorCase() == FileError::Case::symbolicLink)
            throw LearningBackupError::invalidFormat();
        throw;
    }
}

void ProgressBackupDocument::write(const std::filesystem::path& path) const {
    Files::writeAtomically(path, data);
}

QString ProgressBackupDocument::nameFilter() {
    return QStringLiteral("JSON (*.json)");
}

void exportBackupDocument(QWidget* parent, const ProgressBackupDocument& document, const QString& title,
                          const QString& suggestedName,
                          std::function<void(const BackupPanelOutcome&)> finished) {
    QFileDialog* panel = makePanel(parent, title, QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("json"));
    panel->selectFile(suggestedName);
    QObject::connect(panel, &QFileDialog::finished, panel,
                     [panel, document, finished = std::move(finished)](int result) {
                         BackupPanelOutcome outcome;
                         if (result == QDialog::Accepted && !(outcome.path = chosenPath(*panel)).empty()) {
                             try {
                                 document.write(outcome.path);
                                 outcome.kind = BackupPanelOutcome::Kind::done;
                             } catch (const std::exception& error) {
                                 outcome.kind = BackupPanelOutcome::Kind::failed;
                                 outcome.error = error.what();
                             }
                         }
                         finished(outcome);
                     });
    panel->open();
}

void importBackupDocument(QWidget* parent, const QString& title,
                          std::function<void(const BackupPanelOutcome&)> finished) {
    QFileDialog* panel = makePanel(parent, title, QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    QObject::connect(panel, &QFileDialog::finished, panel,
                     [panel, finished = std::move(finished)](int result) {
                         BackupPanelOutcome outcome;
                         if (result == QDialog::Accepted && !(outcome.path = chosenPath(*panel)).empty()) {
                             try {
                                 outcome.document = ProgressBackupDocument::read(outcome.path);
                                 outcome.kind = BackupPanelOutcome::Kind::done;
                             } catch (const std::exception& error) {
                                 outcome.kind = BackupPanelOutcome::Kind::failed;
                                 outcome.error = error.what();
                             }
                         }
                         finished(outcome);
                     });
    panel->open();
}

} // namespace tonemoor
