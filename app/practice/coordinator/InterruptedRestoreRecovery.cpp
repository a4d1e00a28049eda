#include "app/practice/coordinator/InterruptedRestoreRecovery.h"

#include "app/practice/coordinator/FutureAwaiter.h"
#include "app/stores/LocalLearningStore.h"

#include <future>

namespace tonemoor {

namespace {

QCoro::Task<std::int64_t> recoverRestores(std::filesystem::path supportRoot, std::string appVersion,
                                          std::set<std::string> supportedCapabilities,
                                          LocalLearningStore* learningStore,
                                          FullLearningBackup::SavePreferences savePreferences) {
    std::future<std::int64_t> recovered = std::async(std::launch::async, [&] {
        return FullLearningBackup::recoverInterruptedRestores(
            supportRoot, appVersion, supportedCapabilities,
            [&](const LearningBackup& progress) {
                if (learningStore == nullptr)
                    throw Error("A restore needs recovery before content can open. Retained files: " +
                                supportRoot.string());
                learningStore->importBackup(progress).get();
            },
            savePreferences);
    });
    // The arguments live in this frame until the worker has finished with them.
    co_return co_await awaitFuture(std::move(recovered));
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
