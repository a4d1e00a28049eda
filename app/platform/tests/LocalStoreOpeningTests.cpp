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
    const std::vector<Case> cases{
        {"a build without the stores", false, false, false, {attemptsText, learningText}},
        {"attempts fail", true, true, false, {attemptsText, std::nullopt}},
        {"learning fails", true, false, true, {std::nullopt, learningText}},
        {"both fail", true, true, true, {attemptsText, learningText}},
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
    testing::writeFile(folder / "root", "a file where the support folder belongs");
    RecordingOpener opener;
    EXPECT_EQ(LocalStoreOpening::open(profileIn(folder.path(), true), &opener),
              (LocalStoreIssues{attemptsText, learningText}));
    EXPECT_TRUE(opener.opened.empty());
}

} // namespace
} // namespace tonemoor
