// The root controller's dashboard: gathers what the home page reports into one snapshot.

#include "app/home/DashboardSnapshot.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/shell/root/RootController.h"
#include "app/platform/Tasks.h"

#include <QPointer>

#include <future>

namespace tonemoor {

void RootController::refreshDashboard() {
    curatedStatuses_.clear();
    PracticeSessionController* practice = services_.practice;
    const std::filesystem::path supportRoot = this->supportRoot();
    static const std::vector<StoredMIDIFile> noFiles;
    const std::vector<StoredMIDIFile>& importedFiles =
        supportRoot.empty() ? noFiles : importedPieces_.list(supportRoot);
    const DashboardSources sources{
        .installedPacks = state_.installedPacks,
        .playablePackIDs = state_.playablePackIDs,
        .learningEvidence = state_.learningEvidence,
        .storeIssues = storeIssueLines(),
        .libraryNotice = setAsideNotice_,
        .pendingImportQueueIssue = practice ? practice->pendingImportQueueIssue() : std::nullopt,
        // Only a folder that holds back new runs is searched for the file to blame.
        .damagedCheckpoint = practice && practice->hasCheckpointWithUnsavedWork() &&
                                     practice->findDamagedCheckpoint().has_value()
                                 ? practice->damagedCheckpointCause()
                                 : std::nullopt,
        .importedFiles = importedFiles,
        .lessonKey = &PracticeSessionController::lessonKey,
        .checkpointStatus =
            [practice](const std::string& key, const LessonDefinition& lesson,
                       const std::string& packVersion) {
                if (!practice)
                    return DashboardCheckpointStatus{};
                const auto status = practice->checkpointStatus(key, lesson, packVersion);
                return DashboardCheckpointStatus{status.inProgress, status.completed, status.needsRecovery,
                                                 status.modifiedAt};
            },
    };
    state_.dashboard =
        std::make_shared<const DashboardSnapshot>(computeDashboard(sources, now(), Calendar::current()));
    state_.publish();
}

QCoro::Task<> RootController::readImportedPieces() {
    const std::filesystem::path supportRoot = services_.profile ? services_.profile->supportRoot
                                              : services_.practice ? services_.practice->supportRoot()
                                                                   : std::filesystem::path();
    if (supportRoot.empty())
        co_return;
    const QPointer<RootController> self(this);
    // Decoding every record of a well-used library, and every saved lesson run, takes a few
    // hundred milliseconds: a reader of its own does it on a worker, and takes the place of the
    // window's once it is done, so the home page's first refresh reads none of them.
    const std::filesystem::path checkpointsRoot =
        services_.practice ? services_.practice->supportRoot() : std::filesystem::path();
    struct ReadAhead {
        ImportedPiecesReader pieces;
        std::shared_ptr<const PracticeSessionController::CheckpointsReadAhead> checkpoints;
    };
    auto reading = Tasks::result(std::async(std::launch::async, [supportRoot, checkpointsRoot] {
        ReadAhead read;
        (void)read.pieces.list(supportRoot);
        if (!checkpointsRoot.empty())
            read.checkpoints = PracticeSessionController::readCheckpointsAhead(checkpointsRoot);
        return read;
    }));
    ReadAhead read = co_await std::move(reading);
    if (!self)
        co_return;
    importedPieces_ = std::move(read.pieces);
    if (services_.practice && read.checkpoints)
        services_.practice->keepCheckpointsReadAhead(*read.checkpoints);
}

std::vector<std::string> RootController::storeIssueLines() const {
    // The learning history is what the page reports; the diagnostic attempts belong to the
    // engineering checks and are told where those are.
    if (!services_.learningStorageIssue)
        return {};
    std::string line = *services_.learningStorageIssue;
    if (services_.learningStorageCause)
        line += " " + *services_.learningStorageCause;
    return {line};
}

std::optional<std::string> RootController::nextLessonKey() const {
    if (!state_.dashboard || !state_.dashboard->next)
        return std::nullopt;
    return state_.dashboard->next->key;
}

} // namespace tonemoor
