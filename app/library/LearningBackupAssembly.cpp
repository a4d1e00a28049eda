#include "app/library/LearningBackupAssembly.h"

#include <algorithm>
#include <set>

namespace tonemoor::LearningBackupAssembly {

LearningBackup makeLearningBackup(std::vector<LearningEvidence> evidence,
                                  const std::vector<InstalledContentPack>& installedPacks,
                                  Instant createdAt) {
    // Keyed by (id, version) rather than by "id@version": "a-b" must sort after "a", which the
    // joined text would not give ('-' is below '@').
    std::set<std::pair<std::string, std::string>> references;
    for (const auto& installed : installedPacks)
        references.emplace(installed.pack.manifest.id, installed.pack.manifest.version);
    for (const auto& record : evidence)
        references.emplace(record.packID, record.packVersion);
    LearningBackup backup;
    backup.createdAt = createdAt;
    backup.packs.reserve(references.size());
    for (const auto& [id, version] : references)
        backup.packs.push_back(LearningBackupPack{id, version});
    backup.evidence = std::move(evidence);
    return backup;
}

} // namespace tonemoor::LearningBackupAssembly
