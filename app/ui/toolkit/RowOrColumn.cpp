/*
 * Arranges a layout's non-empty items as a row or a column, chosen afresh from the width alone.
 * The size queries and setGeometry share the same width test and the same helpers for item heights
 * and column widths, so the height promised for a width belongs to the arrangement that width
 * gets. Only setGeometry records the arrangement and signals a change; the queries leave the state
 * alone.
 */
#include "app/ui/toolkit/RowOrColumn.h"

#include <QWidget>

#include <algorithm>

namespace tonemoor {
namespace {

// An item's height at a width, for items whose height depends on it.
int heightAt(const QLayoutItem& item, int width) {
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

// An item's width in the column: the whole width when it expands, else its preferred width.
int columnWidth(const QLayoutItem& item, int available) {
    // An expanding item fills the column; another is cut to the column when its preferred width is
    // larger, so 300 becomes 200 in a column of 200.
    if (item.expandingDirections() & Qt::Horizontal)
        return available;
    return std::min(available, item.sizeHint().width());
}

} // namespace

RowOrColumnLayout::RowOrColumnLayout(QWidget* parent, int rowSpacing, int columnSpacing)
    : QLayout(parent), rowSpacing_(rowSpacing), columnSpacing_(columnSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

RowOrColumnLayout::~RowOrColumnLayout() {
    // The layout owns its items, so whatever takeAt has not handed out is deleted here.
    for (const Item& item : items_)
        delete item.item;
}

void RowOrColumnLayout::addWidget(QWidget* widget, int stretch) {
    // Gives the widget the layout's parent widget; the item made next only wraps it.
    addChildWidget(widget);
    items_.push_back({new QWidgetItem(widget), stretch});
    invalidate();
}

void RowOrColumnLayout::addItem(QLayoutItem* item) {
    items_.push_back({item, 0});
    invalidate();
}

QLayoutItem* RowOrColumnLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* RowOrColumnLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    // The caller owns the item from here on, since the destructor no longer finds it.
    QLayoutItem* item = items_[static_cast<std::size_t>(index)].item;
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<RowOrColumnLayout::Item> RowOrColumnLayout::shown() const {
    std::vector<Item> result;
    // Empty items, such as hidden widgets, take neither room nor spacing.
    for (const Item& item : items_)
        if (!item.item->isEmpty())
            result.push_back(item);
    return result;
}

int RowOrColumnLayout::rowWidth() const {
    const auto items = shown();
    const QMargins margins = contentsMargins();
    int width = margins.left() + margins.right();
    for (const Item& item : items)
        width += item.item->sizeHint().width();
    // The size is unsigned, so subtracting one from an empty list would wrap round.
    if (!items.empty())
        width += rowSpacing_ * static_cast<int>(items.size() - 1);
    return width;
}

int RowOrColumnLayout::arrangedHeight(int width, bool row) const {
    const auto items = shown();
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    int height = 0;
    // Heights of 20 and 30 make a row of 30, but a column of 58 with a spacing of 8.
    for (const Item& item : items)
        height = row ? std::max(height, heightAt(*item.item, item.item->sizeHint().width()))
                     : height + heightAt(*item.item, columnWidth(*item.item, inner));
    if (!row && !items.empty())
        height += columnSpacing_ * static_cast<int>(items.size() - 1);
    return height + margins.top() + margins.bottom();
}

QSize RowOrColumnLayout::sizeHint() const {
    const int width = rowWidth();
    return {width, arrangedHeight(width, true)};
}

QSize RowOrColumnLayout::minimumSize() const {
    // As narrow as the widest item's minimum, which the column allows.
    const QMargins margins = contentsMargins();
    int width = 0;
    for (const Item& item : shown())
        width = std::max(width, item.item->minimumSize().width());
    // The height is the row's; what a column needs beyond it is told by heightForWidth.
    return {width + margins.left() + margins.right(), arrangedHeight(rowWidth(), true)};
}

int RowOrColumnLayout::heightForWidth(int width) const {
    return arrangedHeight(width, fitsRow(width));
}

Qt::Orientations RowOrColumnLayout::expandingDirections() const {
    Qt::Orientations directions;
    for (const Item& item : shown())
        directions |= item.item->expandingDirections();
    return directions;
}

void RowOrColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const auto items = shown();
    // Tested with the margins included, as rowWidth counts them: items of 100 and 80 with a
    // spacing of 12 need 192, so 191 gives a column.
    const bool row = fitsRow(rect.width());
    if (row) {
        // Not negative here, because the row fits.
        int extra = area.width() - (rowWidth() - contentsMargins().left() - contentsMargins().right());
        int stretches = 0;
        for (const Item& item : items)
            stretches += item.stretch;
        int x = area.left();
        for (const Item& item : items) {
            int width = item.item->sizeHint().width();
            if (stretches > 0 && item.stretch > 0) {
                // Each share is taken from what remains, so rounding loses no pixel: 10 left over
                // for stretches 1 and 2 gives 3, then all of the remaining 7.
                const int share = extra * item.stretch / stretches;
                width += share;
                extra -= share;
                stretches -= item.stretch;
            }
            const int height = std::min(area.height(), heightAt(*item.item, width));
            const int top = rowAlignedToTop_ ? area.top() : area.top() + (area.height() - height) / 2;
            item.item->setGeometry(QRect(x, top, width, height));
            x += width + rowSpacing_;
        }
    } else {
        int y = area.top();
        for (const Item& item : items) {
            const int width = columnWidth(*item.item, area.width());
            const int height = heightAt(*item.item, width);
            item.item->setGeometry(QRect(area.left(), y, width, height));
            y += height + columnSpacing_;
        }
    }
    // Stored before the signal, so a listener that asks isRow gets the new answer. As row_ starts
    // true, a first geometry that makes a column signals too.
    if (row != row_) {
        row_ = row;
        emit arrangementChanged(row_);
    }
}

} // namespace tonemoor
