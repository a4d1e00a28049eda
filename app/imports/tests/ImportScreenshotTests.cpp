// The MIDI practice screen's main states under a virtual display, at the main window's default
// size and at its minimum: setup with the learner's own files, the part choices, a hand the
// Easy arrangement drops with its remedies, the practice choices with history, the status
// cards, a piece too long for one A50 version, bars chosen by number from one of 300 bars,
// and the player in Practice and in Learn mode, waiting and after a finished pass. The pictures
// go to the test output folder for a person to look at.

#include "app/testing/Pictures.h"
#include "app/testing/ScreenCapture.h"
#include "app/ui/design/A50Visual.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::count;

QImage capture(const testing::VirtualDisplay& display, const std::string& state, int width, int height,
               const std::string& language) {
    return testing::captureScreen(display, TONEMOOR_IMPORTS_SCREENS, state, QSize(width, height),
                                  std::nullopt, language, "Tonemoor import " + state,
                                  testing::ScreenEnd::terminate);
}

TEST(ImportScreens, PicturesOfTheMainStatesAtTheDefaultAndMinimumSizes) {
    const testing::VirtualDisplay display;
    const std::vector<std::string> states{
        "setup",           "parts",        "lost-hand", "practice",      "long-piece",
        "long-piece-bars", "status-cards", "focused",   "focused-learn", "focused-learn-done"};
    for (const auto& [width, height] : {std::pair{1280, 860}, std::pair{760, 468}}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        for (const std::string& state : states) {
            const QImage picture = capture(display, state, width, height, "en_GB.UTF-8");
            ASSERT_FALSE(picture.isNull()) << state;
            EXPECT_EQ(picture.size(), QSize(width, height)) << state;
            EXPECT_GT(count(picture, A50Visual::surface()), width * 20)
                << state << ": cards or the stage show";
        }
    }
    // Dates and numbers as a system without a language shows them.
    for (const char* state : {"practice", "setup"})
        EXPECT_FALSE(capture(display, state, 1280, 860, "C.UTF-8").isNull()) << state;
}

} // namespace
} // namespace tonemoor
