#include "app/platform/SingleInstance.h"

#include "app/testing/EventLoop.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/base/DataRoot.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using Claim = SingleInstance::Claim;
using testing::runEventsUntil;

// The program's temporary folder, where its socket lives, for the life of the scope.
class TemporaryFolderVariable {
public:
    explicit TemporaryFolderVariable(const std::filesystem::path& folder)
        : wasSet_(qEnvironmentVariableIsSet("TMPDIR")), before_(qgetenv("TMPDIR")) {
        std::filesystem::create_directories(folder);
        qputenv("TMPDIR", QByteArray::fromStdString(folder.string()));
    }
    ~TemporaryFolderVariable() {
        if (wasSet_)
            qputenv("TMPDIR", before_);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool wasSet_;
    QByteArray before_;
};

TEST(SingleInstance, ASecondStartOnTheSameDataRootRaisesTheFirstAndEnds) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    SingleInstance first(root);
    ASSERT_EQ(first.claim(), Claim::run);
    EXPECT_EQ(first.unguardedReason(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(root / DataRoot::lockName));
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    // The same root, however it is written, is the same copy.
    SingleInstance second(folder / "." / "Tonemoor");
    EXPECT_EQ(second.claim(), Claim::raised);
    runEventsUntil([&] { return raised == 1; });
    EXPECT_EQ(raised, 1);

    // Another data root runs a copy of its own.
    SingleInstance elsewhere(folder / "Other");
    EXPECT_EQ(elsewhere.claim(), Claim::run);
    EXPECT_NE(SingleInstance::serverName(root), SingleInstance::serverName(folder / "Other"));
}

TEST(SingleInstance, ACopyOutOfReachOfTheRunningOnesSocketIsRefusedAndTouchesNothing) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    std::optional<SingleInstance> first;
    {
        const TemporaryFolderVariable temporary(folder / "first-tmp");
        first.emplace(root);
        ASSERT_EQ(first->claim(), Claim::run);
    }
    testing::writeFile(root / "learning.store", "the running copy's");
    const auto before = testing::snapshot(root);
    const auto times = std::filesystem::last_write_time(root / DataRoot::lockName);

    // Another temporary folder, as another login or a sandboxed launcher gives: the socket is
    // not found there, but the data root is held all the same.
    const TemporaryFolderVariable temporary(folder / "second-tmp");
    SingleInstance second(root);
    EXPECT_EQ(second.claim(), Claim::refused);
    EXPECT_EQ(testing::snapshot(root), before);
    EXPECT_EQ(std::filesystem::last_write_time(root / DataRoot::lockName), times);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "second-tmp")) << "no socket of its own either";

    // So is a copy that holds the data root and listens nowhere at all.
    first.reset();
    const auto held = Files::FileLock::tryExclusive(root / DataRoot::lockName);
    ASSERT_TRUE(held.has_value());
    SingleInstance third(root);
    EXPECT_EQ(third.claim(), Claim::refused);
}

TEST(SingleInstance, TheNextCopyRunsOnceTheFirstHasEnded) {
    testing::TemporaryFolder folder;
    {
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claim(), Claim::run);
    }
    std::optional<Files::FileLock> kept;
    {
        SingleInstance next(folder.path());
        EXPECT_EQ(next.claim(), Claim::run);
        kept = next.takeHold();
        ASSERT_TRUE(kept.has_value());
    }
    // The data root stays held for as long as its lock is kept, socket or none.
    SingleInstance third(folder.path());
    EXPECT_EQ(third.claim(), Claim::refused);
    kept.reset();
    SingleInstance fourth(folder.path());
    EXPECT_EQ(fourth.claim(), Claim::run);
}

TEST(SingleInstance, ADataRootThatCannotBeHeldLeavesTheSocketAsTheOnlyGuard) {
    testing::TemporaryFolder folder;
    // A folder where the lock file belongs: the lock cannot be taken, and nothing refuses the start.
    std::filesystem::create_directories(folder / "Tonemoor" / std::string(DataRoot::lockName));
    SingleInstance first(folder / "Tonemoor");
    EXPECT_EQ(first.claim(), Claim::run);
    ASSERT_TRUE(first.unguardedReason().has_value());
    EXPECT_NE(first.unguardedReason()->find(DataRoot::lockName), std::string::npos)
        << *first.unguardedReason();
    SingleInstance second(folder / "Tonemoor");
    EXPECT_EQ(second.claim(), Claim::raised);
}

} // namespace
} // namespace tonemoor
