/*
 * Checks that a scrolled view cuts no line of text in half. Two tests work in plain numbers:
 * shownRows() moves a view's edges off the lines they cut, and inkLines() finds such lines in a
 * picture. The last puts a real scroll area under keep() and measures the label's drawn lines
 * against shownRect() at several scroll positions.
 */
#include "app/ui/toolkit/WholeLines.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using WholeLines::Line;

TEST(WholeLines, AnEdgeInsideALineMovesToHideItUnlessTooMuchWouldGo) {
    const std::vector<Line> text{{12, 31}, {32, 51}, {52, 71}, {72, 91}};
    struct Case {
        const char* what;
        // Spans run from the first row to the row after the last: {12, 31} is rows 12 to 30, so an
        // edge at 31 does not cut it.
        Line view;
        std::vector<Line> lines;
        // An edge moves until it cuts no line: in the last case 84 cuts {70, 90} and goes to 70,
        // which cuts {66, 86} and goes to 66. Hiding the tall picture would cost 74 of 84 rows,
        // more than half, so there the edge stays.
        Line shown;
    };
    for (const Case& c : std::vector<Case>{
             {"no lines", {0, 84}, {}, {0, 84}},
             {"the fourth line cut at its middle goes", {0, 84}, text, {0, 72}},
             {"an edge in the gap between lines stays", {0, 72}, text, {0, 72}},
             {"an edge on a line's first row stays", {0, 52}, text, {0, 52}},
             {"scrolled: the line cut at the top goes too", {20, 84}, text, {31, 72}},
             {"a picture taller than half the view is cut as it is", {0, 84}, {{10, 120}}, {0, 84}},
             // A line beside the first, lower by a little: hiding one brings the edge into it.
             {"two labels side by side", {0, 84}, {{70, 90}, {66, 86}}, {0, 66}},
         })
        EXPECT_EQ(WholeLines::shownRows(c.view, c.lines), c.shown) << c.what;
}

TEST(WholeLines, LinesAreTheRunsOfInkedRowsWithTheirSmallGaps) {
    QImage picture(40, 60, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(0, 5, 10, 10, Qt::black);  // a line of text: rows 5 to 14
    // One empty row, 19, joins the dot to the line below; three, 15 to 17, keep it apart from the
    // line above.
    painter.fillRect(20, 18, 2, 1, Qt::black);  // a dot a row above the next line, three below the first
    painter.fillRect(0, 20, 40, 10, Qt::black); // rows 20 to 29
    painter.fillRect(0, 40, 40, 4, QColor(0, 0, 0, 20)); // a faint fringe is no ink
    painter.fillRect(5, 50, 1, 3, Qt::black);            // rows 50 to 52
    painter.end();
    EXPECT_EQ(WholeLines::inkLines(picture), (std::vector<Line>{{5, 15}, {18, 30}, {50, 53}}));
}

TEST(WholeLines, AShortScrollingColumnShowsWholeLinesAsItScrolls) {
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    auto* label =
        new QLabel(QString("Rest your right thumb on middle C and let the other fingers fall on the "
                           "next white keys. ")
                       .repeated(4));
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    column->addWidget(label);
    area.setWidget(content);
    WholeLines::keep(&area);
    area.resize(400, 84);
    area.show();

    // Whatever the scroll position, the lines of the label are wholly shown or wholly hidden.
    for (const int value : {0, 7, 13, 29}) {
        area.verticalScrollBar()->setValue(value);
        QApplication::processEvents();
        QApplication::processEvents();
        QImage picture(label->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // Without DrawWindowBackground the background stays transparent, so only the text counts
        // as ink.
        label->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect shown = WholeLines::shownRect(&area);
        // Ink rows count from the label's top, shown rows from the viewport's: scrolled by 29
        // under a margin of 12, the offset is -17.
        const int offset = label->mapTo(area.viewport(), QPoint(0, 0)).y();
        int whole = 0;
        for (const Line& line : WholeLines::inkLines(picture)) {
            const int top = line.top + offset;
            const int bottom = line.bottom + offset;
            // QRect::bottom() is the last row itself and line.bottom the row after it, hence the
            // 1.
            const bool in = top >= shown.top() && bottom <= shown.bottom() + 1;
            const bool out = bottom <= shown.top() || top > shown.bottom();
            EXPECT_TRUE(in || out) << "scrolled " << value << ": rows " << top << " to " << bottom << " in "
                                   << shown.top() << " to " << shown.bottom();
            whole += in;
        }
        // A view that hid every line would pass the check above.
        EXPECT_GE(whole, 2) << "scrolled " << value;
    }
}

} // namespace
} // namespace tonemoor
