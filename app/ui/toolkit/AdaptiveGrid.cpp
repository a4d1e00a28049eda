/*
 * Places layout items in rows of equal columns, with the number of columns worked out from the
 * available width. Measuring and placing share arrange(): heightForWidth() runs it without moving
 * anything and setGeometry() runs it with the real area, so the height asked for and the height
 * used follow the same rules. Adding or taking an item invalidates the layout, so that sizes are
 * worked out afresh.
 */
#include "app/ui/toolkit/AdaptiveGrid.h"

#include <algorithm>

namespace tonemoor {

// The upper limit is raised to the least width, so the least width must be initialised first, as
// the members' declaration order ensures. Limits of 200 and 150 give columns of at most 200.
AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int maximumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(std::max(1, minimumColumnWidth)),
      maximumColumnWidth_(std::max(minimumColumnWidth_, maximumColumnWidth)), spacing_(std::max(0, spacing)) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, though deleting a widget's item leaves the widget itself alone.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    for (QLayoutItem* item : items_)
        delete item;
}

// n columns need n widths and n - 1 gaps, so one extra gap on the width turns this into a plain
// division. With 200 and 14, a width of 628 gives 642 / 214 = 3, while 627 gives 2.
int AdaptiveGridLayout::columnCount(int width, int minimumColumnWidth, int spacing) {
    return std::max(1, (width + spacing) / std::max(1, minimumColumnWidth + spacing));
}

int AdaptiveGridLayout::columnsFor(int width) const {
    const QMargins margins = contentsMargins();
    return columnCount(width - margins.left() - margins.right(), minimumColumnWidth_, spacing_);
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership passes to the caller. Null for an index out of range is what ends Qt's usual loop of
// taking items until none is left.
QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

// A hidden widget's item normally counts as empty, so it takes no cell and the items after it move
// up.
std::vector<QLayoutItem*> AdaptiveGridLayout::shown() const {
    std::vector<QLayoutItem*> result;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            result.push_back(item);
    return result;
}

// The division rounds down: 1000 across 4 columns with gaps of 14 gives 958 / 4 = 239. A single
// column may be narrower than the minimum when the area is.
int AdaptiveGridLayout::columnWidth(int innerWidth, int columns) const {
    const int shared = (innerWidth - spacing_ * (columns - 1)) / columns;
    return std::clamp(shared, 0, maximumColumnWidth_);
}

int AdaptiveGridLayout::arrange(const QRect& area, bool place) const {
    const auto items = shown();
    const int columns = columnCount(area.width(), minimumColumnWidth_, spacing_);
    const int width = columnWidth(area.width(), columns);
    int y = area.top();
    for (std::size_t first = 0; first < items.size(); first += static_cast<std::size_t>(columns)) {
        const std::size_t end = std::min(items.size(), first + static_cast<std::size_t>(columns));
        int rowHeight = 0;
        for (std::size_t i = first; i < end; ++i)
            rowHeight = std::max(rowHeight, items[i]->hasHeightForWidth() ? items[i]->heightForWidth(width)
                                                                          : items[i]->sizeHint().height());
        if (place)
            for (std::size_t i = first; i < end; ++i)
                items[i]->setGeometry(QRect(area.left() + static_cast<int>(i - first) * (width + spacing_), y, width,
                                            rowHeight));
        y += rowHeight + spacing_;
    }
    // Each row added a gap below itself, so the last one comes off. Rows of 40 and 60 with a gap
    // of 14 give 114.
    return items.empty() ? 0 : y - spacing_ - area.top();
}

QSize AdaptiveGridLayout::sizeHint() const {
    // Room for up to three columns at their least width.
    const int columns = std::clamp(static_cast<int>(shown().size()), 1, 3);
    const QMargins margins = contentsMargins();
    const int width = columns * minimumColumnWidth_ + (columns - 1) * spacing_ + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const {
    // One column at the least width; the height is what any width needs at least, one row,
    // since the real height follows from the width given (heightForWidth).
    const QMargins margins = contentsMargins();
    int height = 0;
    for (const QLayoutItem* item : shown())
        height = std::max(height, item->minimumSize().height());
    return {minimumColumnWidth_ + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

int AdaptiveGridLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return arrange(QRect(0, 0, width - margins.left() - margins.right(), 0), false) + margins.top() + margins.bottom();
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    arrange(area, true);
    // Counted from the same inner width that arrange() has just used, so columns() matches what
    // was placed.
    columns_ = columnCount(area.width(), minimumColumnWidth_, spacing_);
}

} // namespace tonemoor
