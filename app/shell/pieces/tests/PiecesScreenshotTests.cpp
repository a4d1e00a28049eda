// The Pieces page wide and narrow, a course piece's detail, the section rehearsal, a curated
// piece's detail and its practice sheet, looked at on a virtual display: each picture is
// written to the test output folder.

#include "app/testing/ScreenCapture.h"
#include "app/ui/design/A50Visual.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

QImage capture(const testing::VirtualDisplay& display, const std::string& state, QSize size,
               const std::optional<std::string>& presented = std::nullopt, const std::string& locale = {}) {
    return testing::captureScreen(display, TONEMOOR_PIECES_SCREENS, state, size, presented, locale);
}

TEST(PiecesScreens, TheGridWideAndNarrowAndEachDetail) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
        for (const char* state : {"grid", "course", "curated"}) {
            const QImage picture = capture(display, state, size);
            ASSERT_FALSE(picture.isNull()) << state;
            // The page sits on the canvas colour, right of the sidebar.
            EXPECT_EQ(QColor(picture.pixel(picture.width() - 30, picture.height() - 6)), A50Visual::canvas())
                << state;
        }
    EXPECT_FALSE(capture(display, "grid", QSize(1280, 860), std::nullopt, "C.UTF-8").isNull());
}

TEST(PiecesScreens, TheRehearsalAndPracticeSheets) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
        EXPECT_FALSE(capture(display, "rehearsal", size, "Section rehearsal").isNull()) << size.width();
    EXPECT_FALSE(capture(display, "practice", QSize(1280, 860), "Ode to Joy").isNull());
}

TEST(PiecesScreens, TheCuratedPlayerOverTheWindowWithItsSidebar) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)})
        for (const std::string locale : {"", "C.UTF-8"}) {
            const QImage picture = capture(display, "player", size, "Ode to Joy", locale);
            ASSERT_FALSE(picture.isNull()) << size.width() << locale;
            // The sheet lies within the window: the picture is the window's own size.
            EXPECT_EQ(picture.size(), size) << locale;
            // The sidebar shows in the margin the sheet leaves.
            EXPECT_EQ(QColor(picture.pixel(5, size.height() - 5)), A50Visual::sidebar())
                << size.width() << locale;
        }
}

} // namespace
} // namespace tonemoor
