/*
 * Turns the window's backup state into the plain values the backup panel shows, so its texts are
 * computed without any widget. build() passes the recovery issue and the status through, and has
 * reviewCounts() word the numbers when a complete backup is waiting.
 */
#include "app/library/BackupPanelModel.h"

#include "app/library/LibraryTexts.h"

#include <QLocale>

namespace tonemoor {

namespace {

// "1 learning record · ", "0 learning records · ", "3 learning records · ".
std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

} // namespace

std::string BackupPanelModel::reviewCounts(std::size_t evidence, std::size_t packFiles,
                                           std::size_t musicFiles, std::uint64_t totalBytes) {
    using namespace LibraryTexts;
    // Sizes as a file manager gives them: powers of 1000, one decimal.
    const QString size =
        QLocale().formattedDataSize(static_cast<qint64>(totalBytes), 1, QLocale::DataSizeSIFormat);
    // Each label brings its own trailing separator, so the size can follow directly; 1500000 bytes
    // read as "1.5 MB" in an English locale. The parameters packFiles and musicFiles hide the
    // texts of the same names, hence the qualified ones.
    return counted(evidence, learningRecordsOne, learningRecords) +
           counted(packFiles, packFilesOne, LibraryTexts::packFiles) +
           counted(musicFiles, musicFilesOne, LibraryTexts::musicFiles) + size.toStdString();
}

BackupPanelModel BackupPanelModel::build(const std::optional<std::string>& recoveryIssue,
                                         bool hasLearningStore, const FullLearningBackup* pendingBackup,
                                         const std::optional<std::string>& status) {
    BackupPanelModel model;
    model.status = status;
    model.recoveryIssue = recoveryIssue;
    model.backupsEnabled = hasLearningStore;
    // A null pendingBackup leaves the review unset, which hides it in the panel.
    if (pendingBackup)
        model.review =
            Review{LibraryTexts::reviewTitle,
                   reviewCounts(pendingBackup->progress.evidence.size(), pendingBackup->packFileCount(),
                                pendingBackup->importedMIDIFileCount(), pendingBackup->totalBytes()),
                   LibraryTexts::reviewCaption};
    return model;
}

} // namespace tonemoor
