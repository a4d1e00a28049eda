// The root controller's dashboard: gathers what the home page reports into one snapshot.

#include "app/home/DashboardSnapshot.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/shell/root/RootController.h"

namespace tonemoor {

void RootController::refreshDashboard() {
    PracticeSessionController* practice = services_.practice;
    const std::filesystem::path supportRoot =
        services_.profile ? services_.profile->supportRoot
                          : (practice ? practice->supportRoot() : std::filesystem::path());
    // Used on the GUI thread only, like the controller itself.
    static ImportedPiecesReader importedPieces;
    const std::vector<StoredMIDIFile> importedFiles =
        supportRoot.empty() ? std::vector<StoredMIDIFile>{} : importedPieces.list(supportRoot);
    const DashboardSources sources{
        .installedPacks = state_.installedPacks,
        .playablePackIDs = state_.playablePackIDs,
        .learningEvidence = state_.learningEvidence,
        .pendingImportQueueIssue = practice ? practice->pendingImportQueueIssue() : std::nullopt,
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

std::optional<std::string> RootController::nextLessonKey() const {
    if (!state_.dashboard || !state_.dashboard->next)
        return std::nullopt;
    return state_.dashboard->next->key;
}

} // namespace tonemoor
