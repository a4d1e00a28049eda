#include "app/workspace/FallingStageRenderer.h"

#include "app/ui/design/A50Visual.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonemoor {

namespace {

// Makes the image the size of `width` × `height` points at `ratio`; true when it had to be
// made afresh.
bool ensureSize(QImage& image, double width, double height, qreal ratio,
                QImage::Format format = QImage::Format_RGB32) {
    const QSize pixels(static_cast<int>(std::ceil(width * ratio)),
                       static_cast<int>(std::ceil(height * ratio)));
    if (image.size() == pixels && image.devicePixelRatio() == ratio)
        return false;
    image = QImage(pixels, format);
    image.setDevicePixelRatio(ratio);
    return true;
}

} // namespace

FallingStageRenderer::FallingStageRenderer() : tiles_(painter_) {}

void FallingStageRenderer::setBackground(const QColor& colour) {
    background_ = colour;
}

void FallingStageRenderer::frame(QPainter& painter, double width, double top, double height,
                                 double totalHeight) const {
    const QRectF whole(0.5, 0.5 - top, width - 1, totalHeight - 1);
    QPainterPath outline;
    outline.addRoundedRect(whole, cornerRadius, cornerRadius);
    // Only the corners that fall in this part need covering.
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, width, height));
    const QRectF corners[] = {
        QRectF(0, -top, cornerRadius + 1, cornerRadius + 1),
        QRectF(width - cornerRadius - 1, -top, cornerRadius + 1, cornerRadius + 1),
        QRectF(0, totalHeight - top - cornerRadius - 1, cornerRadius + 1, cornerRadius + 1),
        QRectF(width - cornerRadius - 1, totalHeight - top - cornerRadius - 1, cornerRadius + 1,
               cornerRadius + 1)};
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QRectF& corner : corners) {
        if (!corner.intersects(QRectF(0, 0, width, height)))
            continue;
        QPainterPath square;
        square.addRect(corner);
        painter.fillPath(square.subtracted(outline),
                         background_.isValid() ? background_ : A50Visual::canvas());
    }
    QColor edge = A50Visual::secondaryInk();
    edge.setAlphaF(0.45f);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void FallingStageRenderer::paintStage(QPainter& painter, const StageDisplayList& list,
                                      const StageTextTable& texts, const StageMotion& motion,
                                      double totalHeight, const StageListAt& listAt) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    tiles_.prepare(list, texts, motion, ratio, listAt);
    tiles_.draw(painter, list, texts);
    paintFrame(painter, list.width, list.height, totalHeight, ratio);
}

void FallingStageRenderer::paintFrame(QPainter& painter, double width, double height, double totalHeight,
                                      qreal ratio) {
    const bool made = ensureSize(frame_, width, height, ratio, QImage::Format_ARGB32_Premultiplied);
    if (made || frameTotalHeight_ != totalHeight || frameBackground_ != background_) {
        frameTotalHeight_ = totalHeight;
        frameBackground_ = background_;
        frame_.fill(Qt::transparent);
        QPainter overlay(&frame_);
        frame(overlay, width, 0, height, totalHeight);
    }
    const int columns = frame_.width();
    const int rows = frame_.height();
    // The rounded corners lie in bands this high at the top and bottom, the straight sides in
    // columns this wide.
    const int band = std::min(rows / 2, static_cast<int>(std::ceil((cornerRadius + 2) * ratio)));
    const int side = std::min(columns / 2, static_cast<int>(std::ceil(2 * ratio)));
    const QRect parts[] = {QRect(0, 0, columns, band), QRect(0, rows - band, columns, band),
                           QRect(0, band, side, rows - 2 * band),
                           QRect(columns - side, band, side, rows - 2 * band)};
    for (const QRect& part : parts)
        if (!part.isEmpty())
            painter.drawImage(
                QRectF(part.x() / ratio, part.y() / ratio, part.width() / ratio, part.height() / ratio),
                frame_, part);
}

void FallingStageRenderer::renderKeyboard(const std::function<void(QPainter&, const QRectF&)>& paintKeys,
                                          double width, double top, double height, qreal ratio,
                                          const std::vector<QRectF>& changed) {
    const QRectF whole(0, 0, width, height);
    const bool resized = ensureSize(keyboard_, width, height, ratio);
    std::vector<QRectF> areas;
    if (resized || keyboardTop_ != top) {
        areas.push_back(whole);
    } else {
        for (const QRectF& area : changed)
            if (const QRectF inside = area.intersected(whole); !inside.isEmpty())
                areas.push_back(inside);
    }
    if (areas.empty())
        return;
    keyboardTop_ = top;
    paintKeyboardFrame(width, height, ratio);
    const QColor background = background_.isValid() ? background_ : A50Visual::canvas();
    const QRect bounds = keyboard_.rect();
    // `clip` in device pixels of the keyboard's picture, into a painter at the picture's origin.
    const auto paintArea = [&](QPainter& painter, const QRect& clip) {
        painter.setClipRect(
            QRectF(clip.x() / ratio, clip.y() / ratio, clip.width() / ratio, clip.height() / ratio));
        painter.fillRect(whole, background);
        paintKeys(painter, whole);
        painter.drawImage(QPointF(0, 0), keyboardFrame_);
    };
    // Each area on its own: a chord's keys cost their own few shapes each, however far apart
    // they lie.
    for (const QRectF& area : areas) {
        const QRect pixels =
            QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
                .toAlignedRect()
                .intersected(bounds);
        // The engine blends a shape's pixels along a clip's edge a step of a channel off what it
        // paints unclipped. Painted with a margin into a scratch picture, and only the area
        // copied, the area's pixels are those of the whole keyboard painted at once.
        const QRect margin = pixels.adjusted(-2, -2, 2, 2).intersected(bounds);
        if (margin == bounds) {
            QPainter painter(&keyboard_);
            paintArea(painter, bounds);
            continue;
        }
        if (scratch_.size() != keyboard_.size())
            scratch_ = QImage(keyboard_.size(), keyboard_.format());
        scratch_.setDevicePixelRatio(ratio);
        {
            QPainter painter(&scratch_);
            paintArea(painter, margin);
        }
        const int pixelBytes = keyboard_.depth() / 8;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            std::memcpy(keyboard_.scanLine(y) + pixels.x() * pixelBytes,
                        scratch_.constScanLine(y) + pixels.x() * pixelBytes,
                        static_cast<std::size_t>(pixels.width() * pixelBytes));
    }
    ++keyboardRenders_;
}

void FallingStageRenderer::paintKeyboardFrame(double width, double height, qreal ratio) {
    const bool made = ensureSize(keyboardFrame_, width, height, ratio, QImage::Format_ARGB32_Premultiplied);
    if (!made && keyboardFrameTop_ == keyboardTop_ && keyboardFrameBackground_ == background_)
        return;
    keyboardFrameTop_ = keyboardTop_;
    keyboardFrameBackground_ = background_;
    keyboardFrame_.fill(Qt::transparent);
    QPainter overlay(&keyboardFrame_);
    frame(overlay, width, keyboardTop_, height, keyboardTop_ + height);
}

void FallingStageRenderer::paintKeyboard(QPainter& painter) const {
    if (!keyboard_.isNull())
        painter.drawImage(QPointF(0, keyboardTop_), keyboard_);
}

} // namespace tonemoor
