// The practice workspace in its main states under a virtual display, at the main window's
// default size and at its minimum: a lesson phrase mid-take, a two-hand piece with live
// feedback and a held key, the same take paused, the still lane under reduced motion, and the
// offline illustration without an A50. The pictures go to the test output folder.

#include "app/testing/Pictures.h"
#include "app/testing/ScreenCapture.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/design/A50Visual.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::count;

QImage capture(const testing::VirtualDisplay& display, const std::string& state, int width, int height) {
    return testing::captureScreen(display, TONEMOOR_WORKSPACE_SCREENS, state, QSize(width, height),
                                  std::nullopt, {}, "Tonemoor workspace " + state);
}

TEST(WorkspaceScreens, PicturesOfTheMainStatesAtTheDefaultAndMinimumSizes) {
    const testing::VirtualDisplay display;
    const QColor held = A50KeyboardDiagram::systemOrange();
    for (const auto& [width, height] : {std::pair{1280, 860}, std::pair{760, 468}}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        const QImage lesson = capture(display, "lesson-track", width, height);
        const QImage twoHands = capture(display, "two-hands", width, height);
        const QImage paused = capture(display, "paused", width, height);
        const QImage still = capture(display, "reduced-motion", width, height);
        const QImage offline = capture(display, "offline", width, height);
        for (const QImage* picture : {&lesson, &twoHands, &paused, &still, &offline}) {
            ASSERT_FALSE(picture->isNull());
            EXPECT_EQ(picture->size(), QSize(width, height));
            EXPECT_EQ(QColor(picture->pixel(width / 2, 4)).rgb(), A50Visual::canvas().rgb());
            EXPECT_GT(count(*picture, A50Visual::stageFill()), 1000) << "the stage or the lane shows";
        }
        // A held key is lit; without an A50 none is.
        EXPECT_GT(count(twoHands, held), 200);
        EXPECT_GT(count(lesson, held), 200);
        EXPECT_EQ(count(offline, held), 0);
        // A paused take holds the picture of the same moment.
        EXPECT_GT(count(paused, held), 200);
    }
}

} // namespace
} // namespace tonemoor
