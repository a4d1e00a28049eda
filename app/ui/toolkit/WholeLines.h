#pragma once

// A scrolling column of text that never shows a line cut in half at its edges. A short area (a
// few lines high) otherwise ends on the top half of a line, which reads as the end of the text;
// here the edge moves to the nearest gap between lines, and the scroll bar shows there is more.

#include <QRect>

#include <vector>

class QImage;
class QScrollArea;

namespace tonemoor::WholeLines {

// A line of text: its rows from top (included) to bottom (excluded).
struct Line {
    int top = 0;
    int bottom = 0;

    bool operator==(const Line&) const = default;
};

// The lines of a picture of text on a clear ground: runs of rows that hold ink. Gaps of at most
// `gap` rows inside a run (the dot of an i, a lone accent) belong to the line.
std::vector<Line> inkLines(const QImage& picture, int gap = 2);

// The rows from `top` to `bottom` that show no line in part. An edge inside a line moves to hide
// that line, unless that would hide half the rows or more: a line that tall is no line of text.
Line shownRows(Line view, const std::vector<Line>& lines);

// Keeps the scroll area's viewport to whole lines of its labels, and to whole pictures and
// controls where that leaves enough shown, as it scrolls, resizes and its texts change.
void keep(QScrollArea* area);

// The rows of the area's viewport that are shown, in the viewport's coordinates.
QRect shownRect(const QScrollArea* area);

} // namespace tonemoor::WholeLines
