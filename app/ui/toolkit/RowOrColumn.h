#pragma once

// A layout that puts its items side by side when the row fits the width it is given, and one
// under the other when it does not: the first arrangement that fits, decided at every resize
// without rebuilding anything. In a row the items keep their preferred widths (items with a
// stretch share what is left) and are centred vertically; in a column each keeps its preferred
// width, or takes the whole width when it expands, from the leading edge.

#include <QLayout>

#include <vector>

namespace tonemoor {

class RowOrColumnLayout final : public QLayout {
    Q_OBJECT

public:
    explicit RowOrColumnLayout(QWidget* parent = nullptr, int rowSpacing = 12, int columnSpacing = 8);
    ~RowOrColumnLayout() override;

    void addWidget(QWidget* widget, int stretch = 0);
    // In a row, items are centred vertically unless told to keep to the top.
    void setRowAlignedToTop(bool top) { rowAlignedToTop_ = top; }

    // The width the row needs: every shown item at its preferred width, spacing and margins.
    int rowWidth() const;
    bool fitsRow(int width) const { return rowWidth() <= width; }
    // The arrangement of the last geometry the layout was given.
    bool isRow() const { return row_; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

signals:
    void arrangementChanged(bool row);

private:
    struct Item {
        QLayoutItem* item;
        int stretch;
    };
    std::vector<Item> shown() const;
    int arrangedHeight(int width, bool row) const;

    std::vector<Item> items_;
    int rowSpacing_;
    int columnSpacing_;
    bool rowAlignedToTop_ = false;
    bool row_ = true;
};

} // namespace tonemoor
