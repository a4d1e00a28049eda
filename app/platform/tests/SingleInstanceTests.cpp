#include "app/platform/SingleInstance.h"

#include "app/testing/EventLoop.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using testing::runEventsUntil;

TEST(SingleInstance, ASecondStartOnTheSameDataRootRaisesTheFirstAndEnds) {
    testing::TemporaryFolder folder;
    const auto root = folder / "Tonemoor";
    SingleInstance first(root);
    ASSERT_TRUE(first.claim());
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    // The same root, however it is written, is the same copy.
    SingleInstance second(folder / "." / "Tonemoor");
    EXPECT_FALSE(second.claim());
    runEventsUntil([&] { return raised == 1; });
    EXPECT_EQ(raised, 1);

    // Another data root runs a copy of its own.
    SingleInstance elsewhere(folder / "Other");
    EXPECT_TRUE(elsewhere.claim());
    EXPECT_NE(SingleInstance::serverName(root), SingleInstance::serverName(folder / "Other"));
}

TEST(SingleInstance, TheNextCopyRunsOnceTheFirstHasEnded) {
    testing::TemporaryFolder folder;
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.claim());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.claim());
    SingleInstance third(folder.path());
    EXPECT_FALSE(third.claim());
}

} // namespace
} // namespace tonemoor
