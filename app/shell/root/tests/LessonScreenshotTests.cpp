// The lesson player at each kind of step, with a result, at its end and with the practice tools
// open, looked at on a virtual display at the default and the minimum window sizes: each
// picture is written to the test output folder.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"
#include "app/ui/design/A50Visual.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

fs::path outputFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        fs::path(TONEMOOR_TEST_OUTPUT_DIR) / (std::string(test->test_suite_name()) + "." + test->name());
    fs::create_directories(folder);
    return folder;
}

fs::path resourcesFolder() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return fs::path(source ? source : ".") / "app" / "resources";
}

// Shows the lesson at a moment and returns the window's picture, with the practice tools drawn
// where they open over it, saved as <state>-<W>x<H>.png.
QImage capture(const testing::VirtualDisplay& display, const std::string& state, QSize size) {
    testing::WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    const std::string sizeText = std::to_string(size.width()) + "x" + std::to_string(size.height());
    ChildProcess program(TONEMOOR_LESSON_SCREENS,
                         {state, sizeText, resourcesFolder().string(), (sandbox.path() / "data").string()},
                         sandbox.environment({{"DISPLAY", display.name()}}));
    const auto window = watcher.waitForWindow("Tonemoor", 60s);
    if (!window) {
        ADD_FAILURE() << state << ": no main window appeared";
        return {};
    }
    const testing::WindowWatcher::Window tools =
        state == "tools" ? watcher.waitForWindow("Practice tools", 30s).value_or(0) : 0;
    EXPECT_EQ(tools != 0, state == "tools") << state;
    watcher.waitForGeometry(*window, QRect(QPoint(0, 0), size), 10s);
    QImage picture = watcher.captureSettled(*window, 30s);
    if (tools != 0) {
        // The popover is a window of its own; the picture shows both where they lie on the screen.
        const QImage popover = watcher.captureSettled(tools, 30s);
        const QRect main = watcher.geometry(*window);
        const QRect over = watcher.geometry(tools);
        const QRect both = main.united(over);
        QImage combined(both.size(), QImage::Format_RGB32);
        combined.fill(QColor(0x40, 0x40, 0x40));
        QPainter painter(&combined);
        painter.drawImage(main.topLeft() - both.topLeft(), picture);
        painter.drawImage(over.topLeft() - both.topLeft(), popover);
        painter.end();
        picture = combined;
    }
    EXPECT_TRUE(
        picture.save(QString::fromStdString((outputFolder() / (state + "-" + sizeText + ".png")).string())))
        << state;
    watcher.requestClose(*window);
    const auto result = program.waitFor(60s);
    EXPECT_TRUE(result && result->exitCode == 0) << state << (result ? result->errors : " did not quit");
    return picture;
}

const char* const states[] = {"instruction", "demonstration", "wait",   "timed", "panel",
                              "reflection",  "result",        "tools", "end"};

TEST(LessonScreens, EveryStepKindAResultAndTheToolsAtTheDefaultSize) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const char* state : states) {
        const QImage picture = capture(display, state, QSize(1280, 860));
        ASSERT_FALSE(picture.isNull()) << state;
        // The lesson covers the window: the sidebar is gone and the frame's page colour shows.
        EXPECT_EQ(QColor(picture.pixel(5, 430)), A50Visual::canvas()) << state;
    }
}

TEST(LessonScreens, EveryStepKindAResultAndTheToolsAtTheMinimumSize) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const char* state : states)
        EXPECT_FALSE(capture(display, state, QSize(760, 520)).isNull()) << state;
}

} // namespace
} // namespace tonemoor
