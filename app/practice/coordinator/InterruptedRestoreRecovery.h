#pragma once

#include "app/practice/coordinator/PracticeSessionController.h"
#include "core/backup/FullLearningBackup.h"

#include <filesystem>
#include <set>
#include <string>

namespace tonemoor {

class LocalLearningStore;

// The recovery the library preparation hands to recoverLibrary: finishes, off the GUI thread,
// every complete-backup restore that a quit interrupted in the support root, and yields how
// many it finished. The restored evidence goes into the learning store; without one the
// recovery fails and the restore stays on disk. `savePreferences` runs off the GUI thread.
PracticeSessionController::RecoveryOperation
interruptedRestoreRecovery(std::filesystem::path supportRoot, std::string appVersion,
                           std::set<std::string> supportedCapabilities, LocalLearningStore* learningStore,
                           FullLearningBackup::SavePreferences savePreferences);

} // namespace tonemoor
