#include "app/ui/toolkit/SheetFit.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(SheetFit, ASheetIsNeverLargerThanItsWindowAndAPracticeSheetTakesItsRoom) {
    using G = SheetFit::Growth;
    struct Case {
        QSize preferred;
        QSize window;
        G growth;
        QSize size;
        QSize least;
    };
    for (const Case& c : {
             // Room to spare: the preferred size, or the window less its margins.
             Case{{680, 480}, {1280, 860}, G::preferred, {680, 480}, {680, 480}},
             Case{{720, 560}, {1280, 860}, G::withTheWindow, {1248, 828}, {720, 560}},
             // The smallest window: both shrink to the room it leaves.
             Case{{820, 680}, {760, 520}, G::preferred, {728, 488}, {728, 488}},
             Case{{720, 560}, {760, 520}, G::withTheWindow, {728, 488}, {720, 488}},
         }) {
        EXPECT_EQ(SheetFit::fittedSize(c.preferred, c.window, c.growth), c.size) << c.window.width();
        EXPECT_EQ(SheetFit::leastSize(c.preferred, c.window), c.least) << c.window.width();
    }
}

TEST(SheetFit, TheSheetFollowsItsWindowAsItIsResized) {
    QWidget window;
    window.resize(1280, 860);
    window.show();
    QDialog sheet(&window);
    SheetFit::apply(&sheet, QSize(720, 560), SheetFit::Growth::withTheWindow);
    EXPECT_EQ(sheet.size(), QSize(1248, 828));
    window.resize(760, 520);
    EXPECT_EQ(sheet.size(), QSize(728, 488));
    EXPECT_EQ(sheet.minimumSize(), QSize(720, 488));
}

} // namespace
} // namespace tonemoor
