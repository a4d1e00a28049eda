// The settings window and the engineering checks under a virtual display: the window as first
// opened, a calibration in progress and its saved result, the three-note check and the timing
// check. The pictures go to the test output folder for a person to look at.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::outputFolder;
using testing::Sandbox;

QImage capture(const testing::VirtualDisplay& display, const std::string& state, int width, int height,
               const std::string& language) {
    testing::WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    ChildProcess screens(TONEMOOR_SETTINGS_SCREENS, {state, std::to_string(width) + "x" + std::to_string(height)},
                         sandbox.environment({{"DISPLAY", display.name()}, {"LANG", language}}));
    const auto window = watcher.waitForWindow("Tonemoor settings " + state, 60s);
    if (!window) {
        ADD_FAILURE() << state << ": no window appeared";
        return {};
    }
    watcher.waitForGeometry(*window, QRect(0, 0, width, height), 10s);
    QImage picture = watcher.captureSettled(*window, 30s);
    const std::string name = "settings-" + state + "-" + std::to_string(width) + "x" + std::to_string(height) +
                             (language == "C.UTF-8" ? "-C" : "") + ".png";
    EXPECT_TRUE(picture.save(QString::fromStdString((outputFolder() / name).string())));
    screens.signal(SIGTERM);
    EXPECT_TRUE(screens.waitFor(30s).has_value());
    return picture;
}

TEST(SettingsScreens, PicturesOfTheWindowTheCalibrationAndTheChecks) {
    const testing::VirtualDisplay display;
    for (const char* state : {"settings", "calibration-running", "calibration-result"}) {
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
