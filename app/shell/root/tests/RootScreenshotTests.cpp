// The main window in its main states, looked at on a virtual display: each state's picture is
// written to the test output folder.

#include "app/ui/design/A50Visual.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

using testing::outputFolder;

fs::path resourcesFolder() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return fs::path(source ? source : ".") / "app" / "resources";
}

// The window presented over the main window in a state: its title, or none.
std::optional<std::string> presentedTitle(const std::string& state) {
    if (state == "sheet")
        return "Content library";
    if (state == "prompt")
        return "Switch lessons?";
    if (state == "programme")
        return "Fluency & recall";
    return std::nullopt;
}

// Shows the window in a state and returns its picture, saved as <state>-<W>x<H>.png. A sheet or prompt
// is a window of its own; it is drawn into the picture where it lies over the main window.
QImage capture(const testing::VirtualDisplay& display, const std::string& state, QSize size,
               const std::string& locale = {}) {
    testing::WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
    std::map<std::string, std::string> environment{{"DISPLAY", display.name()}};
    if (!locale.empty()) {
        environment["LANG"] = locale;
        environment["LC_ALL"] = locale;
    }
    ChildProcess program(TONEMOOR_ROOT_SCREENS,
                         {state, sizeText, resourcesFolder().string(), (sandbox.path() / "data").string()},
                         sandbox.environment(environment));
    const auto window = watcher.waitForWindow("Tonemoor", 60s);
    if (!window) {
        ADD_FAILURE() << state << ": no main window appeared";
        return {};
    }
    // Before anything else reads the display's events, which would pass the sheet's mapping by.
    const auto presented = presentedTitle(state);
    // 0 is no window on X.
    const testing::WindowWatcher::Window over =
        presented ? watcher.waitForWindow(*presented, 30s).value_or(0) : 0;
    EXPECT_EQ(over != 0, presented.has_value()) << state;
    watcher.waitForGeometry(*window, QRect(QPoint(0, 0), size), 10s);
    QImage picture = watcher.captureSettled(*window, 30s);
    if (over != 0) {
        const QImage sheet = watcher.captureSettled(over, 30s);
        QPainter painter(&picture);
        painter.drawImage(watcher.geometry(over).topLeft() - watcher.geometry(*window).topLeft(), sheet);
    }
    const std::string name = state + (locale.empty() ? "" : "-" + locale) + "-" + sizeText + ".png";
    EXPECT_TRUE(picture.save(QString::fromStdString((outputFolder() / name).string()))) << state;
    // A window-modal sheet or prompt keeps the window from closing; the process is ended then.
    if (!presented) {
        watcher.requestClose(*window);
        const auto result = program.waitFor(60s);
        EXPECT_TRUE(result && result->exitCode == 0) << state << (result ? result->errors : " did not quit");
    }
    return picture;
}

QColor at(const QImage& picture, int x, int y) {
    return QColor(picture.pixel(x, y));
}

TEST(RootWindowScreens, MainStatesAtTheDefaultSize) {
    const testing::VirtualDisplay display("1920x1080x24");
    const QSize size(1280, 860);

    const QImage checking = capture(display, "checking", size);
    ASSERT_FALSE(checking.isNull());
    EXPECT_EQ(at(checking, 5, size.height() - 5), A50Visual::sidebar());   // the sidebar stays
    EXPECT_EQ(at(checking, 1270, size.height() - 5), A50Visual::canvas()); // no page behind the status

    const QImage ready = capture(display, "ready", size);
    ASSERT_FALSE(ready.isNull());
    EXPECT_EQ(at(ready, 5, size.height() - 5), A50Visual::sidebar());
    EXPECT_EQ(at(ready, 225, size.height() - 5), A50Visual::canvas());

    for (const std::string state : {"recovery", "sheet", "prompt", "lesson", "progress", "test-profile"})
        EXPECT_FALSE(capture(display, state, size).isNull()) << state;
}

TEST(RootWindowScreens, TheHomePageWithADamagedStoreAndInTheCLocale) {
    const testing::VirtualDisplay display("1920x1080x24");
    const QSize size(1280, 860);
    EXPECT_FALSE(capture(display, "damaged-store", size).isNull());
    EXPECT_FALSE(capture(display, "ready", size, "C.UTF-8").isNull());
    EXPECT_FALSE(capture(display, "week", size, "C.UTF-8").isNull());
}

TEST(RootWindowScreens, DestinationsAndSheetsShareTheirEdges) {
    const testing::VirtualDisplay display("1920x1080x24");
    const QSize size(1280, 860);
    for (const std::string state : {"learn", "pieces", "programme", "sheet"})
        EXPECT_FALSE(capture(display, state, size).isNull()) << state;
}

TEST(RootWindowScreens, CompactAndMinimumSizes) {
    const testing::VirtualDisplay display("1920x1080x24");
    const QImage compact = capture(display, "ready", QSize(999, 700));
    ASSERT_FALSE(compact.isNull());
    EXPECT_EQ(at(compact, 160, 690), A50Visual::sidebar()); // 166 points wide
    EXPECT_EQ(at(compact, 170, 690), A50Visual::canvas());
    const QImage minimum = capture(display, "ready", QSize(760, 520));
    EXPECT_FALSE(minimum.isNull());
}

} // namespace
} // namespace tonemoor
