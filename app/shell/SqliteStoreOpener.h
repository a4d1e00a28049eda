/*
 * Builds each local store from its file path and hands out plain pointers, which stay null until
 * the matching open call succeeds; the opener keeps ownership.
 */
#pragma once

#include "app/platform/LocalStoreOpening.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"

#include <memory>

namespace tonemoor {

// Opens the two SQLite stores and keeps them for the life of the process.
class SqliteStoreOpener final : public LocalStoreOpener {
public:
    // A second successful call destroys the earlier store, so a pointer taken from attemptStore()
    // before it must not be used afterwards.
    void openAttemptStore(const std::filesystem::path& file) override {
        attempts_ = std::make_unique<LocalAttemptStore>(file);
    }
    void openLearningStore(const std::filesystem::path& file) override {
        learning_ = std::make_unique<LocalLearningStore>(file);
    }

    LocalAttemptStore* attemptStore() const override { return attempts_.get(); }
    LocalLearningStore* learningStore() const override { return learning_.get(); }

private:
    std::unique_ptr<LocalAttemptStore> attempts_;
    std::unique_ptr<LocalLearningStore> learning_;
};

} // namespace tonemoor
