#pragma once

#include "app/ui/a50/DisplayList.h"

#include <QWidget>

#include <functional>

namespace tonemoor {

// A widget that paints the display list built for its current size, clipped to itself.
class DrawingCanvas final : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<Drawing::DisplayList(const QSizeF& size)>;

    DrawingCanvas(Builder builder, QSize preferredSize, QWidget* parent = nullptr);
    QSize sizeHint() const override { return preferredSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Builder builder_;
    QSize preferredSize_;
};

} // namespace tonemoor
