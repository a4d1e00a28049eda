// The settings window and the engineering checks under a virtual display: the window as first
// opened, a calibration in progress, its saved result and a save the settings folder refused,
// the three-note check and the timing check. The pictures go to the test output folder for a
// person to look at.

#include "app/testing/ScreenCapture.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

QImage capture(const testing::VirtualDisplay& display, const std::string& state, int width, int height,
               const std::string& language) {
    return testing::captureScreen(display, TONEMOOR_SETTINGS_SCREENS, state, QSize(width, height),
                                  std::nullopt, language, "Tonemoor settings " + state);
}

TEST(SettingsScreens, PicturesOfTheWindowTheCalibrationAndTheChecks) {
    const testing::VirtualDisplay display;
    for (const char* state :
         {"settings", "calibration-running", "calibration-result", "calibration-refused"}) {
        const QImage picture = capture(display, state, 520, 600, "en_GB.UTF-8");
        EXPECT_EQ(picture.size(), QSize(520, 600)) << state;
    }
    for (const char* state : {"three-note-check", "timing-check"}) {
        const QImage picture = capture(display, state, 1000, 860, "en_GB.UTF-8");
        EXPECT_EQ(picture.size(), QSize(1000, 860)) << state;
    }
    for (const char* state : {"settings", "timing-check"})
        EXPECT_FALSE(capture(display, state, state == std::string("settings") ? 520 : 1000,
                             state == std::string("settings") ? 600 : 860, "C.UTF-8")
                         .isNull())
            << state;
}

} // namespace
} // namespace tonemoor
