#pragma once

#include "core/backup/LearningBackup.h"
#include "core/content/ContentPackLibrary.h"

#include <vector>

namespace tonemoor::LearningBackupAssembly {

// The progress backup of the evidence: every installed pack version and every pack version
// the evidence names, each once, ordered by ID and then version as plain text; the evidence
// unchanged and in its order.
LearningBackup makeLearningBackup(std::vector<LearningEvidence> evidence,
                                  const std::vector<InstalledContentPack>& installedPacks, Instant createdAt);

} // namespace tonemoor::LearningBackupAssembly
