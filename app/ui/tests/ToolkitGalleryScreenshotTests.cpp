// The toolkit gallery on a virtual display: every widget enabled and disabled, with the
// popover open, in the standard look, with increased contrast and with reduced motion. The
// pictures go to the test output folder.

#include "app/ui/design/A50Visual.h"
#include "app/testing/Pictures.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

using testing::outputFolder;

struct Capture {
    QImage picture;
    std::string report; // the gallery's line about motion and contrast
};

// Runs the gallery with the variables, captures it with its popover drawn where it lies, and
// saves the picture as <name>.png.
Capture capture(const testing::VirtualDisplay& display, const std::string& name,
                const std::map<std::string, std::string>& variables) {
    testing::WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    auto environment = sandbox.environment({{"DISPLAY", display.name()}});
    for (const auto& [key, value] : variables)
        environment[key] = value;
    ChildProcess gallery(TONEMOOR_TOOLKIT_GALLERY, {}, environment);
    const auto window = watcher.waitForWindow("Tonemoor toolkit gallery", 60s);
    if (!window) {
        ADD_FAILURE() << name << ": no gallery window appeared";
        return {};
    }
    const auto popover = watcher.waitForWindow("Tonemoor toolkit gallery popover", 30s);
    EXPECT_TRUE(popover.has_value()) << name << ": the popover did not open";
    watcher.waitForGeometry(*window, QRect(0, 0, 1600, 900), 10s);
    Capture result;
    result.picture = watcher.captureSettled(*window, 30s);
    if (popover) {
        const QImage panel = watcher.captureSettled(*popover, 30s);
        QPainter painter(&result.picture);
        painter.drawImage(watcher.geometry(*popover).topLeft() - watcher.geometry(*window).topLeft(), panel);
    }
    EXPECT_TRUE(result.picture.save(QString::fromStdString((outputFolder() / (name + ".png")).string())));
    gallery.signal(SIGTERM);
    if (const auto ended = gallery.waitFor(30s))
        result.report = ended->output;
    return result;
}

using testing::count;

TEST(ToolkitGalleryScreens, EveryWidgetEnabledAndDisabledInEachLook) {
    const testing::VirtualDisplay display("1920x1080x24");
    const Capture standard =
        capture(display, "standard", {{"TONEMOOR_REDUCED_MOTION", "0"}, {"TONEMOOR_INCREASED_CONTRAST", "0"}});
    const Capture contrast =
        capture(display, "increased-contrast", {{"TONEMOOR_REDUCED_MOTION", "0"}, {"TONEMOOR_INCREASED_CONTRAST", "1"}});
    const Capture reduced =
        capture(display, "reduced-motion", {{"TONEMOOR_REDUCED_MOTION", "1"}, {"TONEMOOR_INCREASED_CONTRAST", "0"}});
    const Capture plainLocale = capture(display, "c-locale",
                                        {{"LANG", "C.UTF-8"}, {"TONEMOOR_REDUCED_MOTION", "0"},
                                         {"TONEMOOR_INCREASED_CONTRAST", "0"}});
    for (const Capture* c : {&standard, &contrast, &reduced, &plainLocale})
        ASSERT_FALSE(c->picture.isNull());

    EXPECT_EQ(standard.report, "reduced motion off, increased contrast off, frame interval 16 ms\n");
    EXPECT_EQ(contrast.report, "reduced motion off, increased contrast on, frame interval 16 ms\n");
    EXPECT_EQ(reduced.report, "reduced motion on, increased contrast off, frame interval 250 ms\n");

    // The canvas shows around the cards; the cards' outlines are the strong ink under increased
    // contrast, far more of it than the standard look has.
    EXPECT_EQ(QColor(standard.picture.pixel(4, 4)), A50Visual::canvas());
    EXPECT_GT(count(contrast.picture, A50Visual::secondaryInk()), 2 * count(standard.picture, A50Visual::secondaryInk()));
    EXPECT_NE(reduced.picture, standard.picture) << "the motion line says what changed";
}

} // namespace
} // namespace tonemoor
