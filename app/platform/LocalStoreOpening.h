#pragma once

#include "app/platform/AppRuntimeProfile.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tonemoor {

class LocalAttemptStore;
class LocalLearningStore;

// Opens the two local stores (diagnostic attempts, scored learning history) and keeps each one
// it opened for the life of the process. The SQLite stores implement it.
class LocalStoreOpener {
public:
    virtual ~LocalStoreOpener() = default;

    // Each opens the store kept in `file` and throws when it cannot.
    virtual void openAttemptStore(const std::filesystem::path& file) = 0;
    virtual void openLearningStore(const std::filesystem::path& file) = 0;
    // The stores it opened; none for a store that stayed closed.
    virtual LocalAttemptStore* attemptStore() const { return nullptr; }
    virtual LocalLearningStore* learningStore() const { return nullptr; }
};

// Why a store stayed closed, in the learner's words, and what the system said of it; no text
// for a store that opened.
struct LocalStoreIssues {
    std::optional<std::string> attemptStorageIssue;
    std::optional<std::string> learningStorageIssue;
    std::optional<std::string> attemptStorageCause;
    std::optional<std::string> learningStorageCause;

    bool operator==(const LocalStoreIssues&) const = default;
};

namespace LocalStoreOpening {

std::string attemptStorageIssueText();
std::string learningStorageIssueText();

// The attempts live in the support root under a test profile, and otherwise in the
// application's default place for stores; the learning history always lives in the support root.
std::filesystem::path attemptStoreFile(const RuntimeProfile& profile);
std::filesystem::path learningStoreFile(const RuntimeProfile& profile);

// Opens the attempts, then the learning history, creating each one's folder first; a store the
// opener already holds is left as it is. A store whose folder cannot be made, that fails to
// open, or that this build has no opener for (`opener` absent) stays closed with its issue
// text and the failure's own words; the application runs on without it.
LocalStoreIssues open(const RuntimeProfile& profile, LocalStoreOpener* opener);

} // namespace LocalStoreOpening
} // namespace tonemoor
