/*
 * Runs the display check against made-up environments and compares the whole message it returns,
 * or its silence, with what each case expects. The environment and the attempt to open a display
 * are both passed in as functions, so no real variable or X server is touched. A case without a
 * reason expects the check to return nothing.
 */
#include "app/platform/DisplayCheck.h"

#include <gtest/gtest.h>

#include <map>

namespace tonemoor {
namespace {

TEST(DisplayCheck, OnlyAMissingOrUnreachableXDisplayStopsTheStart) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> environment;
        std::optional<std::string> reason; // none: the start goes on
    };
    const std::vector<Case> cases{
        {"a reachable display", {{"DISPLAY", ":0"}}, std::nullopt},
        {"no display", {}, "no display to open its window on (DISPLAY is not set)"},
        {"an empty display", {{"DISPLAY", ""}}, "no display to open its window on (DISPLAY is not set)"},
        {"an unreachable display", {{"DISPLAY", ":9"}}, "cannot open the display \":9\""},
        {"xcb asked for",
         {{"QT_QPA_PLATFORM", "xcb"}},
         "no display to open its window on (DISPLAY is not set)"},
        {"another platform asked for", {{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt},
        {"a Wayland session", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {"Wayland while xcb is asked for",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "xcb"}},
         "no display to open its window on (DISPLAY is not set)"},
    };
    for (const auto& test : cases) {
        // A variable missing from the map comes back as none, while one set to nothing comes back
        // as an empty string, so the "no display" and "an empty display" cases reach the check
        // differently though both expect the same message.
        const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = test.environment.find(name);
            return found == test.environment.end() ? std::nullopt : std::optional(found->second);
        };
        // Only ":0" opens here, so ":9" is set but unreachable and its name must appear in the
        // message.
        const auto problem = DisplayCheck::problem(
            lookup, "tonemoor", [](const std::string& display) { return display == ":0"; });
        // Stops the test on a mismatch, since the comparison below reads test.reason, which must
        // hold a value whenever a problem was found.
        ASSERT_EQ(problem.has_value(), test.reason.has_value()) << test.name;
        if (problem) {
            EXPECT_EQ(*problem,
                      "tonemoor: " + *test.reason +
                          ". Without a desktop, run it under a virtual display: xvfb-run -a -s \"-screen 0 "
                          "1920x1080x24\" tonemoor")
                << test.name;
        }
    }
}

} // namespace
} // namespace tonemoor
