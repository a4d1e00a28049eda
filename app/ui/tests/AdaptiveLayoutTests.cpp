/*
 * Checks two layouts that adapt to the width they are given: one switches between a row and a
 * column, the other fits as many equal columns as it can. Blocks with fixed size hints stand in
 * for real controls, so expected rectangles can be worked out by hand. The tests call
 * setGeometry() directly, mostly on hosts that are not shown, and then read back where the items
 * landed.
 */
#include "app/ui/toolkit/AdaptiveGrid.h"
#include "app/ui/toolkit/RowOrColumn.h"

#include <QLabel>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace tonemoor {
namespace {

// A widget that wants one size, as a button does.
class Block final : public QWidget {
public:
    Block(int width, int height, QSizePolicy::Policy horizontal = QSizePolicy::Preferred,
          QSizePolicy::Policy vertical = QSizePolicy::Fixed)
        : hint_(width, height) {
        setSizePolicy(horizontal, vertical);
    }
    QSize sizeHint() const override { return hint_; }
    // Half the hinted width, so that a layout's minimum can be told apart from its preferred
    // width.
    QSize minimumSizeHint() const override { return {hint_.width() / 2, hint_.height()}; }

private:
    QSize hint_;
};

std::vector<QRect> geometries(const std::vector<Block*>& blocks) {
    std::vector<QRect> result;
    for (const auto* block : blocks)
        result.push_back(block->geometry());
    return result;
}

TEST(RowOrColumnLayout, TakesTheRowExactlyWhenItFitsTheWidth) {
    QWidget host;
    auto* layout = new RowOrColumnLayout(&host, 10, 6);
    const std::vector<Block*> blocks{new Block(100, 30), new Block(120, 40), new Block(80, 30)};
    for (auto* block : blocks)
        layout->addWidget(block);
    // 100 + 10 + 120 + 10 + 80: the hinted widths with the row gap of 10 between them. This is the
    // exact width at which the layout switches.
    ASSERT_EQ(layout->rowWidth(), 320);

    struct Case {
        int width;
        bool row;
        std::vector<QRect> placed;
    };
    // The row is as high as its tallest item, 40, and the 30-high items are centred in it at (40 -
    // 30) / 2 = 5. In the column the gap is 6, so the items start at 0, 30 + 6 = 36 and 36 + 40 +
    // 6 = 82, and the column ends at 112.
    const std::vector<QRect> inRow{{0, 5, 100, 30}, {110, 0, 120, 40}, {240, 5, 80, 30}};
    const std::vector<QRect> inColumn{{0, 0, 100, 30}, {0, 36, 120, 40}, {0, 82, 80, 30}};
    const std::vector<Case> cases{
        {1000, true, inRow}, {320, true, inRow}, {319, false, inColumn},
        {200, false, {{0, 0, 100, 30}, {0, 36, 120, 40}, {0, 82, 80, 30}}},
        // Narrower than an item: it is given the width there is.
        {90, false, {{0, 0, 90, 30}, {0, 36, 90, 40}, {0, 82, 80, 30}}},
    };
    for (const auto& c : cases) {
        layout->setGeometry(QRect(0, 0, c.width, layout->heightForWidth(c.width)));
        EXPECT_EQ(layout->isRow(), c.row) << c.width;
        EXPECT_EQ(layout->heightForWidth(c.width), c.row ? 40 : 112) << c.width;
        EXPECT_EQ(geometries(blocks), c.placed) << c.width;
    }
}

TEST(RowOrColumnLayout, HiddenItemsTakeNoRoomStretchSharesTheRestAndMarginsCount) {
    QWidget host;
    auto* layout = new RowOrColumnLayout(&host, 10, 6);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* title = new Block(100, 30);
    auto* hidden = new Block(500, 30);
    auto* button = new Block(60, 30, QSizePolicy::Expanding);
    layout->addWidget(title, 1);
    layout->addWidget(hidden);
    layout->addWidget(button);
    // The host is never shown, so being invisible is not enough to be skipped; the explicit hide()
    // is what takes this block out.
    hidden->hide();
    EXPECT_EQ(layout->rowWidth(), 8 + 100 + 10 + 60 + 8);
    // Inside the margins 300 - 16 = 284 is left. The gap and the button take 70 of it, so the
    // title gets 214, which is its own 100 plus the spare 114.
    layout->setGeometry(QRect(0, 0, 300, 38));
    EXPECT_TRUE(layout->isRow());
    EXPECT_EQ(title->geometry(), QRect(8, 4, 100 + 114, 30)) << "the stretched title takes what is left";
    EXPECT_EQ(button->geometry(), QRect(8 + 214 + 10, 4, 60, 30));

    QSignalSpy switched(layout, &RowOrColumnLayout::arrangementChanged);
    // One less than the row width of 186, so the layout turns into a column, 185 - 16 = 169 wide
    // inside the margins.
    layout->setGeometry(QRect(0, 0, 185, 200));
    EXPECT_FALSE(layout->isRow());
    EXPECT_EQ(button->geometry(), QRect(8, 4 + 30 + 6, 169, 30)) << "an expanding item takes the column's width";
    layout->setGeometry(QRect(0, 0, 150, 200));
    EXPECT_EQ(switched.count(), 1) << "said once per switch";
    // The minimum is that of the column: the widest minimum hint among the items not hidden, half
    // of the title's 100, plus the margins. The hidden block's 250 does not count.
    EXPECT_EQ(layout->minimumSize().width(), 8 + 50 + 8);
}

TEST(RowOrColumnLayout, AWidgetHoldingItGrowsTallerWhenItTurnsIntoAColumn) {
    QWidget page;
    auto* layout = new RowOrColumnLayout(&page, 10, 6);
    layout->addWidget(new QLabel("Choose a practice session"));
    layout->addWidget(new QLabel("Replay the example"));
    page.resize(800, 10);
    page.show();
    // Asks the widget and not the layout, since a page can only make room for the column if the
    // height for a width is passed on through its host.
    const int rowHeight = page.heightForWidth(800);
    EXPECT_GT(page.heightForWidth(100), rowHeight);
}

TEST(AdaptiveGridLayout, FitsAsManyColumnsOfTheLeastWidthAsTheWidthAllows) {
    struct Case {
        int width;
        int columns;
    };
    // Columns of at least 190 with 14 between them: n columns need 204 n - 14.
    for (const Case& c : std::vector<Case>{{0, 1}, {189, 1}, {393, 1}, {394, 2}, {597, 2}, {598, 3}, {1200, 5}})
        EXPECT_EQ(AdaptiveGridLayout::columnCount(c.width, 190, 14), c.columns) << c.width;
    // The least width is raised to 1 before dividing, which gives 500 / 1 = 500 columns.
    EXPECT_EQ(AdaptiveGridLayout::columnCount(500, 0, 0), 500) << "a zero width never divides by zero";
}

// At 400 wide, (400 + 10) / 180 gives two columns of (400 - 10) / 2 = 195. Each row is as high as
// its tallest tile: 80, 70 and 40 with two gaps of 10 make 210. At 540 the exact width of 173.3 is
// cut to 173.
TEST(AdaptiveGridLayout, PlacesItemsRowByRowInSharedColumnsUpToTheLargestWidth) {
    QWidget host;
    auto* grid = new AdaptiveGridLayout(170, 280, 10, &host);
    std::vector<Block*> tiles;
    for (int height : {60, 80, 50, 70, 40}) {
        tiles.push_back(new Block(170, height, QSizePolicy::Preferred, QSizePolicy::Preferred)); // cards grow
        grid->addWidget(tiles.back());
    }
    struct Case {
        int width;
        int columns;
        int tileWidth;
        int height;
    };
    for (const Case& c : std::vector<Case>{
             {400, 2, 195, 80 + 10 + 70 + 10 + 40},
             {540, 3, 173, 80 + 10 + 70},
             {1000, 5, 192, 80},
             {340, 1, 280, 60 + 80 + 50 + 70 + 40 + 4 * 10}, // one column stops growing at 280
             {100, 1, 100, 60 + 80 + 50 + 70 + 40 + 4 * 10},
         }) {
        grid->setGeometry(QRect(0, 0, c.width, 1000));
        EXPECT_EQ(grid->columns(), c.columns) << c.width;
        EXPECT_EQ(grid->heightForWidth(c.width), c.height) << c.width;
        EXPECT_EQ(tiles[0]->geometry().width(), c.tileWidth) << c.width;
        // The second item starts the next column, or the next row in one column.
        const QPoint second = c.columns > 1 ? QPoint(c.tileWidth + 10, 0) : QPoint(0, 70);
        EXPECT_EQ(tiles[1]->geometry().topLeft(), second) << c.width;
    }
    // Items of one row share its height, so cards line up.
    grid->setGeometry(QRect(0, 0, 400, 1000));
    // The first tile hints at 60 but is stretched to the 80 of its neighbour; its Preferred
    // vertical policy allows that.
    EXPECT_EQ(tiles[0]->geometry().height(), 80);
    EXPECT_EQ(tiles[2]->geometry().top(), 90);
    // With the second tile gone the third moves up into its cell, at 195 + 10 = 205 in the first
    // row.
    tiles[1]->hide();
    grid->setGeometry(QRect(0, 0, 400, 1000));
    EXPECT_EQ(tiles[2]->geometry().topLeft(), QPoint(205, 0)) << "a hidden item leaves no hole";
}

} // namespace
} // namespace tonemoor
