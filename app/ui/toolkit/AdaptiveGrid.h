#pragma once

// A grid of equal columns that fits as many columns of at least the minimum width as the width
// allows (never fewer than one); the columns share the width, up to a maximum each. Rows are as
// tall as their tallest item. The column count is a pure function of the width, so a resize
// moves items without rebuilding them.

#include <QLayout>

#include <vector>

namespace tonemoor {

class AdaptiveGridLayout final : public QLayout {
    Q_OBJECT

public:
    AdaptiveGridLayout(int minimumColumnWidth, int maximumColumnWidth, int spacing = 14, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    static int columnCount(int width, int minimumColumnWidth, int spacing);
    // The columns for the width inside the margins.
    int columnsFor(int width) const;
    // The column count of the last geometry the layout was given.
    int columns() const { return columns_; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QLayoutItem*> shown() const;
    int columnWidth(int innerWidth, int columns) const;
    // Lays the items out in the area, or only measures when `place` is false; the height used.
    int arrange(const QRect& area, bool place) const;

    std::vector<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int maximumColumnWidth_;
    int spacing_;
    int columns_ = 1;
};

} // namespace tonemoor
