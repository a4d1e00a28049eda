#include "app/workspace/FallingStageRenderer.h"

#include "app/ui/design/A50Visual.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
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

// Where the outline and its corners lie in a picture of the frame `pixels` large: bands at the
// top and bottom as high as the rounded corners, and columns at the sides. Elsewhere the
// frame is clear.
std::array<QRect, 4> frameEdges(const QSize& pixels, qreal ratio, double cornerRadius) {
    const int columns = pixels.width();
    const int rows = pixels.height();
    const int band = std::min(rows / 2, static_cast<int>(std::ceil((cornerRadius + 2) * ratio)));
    const int side = std::min(columns / 2, static_cast<int>(std::ceil(2 * ratio)));
    return {QRect(0, 0, columns, band), QRect(0, rows - band, columns, band),
            QRect(0, band, side, rows - 2 * band), QRect(columns - side, band, side, rows - 2 * band)};
}

QRectF toPoints(const QRect& pixels, qreal ratio) {
    return QRectF(pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio);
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
    for (const QRect& part : frameEdges(frame_.size(), ratio, cornerRadius))
        if (!part.isEmpty())
            painter.drawImage(toPoints(part, ratio), frame_, part);
}

void FallingStageRenderer::renderKeyboard(const KeyPainter& paintKeys, double width, double top,
                                          double height, qreal ratio, const std::vector<QRectF>& changed) {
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
    const std::array<QRect, 4> edges = frameEdges(keyboardFrame_.size(), ratio, cornerRadius);
    // `clip` in device pixels of the keyboard's picture, into a painter at the picture's origin.
    const auto paintArea = [&](QPainter& painter, const QRect& clip) {
        const QRectF within = toPoints(clip, ratio);
        painter.setClipRect(within);
        painter.fillRect(within, background);
        paintKeys(painter, whole, within);
        for (const QRect& edge : edges)
            if (const QRect part = edge.intersected(clip); !part.isEmpty())
                painter.drawImage(toPoints(part, ratio), keyboardFrame_, part);
    };
    // The engine blends a shape's pixels along a clip's edge a step of a channel off what it
    // paints unclipped. Each area is painted with a margin into a scratch picture and only the
    // area copied, so that its pixels are those of the whole keyboard painted at once; each on
    // its own, so that a chord's keys cost their own few shapes however far apart they lie.
    std::vector<std::pair<QRect, QRect>> parts; // an area's pixels and its margin
    for (const QRectF& area : areas) {
        const QRect pixels =
            QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
                .toAlignedRect()
                .intersected(bounds);
        parts.emplace_back(pixels, pixels.adjusted(-2, -2, 2, 2).intersected(bounds));
    }
    // Neighbouring keys' areas overlap (a black key lies over two white ones): painted as one,
    // their shared pixels are painted once.
    std::sort(parts.begin(), parts.end(),
              [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
    std::size_t joined = 0;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (parts[joined].second.intersects(parts[i].second)) {
            parts[joined].first |= parts[i].first;
            parts[joined].second |= parts[i].second;
        } else {
            parts[++joined] = parts[i];
        }
    }
    parts.resize(joined + 1);
    if (std::any_of(parts.begin(), parts.end(), [&](const auto& part) { return part.second == bounds; })) {
        QPainter painter(&keyboard_);
        paintArea(painter, bounds);
        ++keyboardRenders_;
        return;
    }
    if (scratch_.size() != keyboard_.size())
        scratch_ = QImage(keyboard_.size(), keyboard_.format());
    scratch_.setDevicePixelRatio(ratio);
    // Each area is copied before the next is painted, whose margin may reach into it. The
    // raster engine has finished a paint when the call returns.
    const int pixelBytes = keyboard_.depth() / 8;
    QPainter painter(&scratch_);
    for (const auto& [pixels, margin] : parts) {
        paintArea(painter, margin);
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
