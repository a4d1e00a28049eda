#include "app/workspace/FallingStagePainter.h"

#include "app/ui/design/A50Visual.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace tonemoor {

namespace {

constexpr qreal cornerRadius = 4;
constexpr std::size_t keyLaneCount = 37;

// Block ends are drawn at positions rounded to a quarter of a device pixel, so that a few
// pictures serve every block.
constexpr double phaseSteps = 4;
// Pictures of block ends kept at most; past it the store starts afresh.
constexpr std::size_t maxBlockEnds = 1024;

void roundedBlock(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke,
                  double strokeWidth, double radius, QPen& pen) {
    if (strokeWidth > 0) {
        pen.setColor(stroke);
        pen.setWidthF(strokeWidth);
        painter.setPen(pen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

} // namespace

FallingStagePainter::FallingStagePainter() {
    fonts_[static_cast<std::size_t>(StageFont::label)] = A50Visual::font(12, QFont::Bold);
    fonts_[static_cast<std::size_t>(StageFont::mark)] = A50Visual::font(12, QFont::Black);
    fonts_[static_cast<std::size_t>(StageFont::badge)] = A50Visual::font(10, QFont::Bold);
}

QColor FallingStagePainter::standardGreen() {
    return QColor(0x34, 0xC7, 0x59);
}

QColor FallingStagePainter::standardRed() {
    return QColor(0xFF, 0x3B, 0x30);
}

QColor FallingStagePainter::colour(StageInk ink, bool monochrome) {
    switch (ink) {
    case StageInk::stageFill:
        return A50Visual::stageFill();
    case StageInk::slate:
        return A50Visual::slate();
    case StageInk::warning:
        return A50Visual::warning();
    case StageInk::green:
        return standardGreen();
    case StageInk::red:
        return standardRed();
    case StageInk::black:
        return Qt::black;
    case StageInk::white:
        return Qt::white;
    case StageInk::rightHand:
        return NoteRolePalette::rightHand(monochrome);
    case StageInk::leftHand:
        return NoteRolePalette::leftHand(monochrome);
    case StageInk::unknownHand:
        return NoteRolePalette::unknownHand(monochrome);
    }
    return Qt::black;
}

const QStaticText& FallingStagePainter::text(const StageTextTable& texts, int index, StageFont font) {
    if (texts.generation() != generation_) {
        for (std::size_t f = 0; f < fonts_.size(); ++f) {
            laidOut_[f].clear();
            ready_[f].clear();
        }
        generation_ = texts.generation();
    }
    const auto f = static_cast<std::size_t>(font);
    const auto i = static_cast<std::size_t>(index);
    if (laidOut_[f].size() <= i) {
        laidOut_[f].resize(texts.size());
        ready_[f].resize(texts.size(), false);
    }
    if (!ready_[f][i]) {
        QStaticText& made = laidOut_[f][i];
        made.setText(QString::fromStdString(texts.text(index)));
        made.setTextFormat(Qt::PlainText);
        made.setPerformanceHint(QStaticText::AggressiveCaching);
        made.prepare(QTransform(), fonts_[f]);
        ready_[f][i] = true;
    }
    return laidOut_[f][i];
}

void FallingStagePainter::paintItem(QPainter& painter, const StageItem& item, bool monochrome,
                                    const StageTextTable& texts) {
    switch (item.kind) {
    case StageItem::Kind::fill:
        painter.fillRect(item.rect, withOpacity(colour(item.ink, monochrome), item.opacity));
        break;
    case StageItem::Kind::line:
        pen_.setColor(withOpacity(colour(item.stroke, monochrome), item.strokeOpacity));
        pen_.setWidthF(item.strokeWidth);
        painter.setPen(pen_);
        painter.drawLine(item.line);
        break;
    case StageItem::Kind::block:
        paintBlock(painter, item, monochrome);
        break;
    case StageItem::Kind::pill:
        paintBlock(painter, item, monochrome); // without an outline: its stroke width is 0
        break;
    case StageItem::Kind::badge:
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour(item.ink, monochrome), item.opacity));
        painter.drawEllipse(item.rect);
        break;
    case StageItem::Kind::text: {
        const QStaticText& laid = text(texts, item.text, item.font);
        const QSizeF size = laid.size();
        if (font_ != item.font) {
            painter.setFont(fonts_[static_cast<std::size_t>(item.font)]);
            font_ = item.font;
        }
        painter.setPen(withOpacity(colour(item.ink, monochrome), item.opacity));
        painter.drawStaticText(
            QPointF(item.centre.x() - size.width() / 2, item.centre.y() - size.height() / 2), laid);
        break;
    }
    }
}

std::size_t FallingStagePainter::BlockEndHash::operator()(const BlockEnd& end) const {
    std::size_t seed = 0;
    for (const std::int64_t value :
         {std::int64_t(end.bottom), std::int64_t(end.width), std::int64_t(end.xPhase),
          std::int64_t(end.yPhase), std::int64_t(end.fill), std::int64_t(end.stroke),
          std::int64_t(end.strokeWidth), std::int64_t(end.scale), std::int64_t(end.height)})
        seed ^= std::hash<std::int64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

// The picture of one rounded end of a block, in device pixels: from just outside the block's
// edge to the first row of its straight middle (a top end), or from the row after the middle
// to just outside the edge (a bottom end). It is drawn by the same rounded rectangle and
// outline as a whole block, tall enough that its other corners fall outside the picture, so
// its pixels are the block's own. With a height, the picture of a whole block that short.
const QImage& FallingStagePainter::blockEnd(const BlockEnd& key) {
    auto& kept = key.height > 0 ? shortBlocks_ : blockEnds_;
    if (const auto found = kept.find(key); found != kept.end())
        return found->second;
    if (kept.size() >= maxBlockEnds)
        kept.clear();
    const double scale = key.scale / 64.0;
    const double width = key.width / phaseSteps;
    const double xPhase = key.xPhase / phaseSteps;
    const double yPhase = key.yPhase / phaseSteps;
    const double strokeWidth = key.strokeWidth / 64.0;
    const double radius = cornerRadius * scale;
    const int pad = static_cast<int>(std::ceil(strokeWidth / 2)) + 1;
    const int columns = static_cast<int>(std::ceil(xPhase + width)) + 2 * pad;
    int rows = 0;
    QRectF rect;
    if (key.height > 0) {
        const double height = key.height / phaseSteps;
        rows = static_cast<int>(std::ceil(yPhase + height)) + 2 * pad;
        rect = QRectF(pad + xPhase, pad + yPhase, width, height);
    } else {
        // Rows from the edge's own row to the middle, that row included.
        const int endRows = key.bottom ? static_cast<int>(std::ceil(radius - yPhase)) + 1
                                       : static_cast<int>(std::ceil(yPhase + radius));
        rows = endRows + pad;
        const double height = endRows + 2 * radius + 2;
        const double edge = key.bottom ? endRows - 1 + yPhase : pad + yPhase;
        rect = QRectF(pad + xPhase, key.bottom ? edge - height : edge, width, height);
    }
    QImage picture(columns, rows, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    roundedBlock(painter, rect, QColor::fromRgba(key.fill), QColor::fromRgba(key.stroke), strokeWidth, radius,
                 pen);
    painter.end();
    return kept.emplace(key, std::move(picture)).first->second;
}

// A block is its two rounded ends, kept as pictures, and a straight middle of whole device
// rows drawn as rectangles: the fill, then the outline's two sides over it, in the order the
// whole shape paints. Filling and outlining each rounded block as a path costs most of a
// frame full of notes; this costs a copy and three rectangles. A block too short for a middle
// is one kept picture. Pictures sit on a quarter of a device pixel, a shift too small to see.
// Under a turned painter a block is drawn as a shape.
void FallingStagePainter::paintBlock(QPainter& painter, const StageItem& item, bool monochrome) {
    const QColor fill = withOpacity(colour(item.ink, monochrome), item.opacity);
    const QColor stroke = withOpacity(colour(item.stroke, monochrome), item.strokeOpacity);
    const QTransform& device = painter.deviceTransform();
    const double scale = device.m22();
    const double half = item.strokeWidth / 2;
    const auto quarter = [](double value) { return std::round(value * phaseSteps) / phaseSteps; };
    const double left = quarter(item.rect.left() * scale + device.dx());
    const double width = quarter(item.rect.width() * scale);
    const double top = quarter(item.rect.top() * scale + device.dy());
    const double bottom = quarter(item.rect.bottom() * scale + device.dy());
    const double radius = cornerRadius * scale;
    const double middleTop = std::ceil(top + radius);
    const double middleBottom = std::floor(bottom - radius);
    if (device.type() > QTransform::TxScale || device.m11() != scale || scale <= 0 || half >= cornerRadius ||
        item.rect.width() < 2 * cornerRadius || bottom <= top) {
        roundedBlock(painter, item.rect, fill, stroke, item.strokeWidth, cornerRadius, pen_);
        return;
    }
    BlockEnd key;
    key.width = static_cast<std::int32_t>(width * phaseSteps);
    key.xPhase = static_cast<std::int32_t>((left - std::floor(left)) * phaseSteps);
    key.fill = fill.rgba();
    key.stroke = stroke.rgba();
    key.strokeWidth = static_cast<std::int32_t>(std::lround(item.strokeWidth * scale * 64));
    key.scale = static_cast<std::int32_t>(std::lround(scale * 64));
    const int pad = static_cast<int>(std::ceil(key.strokeWidth / 64.0 / 2)) + 1;
    const auto toLogicalX = [&](double x) { return (x - device.dx()) / scale; };
    const auto toLogicalY = [&](double y) { return (y - device.dy()) / scale; };
    const double pictureLeft = toLogicalX(std::floor(left) - pad);
    // A kept picture, its top at a device row; it is as many device pixels as it is points at
    // this scale.
    const auto drawAt = [&](const QImage& picture, double deviceRow) {
        painter.drawImage(
            QRectF(pictureLeft, toLogicalY(deviceRow), picture.width() / scale, picture.height() / scale),
            picture);
    };
    key.yPhase = static_cast<std::int32_t>((top - std::floor(top)) * phaseSteps);
    // Too short for a middle: the whole block is one picture.
    if (middleBottom <= middleTop) {
        key.height = static_cast<std::int32_t>(std::lround((bottom - top) * phaseSteps));
        drawAt(blockEnd(key), std::floor(top) - pad);
        return;
    }
    key.bottom = false;
    drawAt(blockEnd(key), std::floor(top) - pad);
    key.bottom = true;
    key.yPhase = static_cast<std::int32_t>((bottom - std::floor(bottom)) * phaseSteps);
    drawAt(blockEnd(key), middleBottom);

    const double x = toLogicalX(left);
    const double w = width / scale;
    const double y = toLogicalY(middleTop);
    const double h = (middleBottom - middleTop) / scale;
    painter.fillRect(QRectF(x, y, w, h), fill);
    if (half > 0) {
        painter.fillRect(QRectF(x - half, y, 2 * half, h), stroke);
        painter.fillRect(QRectF(x + w - half, y, 2 * half, h), stroke);
    }
}

const QImage& FallingStagePainter::underlay(const StageDisplayList& list, qreal ratio,
                                            const StageTextTable& texts) {
    const QSize pixels(static_cast<int>(std::ceil(list.width * ratio)),
                       static_cast<int>(std::ceil(list.height * ratio)));
    if (underlay_.size() == pixels && underlay_.devicePixelRatio() == ratio)
        return underlay_;
    underlay_ = QImage(pixels, QImage::Format_RGB32);
    underlay_.setDevicePixelRatio(ratio);
    QPainter painter(&underlay_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::size_t lanesStart = 1 + list.guideCount;
    paintItem(painter, list.items[0], list.monochrome, texts);
    for (std::size_t i = lanesStart; i < lanesStart + keyLaneCount && i < list.items.size(); ++i)
        paintItem(painter, list.items[i], list.monochrome, texts);
    return underlay_;
}

std::size_t FallingStagePainter::notesStart(const StageDisplayList& list) {
    return 1 + list.guideCount + keyLaneCount;
}

void FallingStagePainter::begin(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    pen_.setCapStyle(Qt::FlatCap);
    font_.reset();
}

void FallingStagePainter::paintUnderlay(QPainter& painter, const StageDisplayList& list,
                                        const StageTextTable& texts, const QRectF& area) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& picture = underlay(list, ratio, texts);
    painter.drawImage(
        area, picture,
        QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
}

void FallingStagePainter::paintMoved(QPainter& painter, const StageItem& item, double shift, bool monochrome,
                                     const StageTextTable& texts) {
    const double scale = painter.deviceTransform().m22();
    const auto place = [scale, shift](double y) {
        return std::round((y * scale + shift) * 64) / (64 * scale);
    };
    StageItem moved = item;
    switch (item.kind) {
    case StageItem::Kind::line:
        moved.line.setLine(item.line.x1(), place(item.line.y1()), item.line.x2(), place(item.line.y2()));
        break;
    case StageItem::Kind::text:
        moved.centre.setY(place(item.centre.y()));
        break;
    case StageItem::Kind::fill:
    case StageItem::Kind::block:
    case StageItem::Kind::pill:
    case StageItem::Kind::badge: {
        const double top = place(item.rect.top());
        moved.rect = QRectF(item.rect.x(), top, item.rect.width(), place(item.rect.bottom()) - top);
        break;
    }
    }
    paintItem(painter, moved, monochrome, texts);
}

QRectF FallingStagePainter::bounds(const StageItem& item, const StageTextTable& texts) {
    switch (item.kind) {
    case StageItem::Kind::line: {
        const double reach = item.strokeWidth / 2 + 1;
        return QRectF(item.line.p1(), item.line.p2()).normalized().adjusted(-reach, -reach, reach, reach);
    }
    case StageItem::Kind::block:
    case StageItem::Kind::pill:
    case StageItem::Kind::fill:
    case StageItem::Kind::badge: {
        const double reach = item.strokeWidth / 2 + 1;
        return item.rect.adjusted(-reach, -reach, reach, reach);
    }
    case StageItem::Kind::text: {
        const QSizeF size = text(texts, item.text, item.font).size();
        return QRectF(item.centre.x() - size.width() / 2 - 2, item.centre.y() - size.height() / 2 - 2,
                      size.width() + 4, size.height() + 4);
    }
    }
    return {};
}

void FallingStagePainter::paint(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts,
                                double shift) {
    painter.save();
    begin(painter);
    const std::size_t lanesEnd = notesStart(list);
    if (list.items.size() < lanesEnd + 1) {
        for (const StageItem& item : list.items)
            paintItem(painter, item, list.monochrome, texts);
        painter.restore();
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Clipped to the stage: the raster engine blends translucent strokes through another
    // routine under a clip, and the stage is also painted in clipped parts (FallingStageTiles).
    painter.setClipRect(QRectF(0, 0, list.width, list.height), Qt::IntersectClip);
    painter.drawImage(QPointF(0, 0), underlay(list, ratio, texts));
    for (std::size_t i = 1; i < 1 + list.guideCount; ++i)
        paintMoved(painter, list.items[i], shift, list.monochrome, texts);
    for (std::size_t i = lanesEnd; i + 1 < list.items.size(); ++i)
        paintMoved(painter, list.items[i], shift, list.monochrome, texts);
    paintItem(painter, list.items.back(), list.monochrome, texts);
    painter.restore();
}

} // namespace tonemoor
