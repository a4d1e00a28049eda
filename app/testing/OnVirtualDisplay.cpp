/*
 * Decides whether the running test's body executes here or in a child copy of the program, and
 * turns the child's result into failures or a skip of this test. The child's environment names the
 * xcb platform, so the same call made there returns true at once and no further child is started.
 */
#include "app/testing/OnVirtualDisplay.h"

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace tonemoor::testing {

bool onVirtualDisplay(const std::string& screen) {
    return onVirtualDisplay(screen, {});
}

bool onVirtualDisplay(const std::string& screen, const std::map<std::string, std::string>& environment) {
    if (QGuiApplication::platformName() == "xcb")
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();

    // Both are declared before the child, so they outlive it when the scope unwinds.
    const VirtualDisplay display(screen);
    const Sandbox sandbox;
    std::map<std::string, std::string> extra = environment;
    // These two replace whatever the caller passed, while emplace() below keeps a caller's own
    // TONEMOOR_SOURCE_DIR.
    extra.insert_or_assign("DISPLAY", display.name());
    extra.insert_or_assign("QT_QPA_PLATFORM", "xcb");
    if (const char* source = std::getenv("TONEMOOR_SOURCE_DIR"))
        extra.emplace("TONEMOOR_SOURCE_DIR", source);
    ChildProcess child(std::filesystem::read_symlink("/proc/self/exe").string(),
                       {"--gtest_filter=" + name, "--gtest_color=no"}, sandbox.environment(extra));
    // Long enough for a walk through a lesson on a machine several times oversubscribed; only a
    // hang reaches it.
    const auto result = child.waitFor(std::chrono::minutes(15));
    if (!result) {
        ADD_FAILURE() << name << " did not end on the virtual display:\n" << child.errorsSoFar();
        return false;
    }
    std::cout << result->output << result->errors;
    if (result->output.find("[  SKIPPED ] 1 test") != std::string::npos) {
        // GTEST_SKIP() returns without a value, which a bool function cannot do, so a lambda takes
        // that return.
        [] { GTEST_SKIP() << "skipped on the virtual display"; }();
        return false;
    }
    EXPECT_EQ(result->exitCode, 0) << name << " failed on the virtual display (output above)";
    // A run whose filter matches no test can also exit with 0, so the summary has to report one
    // passed test.
    EXPECT_NE(result->output.find("[  PASSED  ] 1 test."), std::string::npos)
        << name << " did not run on the virtual display";
    return false;
}

} // namespace tonemoor::testing
