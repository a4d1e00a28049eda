/*
 * Opens the two local stores in turn and turns failures into text instead of letting them stop the
 * start. For each store, open() works out the file and hands it to openStep, which makes the
 * folder, calls the opener's method and returns the issue and cause. The two steps are
 * independent, so a failure with the attempts doesn't keep the learning history from being tried.
 */
#include "app/platform/LocalStoreOpening.h"

#include "core/base/PlatformWords.h"

#include <exception>

namespace tonemoor::LocalStoreOpening {

namespace {

// The outcome of one store's step: none when it opened, else its issue and cause.
struct Step {
    std::optional<std::string> issue;
    std::optional<std::string> cause;
};

// Runs one store's step; every failure, whatever its cause, becomes the step's text.
Step openStep(const std::filesystem::path& folder, const std::string& issue, LocalStoreOpener* opener,
              void (LocalStoreOpener::*openStore)(const std::filesystem::path&), const std::filesystem::path& file) {
    try {
        // The folder is made before the opener is looked at, so it is created even when there is
        // none, and a failure to make it is reported with its cause. With the folder made but no
        // opener, the issue comes back without a cause.
        AppRuntimeProfile::createDirectory(folder);
        if (opener == nullptr)
            return {issue, std::nullopt};
        (opener->*openStore)(file);
        return {};
    } catch (const std::exception& error) {
        return {issue, error.what()};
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
    // A store already held skips its step, so its issue and cause stay empty, just as after a
    // successful opening.
    if (!opener || !opener->attemptStore()) {
        const auto attempts = attemptStoreFile(profile);
        Step step = openStep(attempts.parent_path(), attemptStorageIssueText(), opener,
                             &LocalStoreOpener::openAttemptStore, attempts);
        issues.attemptStorageIssue = std::move(step.issue);
        issues.attemptStorageCause = std::move(step.cause);
    }
    if (!opener || !opener->learningStore()) {
        const auto learning = learningStoreFile(profile);
        Step step = openStep(learning.parent_path(), learningStorageIssueText(), opener,
                             &LocalStoreOpener::openLearningStore, learning);
        issues.learningStorageIssue = std::move(step.issue);
        issues.learningStorageCause = std::move(step.cause);
    }
    return issues;
}

} // namespace tonemoor::LocalStoreOpening
