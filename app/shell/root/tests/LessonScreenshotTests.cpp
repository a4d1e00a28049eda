// The lesson player at each kind of step, with a result, at its end (unfinished, and complete
// with its result saved) and with the practice tools open, looked at on a virtual display at
// the default and the minimum window sizes: each picture is written to the test output folder.

#include "app/testing/ScreenCapture.h"
#include "app/ui/design/A50Visual.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

QImage capture(const testing::VirtualDisplay& display, const std::string& state, QSize size,
               const std::string& locale = {}) {
    const auto tools = state == "tools" ? std::optional<std::string>("Practice tools") : std::nullopt;
    return testing::captureScreen(display, TONEMOOR_LESSON_SCREENS, state, size, tools, locale);
}

const char* const states[] = {
    "instruction", "setup",         "keyboard-visual", "demonstration", "wait",          "wait-after-wait",
    "timed",       "panel",         "reflection",      "result",        "tools",         "end",
    "complete",    "home-finished", "unplugged",       "midi-off",      "timed-stopped", "wait-unconfirmed"};

TEST(LessonScreens, EveryStepKindAResultAndTheToolsAtTheDefaultSize) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const char* state : states) {
        const QImage picture = capture(display, state, QSize(1280, 860));
        ASSERT_FALSE(picture.isNull()) << state;
        // The lesson covers the window: the sidebar is gone and the frame's page colour shows.
        if (state != std::string("home-finished")) {
            EXPECT_EQ(QColor(picture.pixel(5, 430)), A50Visual::canvas()) << state;
        }
    }
}

TEST(LessonScreens, EveryStepKindAResultAndTheToolsAtTheMinimumSize) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const char* state : states)
        EXPECT_FALSE(capture(display, state, QSize(760, 520)).isNull()) << state;
}

TEST(LessonScreens, TheTeachingAreaAndTheStageInTheCLocaleAtBothSizes) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
        for (const char* state :
             {"instruction", "setup", "wait", "timed", "timed-stopped", "wait-unconfirmed"})
            EXPECT_FALSE(capture(display, state, size, "C.UTF-8").isNull()) << state << " " << size.width();
}

} // namespace
} // namespace tonemoor
