/*
 * Calls the builder anew at every paint with the widget's current size, so a resize needs no
 * stored drawing refreshed.
 */
#include "app/ui/a50/DrawingCanvas.h"

#include <QPainter>

namespace tonemoor {

DrawingCanvas::DrawingCanvas(Builder builder, QSize preferredSize, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)), preferredSize_(preferredSize) {}

void DrawingCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    Drawing::render(painter, builder_(QSizeF(size())));
}

} // namespace tonemoor
