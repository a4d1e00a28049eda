#include "app/practice/coordinator/InterruptedRestoreRecovery.h"

#include "app/platform/Tasks.h"
#include "app/stores/LocalLearningStore.h"

#include <future>

namespace tonemoor {

namespace {

QCoro::Task<std::int64_t> recoverRestores(std::filesystem::path supportRoot, std::string appVersion,
                                          std::set<std::string> supportedCapabilities,
                                          LocalLearningStore* learningStore,
                                          FullLearningBackup::SavePreferences savePreferences) {
    // The worker gets copies of everything it reads: nothing of this frame is shared with it.
    auto recovery = Tasks::result(std::async(
        std::launch::async, [supportRoot, appVersion, supportedCapabilities, learningStore, savePreferences] {
            return FullLearningBackup::recoverInterruptedRestores(
                supportRoot, appVersion, supportedCapabilities,
                [&](const LearningBackup& progress) {
                    if (learningStore == nullptr)
                        throw FullLearningBackupError::recoveryRequired(supportRoot.string());
                    learningStore->importBackup(progress).get();
                },
                savePreferences);
        }));
    // Awaited as a named value and returned apart: GCC 12 destroys the temporaries of a
    // "co_return co_await" twice.
    const std::int64_t recovered = co_await std::move(recovery);
    co_return recovered;
}

} // namespace

PracticeSessionController::RecoveryOperation
interruptedRestoreRecovery(std::filesystem::path supportRoot, std::string appVersion,
                           std::set<std::string> supportedCapabilities, LocalLearningStore* learningStore,
                           FullLearningBackup::SavePreferences savePreferences) {
    return [=] {
        return recoverRestores(supportRoot, appVersion, supportedCapabilities, learningStore,
                               savePreferences);
    };
}

} // namespace tonemoor
