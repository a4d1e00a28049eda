#include "app/library/BackupPanelModel.h"

#include "app/library/LibraryTexts.h"

#include <QLocale>

namespace tonemoor {

std::string BackupPanelModel::reviewCounts(std::size_t evidence, std::size_t packFiles,
                                           std::size_t musicFiles, std::uint64_t totalBytes) {
    using namespace LibraryTexts;
    // Sizes as a file manager gives them: powers of 1000, one decimal.
    const QString size =
        QLocale().formattedDataSize(static_cast<qint64>(totalBytes), 1, QLocale::DataSizeSIFormat);
    return std::to_string(evidence) + learningRecords + std::to_string(packFiles) + LibraryTexts::packFiles +
           std::to_string(musicFiles) + LibraryTexts::musicFiles + size.toStdString();
}

BackupPanelModel BackupPanelModel::build(const std::optional<std::string>& recoveryIssue,
                                         bool hasLearningStore, const FullLearningBackup* pendingBackup,
                                         const std::optional<std::string>& status) {
    BackupPanelModel model;
    model.status = status;
    model.recoveryIssue = recoveryIssue;
    model.backupsEnabled = hasLearningStore;
    if (pendingBackup)
        model.review =
            Review{LibraryTexts::reviewTitle,
                   reviewCounts(pendingBackup->progress.evidence.size(), pendingBackup->packFileCount(),
                                pendingBackup->importedMIDIFileCount(), pendingBackup->totalBytes()),
                   LibraryTexts::reviewCaption};
    return model;
}

} // namespace tonemoor
