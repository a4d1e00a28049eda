#include "app/platform/LocalStoreOpening.h"

#include "core/base/PlatformWords.h"

#include <exception>

namespace tonemoor::LocalStoreOpening {

namespace {

// Runs one store's step; every failure, whatever its cause, becomes the step's text.
std::optional<std::string> openStep(const std::filesystem::path& folder, const std::string& issue,
                                    LocalStoreOpener* opener,
                                    void (LocalStoreOpener::*openStore)(const std::filesystem::path&),
                                    const std::filesystem::path& file) {
    try {
        AppRuntimeProfile::createDirectory(folder);
        if (opener == nullptr)
            return issue;
        (opener->*openStore)(file);
        return std::nullopt;
    } catch (const std::exception&) {
        return issue;
    }
}

} // namespace

std::string attemptStorageIssueText() {
    return "Local diagnostic history is unavailable on this " + std::string(PlatformWords::computer) + ".";
}

std::string learningStorageIssueText() {
    return "Scored learning history is unavailable on this " + std::string(PlatformWords::computer) + ".";
}

std::filesystem::path attemptStoreFile(const RuntimeProfile& profile) {
    return (profile.isIsolated() ? profile.supportRoot : profile.defaultStoreFolder) / "attempts.store";
}

std::filesystem::path learningStoreFile(const RuntimeProfile& profile) {
    return profile.supportRoot / "learning.store";
}

LocalStoreIssues open(const RuntimeProfile& profile, LocalStoreOpener* opener) {
    LocalStoreIssues issues;
    const auto attempts = attemptStoreFile(profile);
    issues.attemptStorageIssue = openStep(attempts.parent_path(), attemptStorageIssueText(), opener,
                                          &LocalStoreOpener::openAttemptStore, attempts);
    const auto learning = learningStoreFile(profile);
    issues.learningStorageIssue = openStep(learning.parent_path(), learningStorageIssueText(), opener,
                                           &LocalStoreOpener::openLearningStore, learning);
    return issues;
}

} // namespace tonemoor::LocalStoreOpening
