// The explorer's three tabs, its topic sheets and the preset reference under a virtual
// display, at the main window's default size and at small ones, once under a system without
// a language and once at twice the scale. The pictures go to the test output folder for a
// person to look at.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

QImage capture(const testing::VirtualDisplay& display, const std::string& state, int width, int height,
               const std::string& language, int scale = 1) {
    const testing::Sandbox sandbox;
    const std::string name = "explorer-" + state + "-" + std::to_string(width) + "x" +
                             std::to_string(height) + (language == "C.UTF-8" ? "-C" : "") +
                             (scale != 1 ? "-x" + std::to_string(scale) : "") + ".png";
    const std::string path = (testing::outputFolder() / name).string();
    testing::ChildProcess screens(
        TONEMOOR_EXPLORER_SCREENS,
        {state, std::to_string(width) + "x" + std::to_string(height), "--grab", path},
        sandbox.environment(
            {{"DISPLAY", display.name()}, {"LANG", language}, {"QT_SCALE_FACTOR", std::to_string(scale)}}));
    const auto result = screens.waitFor(60s);
    EXPECT_TRUE(result && result->exitCode == 0) << state << (result ? result->errors : std::string());
    return QImage(QString::fromStdString(path));
}

TEST(ExplorerScreens, PicturesOfTheTabsSheetsAndReference) {
    const testing::VirtualDisplay display;
    for (const auto& [width, height] : {std::pair{1000, 860}, std::pair{760, 520}, std::pair{620, 468}}) {
        for (const char* state :
             {"keyboard", "guide", "sounds", "topic", "display", "speaker", "reference"}) {
            const QImage picture = capture(display, state, width, height, "en_GB.UTF-8");
            EXPECT_FALSE(picture.isNull()) << state << " " << width;
        }
    }
    for (const char* state : {"keyboard", "reference"})
        EXPECT_FALSE(capture(display, state, 1000, 860, "C.UTF-8").isNull()) << state;
    EXPECT_FALSE(capture(display, "guide-keys", 760, 520, "en_GB.UTF-8").isNull());
    for (const char* state : {"keyboard", "guide-keys", "speaker"}) {
        const QImage picture = capture(display, state, 760, 520, "en_GB.UTF-8", 2);
        EXPECT_FALSE(picture.isNull()) << state;
        EXPECT_GT(picture.width(), 1000) << state; // the page, or a sheet 610 wide, at twice the scale
    }
}

} // namespace
} // namespace tonemoor
