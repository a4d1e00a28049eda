// A retirement killed in the real program before its journal existed: what it left in its
// archive folder is dealt with at the next start as a pack install's staging is.

#include "app/shell/tests/ProgramStarts.h"
#include "core/backup/LearnerContentRetirement.h"
#include "core/base/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(InterruptedRetirement, AnArchiveCutShortBeforeItsJournalLosesItsTemporaryFilesAndKeepsTheRest) {
    const testing::VirtualDisplay display("1920x1080x24");
    const Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";
    const std::string hold = "rename RetiredContent/";
    {
        // Killed as it puts the first archive file, whole in its temporary file, in place.
        ChildProcess retiring(
            TONEMOOR_EXECUTABLE, {},
            testing::programEnvironment(display, sandbox, root,
                                        {{"TONEMOOR_RETIRE_CONTENT", "1"}, {"TONEMOOR_TEST_HOLD", hold}}));
        ASSERT_TRUE(retiring.waitForErrorText("tonemoor: held at " + hold, 180s)) << retiring.errorsSoFar();
        retiring.signal(SIGKILL);
        ASSERT_TRUE(retiring.waitFor(60s).has_value());
    }
    ASSERT_FALSE(LearnerContentRetirement::hasPendingJournal(root));
    const std::vector<std::string> archives = namesIn(root / "RetiredContent");
    ASSERT_EQ(archives.size(), 1u);
    const fs::path archive = root / "RetiredContent" / archives.front();
    const std::vector<std::string> left = namesIn(archive);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(Files::isWriteLeftover(archive / left.front(), archive / "complete-backup.json"))
        << left.front();
    EXPECT_GT(fs::file_size(archive / left.front()), 0u);
    // Whole files stay: an archive file an earlier attempt finished, and the learner's own.
    testing::writeFile(archive / "preferences.plist", "an earlier attempt's whole file");
    testing::writeFile(root / "RetiredContent" / left.front(), "the learner's, named alike");
    const auto learnersData = testing::snapshot(root / "ImportedMIDI");

    testing::startUntilReady(display, sandbox, root);
    std::vector<std::string> kept{archives.front(), left.front()};
    std::ranges::sort(kept);
    EXPECT_EQ(namesIn(root / "RetiredContent"), kept);
    EXPECT_EQ(namesIn(archive), std::vector<std::string>{"preferences.plist"});
    EXPECT_EQ(testing::snapshot(root / "ImportedMIDI"), learnersData);
    EXPECT_FALSE(LearnerContentRetirement::hasPendingJournal(root));
}

} // namespace
} // namespace tonemoor
