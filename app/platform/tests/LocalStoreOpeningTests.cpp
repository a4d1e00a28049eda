#include "app/platform/LocalStoreOpening.h"

#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

const std::string attemptsText = "Local diagnostic history is unavailable on this computer.";
const std::string learningText = "Scored learning history is unavailable on this computer.";

// Notes a path only after the failure check, so a store that throws never appears in the list, and
// the order of the list is the order of opening.
struct RecordingOpener final : LocalStoreOpener {
    bool attemptsFail = false;
    bool learningFail = false;
    std::vector<fs::path> opened;

    void openAttemptStore(const fs::path& file) override {
        if (attemptsFail)
            throw std::runtime_error("the attempt store is damaged");
        opened.push_back(file);
    }
    void openLearningStore(const fs::path& file) override {
        if (learningFail)
            throw std::runtime_error("disk I/O error");
        opened.push_back(file);
    }
};

// Only builds paths and makes no folder. An isolated profile uses the same folder as test root and
// support root; a normal one leaves the test root unset and gives the attempts a folder beside the
// support root.
RuntimeProfile profileIn(const fs::path& folder, bool isolated) {
    RuntimeProfile profile;
    profile.supportRoot = isolated ? folder / "root" : folder / "data" / "Tonemoor";
    if (isolated)
        profile.testRoot = profile.supportRoot;
    profile.defaultStoreFolder = folder / "data" / "tonemoor-default-store";
    profile.preferenceFolder = folder / "config" / "Tonemoor";
    return profile;
}

TEST(LocalStoreOpening, IsolatedProfileKeepsBothStoresInTheTestRoot) {
    TemporaryFolder folder;
    RecordingOpener opener;
    const auto issues = LocalStoreOpening::open(profileIn(folder.path(), true), &opener);
    EXPECT_EQ(issues, LocalStoreIssues{});
    EXPECT_EQ(opener.opened, (std::vector<fs::path>{folder / "root" / "attempts.store",
                                                    folder / "root" / "learning.store"}));
}

TEST(LocalStoreOpening, NormalProfileKeepsTheAttemptsOutsideTheSupportRoot) {
    TemporaryFolder folder;
    RecordingOpener opener;
    const auto issues = LocalStoreOpening::open(profileIn(folder.path(), false), &opener);
    EXPECT_EQ(issues, LocalStoreIssues{});
    EXPECT_EQ(opener.opened,
              (std::vector<fs::path>{folder / "data" / "tonemoor-default-store" / "attempts.store",
                                     folder / "data" / "Tonemoor" / "learning.store"}));
    EXPECT_TRUE(fs::is_directory(folder / "data" / "Tonemoor")); // made before the store opens in it
}

TEST(LocalStoreOpening, EachFailureClosesOnlyItsOwnStore) {
    struct Case {
        std::string name;
        bool withOpener, attemptsFail, learningFail;
        LocalStoreIssues expected;
    };
    // Each failure keeps the system's own words beside the learner's.
    const std::string damaged = "the attempt store is damaged";
    const std::string io = "disk I/O error";
    // The expected issues are listed as the attempts' text, the learning text, the attempts' cause
    // and the learning cause. With no opener both texts are set but neither cause is, as nothing
    // was thrown.
    const std::vector<Case> cases{
        {"a build without the stores", false, false, false, {attemptsText, learningText, std::nullopt, std::nullopt}},
        {"attempts fail", true, true, false, {attemptsText, std::nullopt, damaged, std::nullopt}},
        {"learning fails", true, false, true, {std::nullopt, learningText, std::nullopt, io}},
        {"both fail", true, true, true, {attemptsText, learningText, damaged, io}},
    };
    for (const auto& test : cases) {
        TemporaryFolder folder;
        RecordingOpener opener;
        opener.attemptsFail = test.attemptsFail;
        opener.learningFail = test.learningFail;
        EXPECT_EQ(
            LocalStoreOpening::open(profileIn(folder.path(), true), test.withOpener ? &opener : nullptr),
            test.expected)
            << test.name;
    }
}

TEST(LocalStoreOpening, SupportFolderThatCannotBeMadeClosesBothStores) {
    TemporaryFolder folder;
    // A regular file already has the name of the support root, so making the folder fails before
    // either store is tried: both texts are set and the opener is never called.
    testing::writeFile(folder / "root", "a file where the support folder belongs");
    RecordingOpener opener;
    const LocalStoreIssues issues = LocalStoreOpening::open(profileIn(folder.path(), true), &opener);
    EXPECT_EQ(issues.attemptStorageIssue, attemptsText);
    EXPECT_EQ(issues.learningStorageIssue, learningText);
    EXPECT_TRUE(issues.learningStorageCause.has_value());
    EXPECT_TRUE(opener.opened.empty());
}

TEST(LocalStoreOpening, AStoreTheOpenerHoldsIsNotOpenedAgain) {
    // As on a retry after the learner mended the folder: only the missing store is opened.
    struct HalfOpen final : LocalStoreOpener {
        std::vector<fs::path> opened;
        void openAttemptStore(const fs::path& file) override { opened.push_back(file); }
        void openLearningStore(const fs::path& file) override { opened.push_back(file); }
        // Only ever compared with none, never used.
        LocalAttemptStore* attemptStore() const override {
            // The address of the list serves as a pointer that is not null, which is enough to say
            // the attempt store is held. It points at no real store, so following it would be
            // undefined behaviour.
            return reinterpret_cast<LocalAttemptStore*>(const_cast<std::vector<fs::path>*>(&opened));
        }
    } opener;
    TemporaryFolder folder;
    EXPECT_EQ(LocalStoreOpening::open(profileIn(folder.path(), true), &opener), LocalStoreIssues{});
    // Had the attempts been opened again, attempts.store would stand in this list too.
    EXPECT_EQ(opener.opened, std::vector<fs::path>{folder / "root" / "learning.store"});
}

} // namespace
} // namespace tonemoor
