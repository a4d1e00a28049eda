// The root controller's pieces: their statuses for the home page and the Pieces page.

#include "app/home/HomeDashboardModel.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/shell/root/RootController.h"

namespace tonemoor {

std::vector<ContentPack> RootController::installedContents() const {
    std::vector<ContentPack> packs;
    packs.reserve(state_.installedPacks.size());
    for (const InstalledContentPack& entry : state_.installedPacks)
        packs.push_back(entry.pack);
    return packs;
}

std::string RootController::repertoireStatus(const InstalledRepertoirePiece& piece) const {
    pieceStatuses_.setRevisions(state_.contentRevision, state_.evidenceRevision);
    if (const std::string* known = pieceStatuses_.knownStatus(piece))
        return *known;
    return pieceStatuses_.status(piece, installedContents(), state_.learningEvidence, now());
}

std::string RootController::curatedStatus(const CuratedMusicPiece& piece) const {
    const auto known = curatedStatuses_.find(piece.id);
    if (known != curatedStatuses_.end())
        return known->second;
    const std::filesystem::path root = supportRoot();
    // Without a support folder there is no library to read: the piece was never practised here.
    std::string status = root.empty() ? HomeDashboardModel::defaultCuratedStatus(piece)
                                      : piece.practiceStatus(root / "ImportedMIDI");
    curatedStatuses_.emplace(piece.id, status);
    return status;
}

std::filesystem::path RootController::supportRoot() const {
    if (services_.profile)
        return services_.profile->supportRoot;
    return services_.practice ? services_.practice->supportRoot() : std::filesystem::path();
}

} // namespace tonemoor
