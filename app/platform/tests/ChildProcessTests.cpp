// The helper that starts programs for the tests: a program that writes much, while the test
// reads nothing of it for a time, runs on and its every byte is kept.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

TEST(ChildProcess, AProgramWritingMoreThanAPipeHoldsRunsOnWhileTheTestAsksNothing) {
    const testing::Sandbox sandbox;
    const std::filesystem::path finished = sandbox.path() / "finished";
    // Far more than a pipe holds, on each of standard error and output, then a sign of its end.
    testing::ChildProcess chatty("/bin/sh",
                                 {"-c",
                                  "head -c 1048576 /dev/zero >&2; head -c 1048576 /dev/zero; : > \"$1\"",
                                  "chatty", finished.string()},
                                 sandbox.environment());
    // Long enough only to stop a hang on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!std::filesystem::exists(finished)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program stood still on a full pipe";
        std::this_thread::sleep_for(20ms);
    }
    const auto result = chatty.waitFor(120s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->errors, std::string(1048576, '\0'));
    EXPECT_EQ(result->output, std::string(1048576, '\0'));
}

} // namespace
} // namespace tonemoor
