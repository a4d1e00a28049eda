// The main window in its main states, looked at on a virtual display: each state's picture is
// written to the test output folder.

#include "app/testing/ScreenCapture.h"
#include "app/ui/design/A50Visual.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

// The window presented over the main window in a state: its title, or none.
std::optional<std::string> presentedTitle(const std::string& state) {
    // The title goes to the capture together with the state. A new state that opens a window over
    // the main one needs its title here, or it is captured as if it had none.
    if (state == "sheet")
        return "Content library";
    if (state == "prompt")
        return "Switch lessons?";
    if (state == "programme")
        return "Fluency & recall";
    if (state == "midi-files")
        return "Your MIDI files";
    return std::nullopt;
}

QImage capture(const testing::VirtualDisplay& display, const std::string& state, QSize size,
               const std::string& locale = {}) {
    return testing::captureScreen(display, TONEMOOR_ROOT_SCREENS, state, size, presentedTitle(state), locale);
}

// Coordinates count from the top left corner of the picture. A null image has no pixels to read,
// so the callers assert that the picture exists first.
QColor at(const QImage& picture, int x, int y) {
    return QColor(picture.pixel(x, y));
}

TEST(RootWindowScreens, MainStatesAtTheDefaultSize) {
    const testing::VirtualDisplay display("1920x1080x24");
    // 1280 is at least 1000, so the wide sidebar of 220 points applies. The display is larger than
    // the window, which therefore fits whole.
    const QSize size(1280, 860);

    const QImage checking = capture(display, "checking", size);
    ASSERT_FALSE(checking.isNull());
    // Five pixels from the left and bottom edges, which is inside the sidebar.
    EXPECT_EQ(at(checking, 5, size.height() - 5), A50Visual::sidebar());   // the sidebar stays
    // Ten pixels from the right edge of a window 1280 wide, far from the sidebar.
    EXPECT_EQ(at(checking, 1270, size.height() - 5), A50Visual::canvas()); // no page behind the status

    const QImage ready = capture(display, "ready", size);
    ASSERT_FALSE(ready.isNull());
    EXPECT_EQ(at(ready, 5, size.height() - 5), A50Visual::sidebar());
    // Five pixels past the 220 of the sidebar, so a sidebar that grew wider would fail here.
    EXPECT_EQ(at(ready, 225, size.height() - 5), A50Visual::canvas());

    // For these states only the existence of a picture is checked. How they look is judged from
    // the files written.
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
    for (const std::string state : {"learn", "pieces", "programme", "sheet", "a50", "midi-files"})
        EXPECT_FALSE(capture(display, state, size).isNull()) << state;
}

TEST(RootWindowScreens, SheetsAtTheMinimumSizeAndInTheCLocale) {
    const testing::VirtualDisplay display("1920x1080x24");
    // 760 by 520 is the smallest window size, where a sheet has the least room.
    for (const std::string state : {"sheet", "programme", "midi-files"})
        EXPECT_FALSE(capture(display, state, QSize(760, 520)).isNull()) << state;
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
        EXPECT_FALSE(capture(display, "sheet", size, "C.UTF-8").isNull()) << size.width();
}

TEST(RootWindowScreens, AComputerWithoutItsMIDISystemSaysSoOnTheHomePageAndTheA50Page) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
        for (const std::string state : {"midi-off", "a50-midi-off"})
            EXPECT_FALSE(capture(display, state, size).isNull()) << state;
}

TEST(RootWindowScreens, CompactAndMinimumSizes) {
    const testing::VirtualDisplay display("1920x1080x24");
    // 999 is the widest window that still gets the compact sidebar. The two samples at 160 and 170
    // lie on either side of its edge at 166.
    const QImage compact = capture(display, "ready", QSize(999, 700));
    ASSERT_FALSE(compact.isNull());
    EXPECT_EQ(at(compact, 160, 690), A50Visual::sidebar()); // 166 points wide
    EXPECT_EQ(at(compact, 170, 690), A50Visual::canvas());
    const QImage minimum = capture(display, "ready", QSize(760, 520));
    EXPECT_FALSE(minimum.isNull());
}

} // namespace
} // namespace tonemoor
