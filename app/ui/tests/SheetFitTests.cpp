#include "app/ui/toolkit/SheetFit.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(SheetFit, ASheetIsNeverLargerThanItsWindowAndLeavesNoSliverOfThePageAboveOrBelowIt) {
    using G = SheetFit::Growth;
    struct Case {
        QSize preferred;
        QSize window;
        G growth;
        QSize size;
        QSize least;
    };
    for (const Case& c : {
             // Room to spare: the preferred size, or the window's height and its width less the
             // margins.
             Case{{680, 480}, {1280, 860}, G::preferred, {680, 480}, {680, 480}},
             Case{{720, 560}, {1280, 860}, G::withTheWindow, {1248, 860}, {720, 560}},
             // A band of the page above and below, or none: never a sliver.
             Case{{720, 680}, {1280, 776}, G::preferred, {720, 680}, {720, 680}},
             Case{{720, 680}, {1280, 775}, G::preferred, {720, 775}, {720, 680}},
             Case{{720, 680}, {1280, 700}, G::preferred, {720, 700}, {720, 680}},
             // The smallest window: both shrink to the room it has.
             Case{{820, 680}, {760, 520}, G::preferred, {728, 520}, {728, 520}},
             Case{{720, 560}, {760, 520}, G::withTheWindow, {728, 520}, {720, 520}},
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
    EXPECT_EQ(sheet.size(), QSize(1248, 860));
    window.resize(760, 520);
    EXPECT_EQ(sheet.size(), QSize(728, 520));
    EXPECT_EQ(sheet.minimumSize(), QSize(720, 520));
}

} // namespace
} // namespace tonemoor
