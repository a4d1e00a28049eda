#include "app/ui/a50/DisplayList.h"

#include "app/ui/design/A50Visual.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace tonemoor::Drawing {

namespace {

// Texts are laid out at one pixel size and scaled, so a size like 4.8 keeps its exact
// proportions on any device and the metrics scale linearly (hinting is off).
constexpr double referenceSize = 48;

struct ReferenceFont {
    QFont font;
    QFontMetricsF metrics;
};

const ReferenceFont& referenceFont(QFont::Weight weight) {
    // Painting is on one thread at a time per thread; the cache is per thread.
    thread_local std::array<std::optional<ReferenceFont>, 10> cache;
    const auto slot = static_cast<std::size_t>(std::clamp(static_cast<int>(weight) / 100, 0, 9));
    if (!cache[slot]) {
        QFont font = A50Visual::font(static_cast<int>(referenceSize), weight);
        font.setHintingPreference(QFont::PreferNoHinting);
        cache[slot].emplace(ReferenceFont{font, QFontMetricsF(font)});
    }
    return *cache[slot];
}

// What is made of a text at a weight, made once per thread and kept: the drawings repeat the
// same few dozen labels on every paint, and measuring or shaping a text is costly.
template <typename Value, typename Make>
const Value& keptForText(const QString& text, QFont::Weight weight, Make&& make) {
    thread_local std::unordered_map<QString, Value> cache[10];
    auto& forWeight = cache[std::clamp(static_cast<int>(weight) / 100, 0, 9)];
    if (const auto found = forWeight.find(text); found != forWeight.end())
        return found->second;
    // Bounded: a drawing shows at most a few hundred distinct texts.
    if (forWeight.size() > 1024)
        forWeight.clear();
    return forWeight.emplace(text, make()).first->second;
}

// A text's advance at the reference size: the drawings measure their texts on every paint, to
// lay them out and to pass over those outside a clip.
double referenceAdvance(const QString& text, QFont::Weight weight) {
    return keptForText<double>(text, weight,
                               [&] { return referenceFont(weight).metrics.horizontalAdvance(text); });
}

struct ShapedText {
    QStaticText text;
    double width = 0;
};

const ShapedText& shapedText(const QString& text, QFont::Weight weight) {
    return keptForText<ShapedText>(text, weight, [&] {
        ShapedText shaped{QStaticText(text), referenceAdvance(text, weight)};
        shaped.text.setTextFormat(Qt::PlainText);
        shaped.text.prepare(QTransform(), referenceFont(weight).font);
        return shaped;
    });
}

// How far along the edge a corner of radius r reaches: further than a circular arc, so that
// the curve leaves the straight edge without a jump in curvature.
constexpr double cornerReach = 1.5;
// Where the corner's control points sit between its ends and the rectangle's corner; chosen
// so the curve's middle lies where a circular arc of the radius would put it.
constexpr double cornerPull = 0.81;

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
    QPainterPath result;
    const double w = rect.width();
    const double h = rect.height();
    const double r = std::min({radius, w / 2, h / 2});
    if (r <= 0) {
        result.addRect(rect);
        return result;
    }
    if (r >= std::min(w, h) / 2) {
        // A circle or a capsule.
        result.addRoundedRect(rect, r, r);
        return result;
    }
    const double ex = std::min(cornerReach * r, w / 2);
    const double ey = std::min(cornerReach * r, h / 2);
    const double cx = ex * (1 - cornerPull);
    const double cy = ey * (1 - cornerPull);
    const double l = rect.left();
    const double t = rect.top();
    const double rr = rect.right();
    const double b = rect.bottom();
    result.moveTo(l + ex, t);
    result.lineTo(rr - ex, t);
    result.cubicTo(rr - cx, t, rr, t + cy, rr, t + ey);
    result.lineTo(rr, b - ey);
    result.cubicTo(rr, b - cy, rr - cx, b, rr - ex, b);
    result.lineTo(l + ex, b);
    result.cubicTo(l + cx, b, l, b - cy, l, b - ey);
    result.lineTo(l, t + ey);
    result.cubicTo(l, t + cy, l + cx, t, l + ex, t);
    result.closeSubpath();
    return result;
}

QBrush brush(const Fill& fill) {
    if (const auto* colour = std::get_if<QColor>(&fill))
        return QBrush(*colour);
    const auto& gradient = std::get<LinearGradient>(fill);
    QLinearGradient result(gradient.start, gradient.end);
    const auto count = gradient.stops.size();
    for (std::size_t i = 0; i < count; ++i)
        result.setColorAt(count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1),
                          gradient.stops[i]);
    return QBrush(result);
}

QPen pen(const Stroke& stroke) {
    QPen result(stroke.colour, stroke.width, Qt::SolidLine, stroke.cap, stroke.join);
    result.setMiterLimit(stroke.miterLimit);
    if (!stroke.dashes.empty() && stroke.width > 0) {
        // A pen's dashes are measured in pen widths.
        QList<qreal> pattern;
        for (const double length : stroke.dashes)
            pattern.append(length / stroke.width);
        result.setDashPattern(pattern);
        result.setDashOffset(stroke.dashPhase / stroke.width);
    }
    return result;
}

// Qt's raster engine hands a translucent fill of more than about ninety spans (some thirty rows
// of an anti-aliased rectangle) to its thread pool and waits for it, which costs far more than
// the small shapes of these drawings. Filled in runs of fewer device rows, cut on whole rows so
// the runs' pixels are those of one fill, every fill stays on the painting thread. Opaque solid
// fills are never handed over.
void fillInRuns(QPainter& painter, const QRectF& rect, const QBrush& brush,
                const std::optional<QRectF>& visible) {
    if (rect.isEmpty() || (visible && !rect.intersects(*visible)))
        return;
    const QTransform device = painter.deviceTransform();
    const bool opaque = brush.style() == Qt::SolidPattern && brush.color().alpha() == 255;
    if (opaque || device.type() > QTransform::TxScale || device.m22() <= 0) {
        painter.fillRect(rect, brush);
        return;
    }
    constexpr int runRows = 24;
    const double scale = device.m22();
    const double offset = device.dy();
    const double top = rect.top() * scale + offset;
    const double bottom = rect.bottom() * scale + offset;
    for (double row = std::floor(top); row < bottom; row += runRows) {
        const double from = std::max(row, top);
        const double to = std::min(row + runRows, bottom);
        const QRectF run(rect.left(), (from - offset) / scale, rect.width(), (to - from) / scale);
        if (!visible || run.intersects(*visible))
            painter.fillRect(run, brush);
    }
}

// A solid line with mitred corners around a rectangle covers the ring between the rectangle
// grown and shrunk by half its width. A stroked outline of a tall key goes to the engine's pool
// whatever the clip, so the ring is filled instead, cut on whole device rows so that every pixel
// is covered by one fill: the rows that hold its top or bottom edge as small rings, the rows
// between as its two sides.
bool outlineInRuns(QPainter& painter, const QRectF& rect, const Stroke& stroke,
                   const std::optional<QRectF>& visible) {
    constexpr double squareCornerMiter = 1.5; // a right angle's miter is √2 widths
    const QTransform device = painter.deviceTransform();
    if (!stroke.dashes.empty() || stroke.join != Qt::MiterJoin || stroke.miterLimit < squareCornerMiter ||
        stroke.width <= 0 || device.type() > QTransform::TxScale || device.m22() <= 0)
        return false;
    const double half = stroke.width / 2;
    const QRectF outer = rect.normalized().adjusted(-half, -half, half, half);
    const QRectF inner = rect.normalized().adjusted(half, half, -half, -half);
    const QBrush brush(stroke.colour);
    const double scale = device.m22();
    const double offset = device.dy();
    const auto row = [&](double y) { return y * scale + offset; };
    const auto at = [&](double deviceRow) { return (deviceRow - offset) / scale; };
    // The rows wholly between the top edge's and the bottom edge's.
    const double sidesTop = at(std::ceil(row(inner.top())));
    const double sidesBottom = at(std::floor(row(inner.bottom())));
    if (inner.isEmpty() || sidesBottom <= sidesTop)
        return false;
    const auto ring = [&](double top, double bottom) {
        const QRectF band(outer.left(), top, outer.width(), bottom - top);
        if (visible && !band.intersects(*visible))
            return;
        QPainterPath part;
        part.setFillRule(Qt::OddEvenFill);
        part.addRect(band);
        if (const QRectF hole = inner.intersected(band); !hole.isEmpty())
            part.addRect(hole);
        painter.fillPath(part, brush);
    };
    ring(outer.top(), sidesTop);
    const double sideHeight = sidesBottom - sidesTop;
    fillInRuns(painter, QRectF(outer.left(), sidesTop, inner.left() - outer.left(), sideHeight), brush,
               visible);
    fillInRuns(painter, QRectF(inner.right(), sidesTop, outer.right() - inner.right(), sideHeight), brush,
               visible);
    ring(sidesBottom, outer.bottom());
    return true;
}

void renderShape(QPainter& painter, const ShapeItem& item, const std::optional<QRectF>& visible) {
    if (const auto* line = std::get_if<Line>(&item.shape)) {
        if (item.stroke) {
            painter.setPen(pen(*item.stroke));
            painter.drawLine(line->from, line->to);
        }
        return;
    }
    painter.setPen(Qt::NoPen);
    // Ellipses are the grille's 320 holes: drawn directly, they cost far less than paths.
    if (const auto* ellipse = std::get_if<Ellipse>(&item.shape)) {
        if (item.fill) {
            painter.setBrush(brush(*item.fill));
            painter.drawEllipse(ellipse->rect);
        }
        if (item.stroke) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(pen(*item.stroke));
            painter.drawEllipse(ellipse->rect);
        }
        return;
    }
    // Plain rectangles (the keyboard diagram's keys) are filled and outlined as rectangles.
    if (const auto* rounded = std::get_if<RoundedRect>(&item.shape); rounded && rounded->radius <= 0) {
        if (item.fill)
            fillInRuns(painter, rounded->rect, brush(*item.fill), visible);
        if (item.stroke && !outlineInRuns(painter, rounded->rect, *item.stroke, visible)) {
            painter.setPen(pen(*item.stroke));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rounded->rect);
        }
        return;
    }
    const QPainterPath outline = path(item.shape);
    if (item.fill)
        painter.fillPath(outline, brush(*item.fill));
    if (item.stroke)
        painter.strokePath(outline, pen(*item.stroke));
}

// The power sign, which the interface font lacks: a ring open at the top and a bar through
// the gap, filling the line box's height.
void renderPowerSign(QPainter& painter, const QPointF& centre, double size, const QColor& colour) {
    const double radius = size * 0.36;
    QPen pen(colour, size * 0.1, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(centre.x() - radius, centre.y() - radius + size * 0.04, 2 * radius, 2 * radius);
    painter.drawArc(ring, 120 * 16, 300 * 16);
    painter.drawLine(QPointF(centre.x(), centre.y() - radius - size * 0.06), QPointF(centre.x(), centre.y()));
}

void renderText(QPainter& painter, const TextItem& item) {
    if (item.text.isEmpty() || item.size <= 0)
        return;
    const ReferenceFont& reference = referenceFont(item.weight);
    const double scale = item.size / referenceSize;
    const double ascent = reference.metrics.ascent();
    const double descent = reference.metrics.descent();
    const double boxHalf = (ascent + descent) / 2;
    double baseline = ascent - boxHalf; // centre of the line box on the point
    if (item.anchor == TextAnchor::top)
        baseline = ascent;
    else if (item.anchor == TextAnchor::bottom)
        baseline = -descent;

    if (item.text == QStringLiteral("\u23FB")) {
        const QPointF centre(item.at.x(), item.at.y() + (baseline - ascent + boxHalf) * scale);
        renderPowerSign(painter, centre, item.size, item.colour);
        return;
    }
    // The position goes to the text, not to the transform: a shaped text is laid out again
    // whenever the painter's transform changes, and the same label repeats at many places.
    const QTransform base = painter.transform();
    QTransform local = base;
    local.scale(scale, scale);
    painter.setTransform(local);
    painter.setFont(reference.font);
    painter.setPen(item.colour);
    const ShapedText& shaped = shapedText(item.text, item.weight);
    painter.drawStaticText(
        QPointF(item.at.x() / scale - shaped.width / 2, item.at.y() / scale + baseline - ascent),
        shaped.text);
    painter.setTransform(base);
}

QRectF bounds(const Shape& shape) {
    return std::visit(
        [](const auto& value) -> QRectF {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, RoundedRect> || std::is_same_v<T, Ellipse>) {
                return value.rect.normalized();
            } else if constexpr (std::is_same_v<T, Line>) {
                return QRectF(value.from, value.to).normalized();
            } else {
                QRectF result;
                for (const QPointF& point : value.points)
                    result = result.united(QRectF(point, QSizeF(0, 0)));
                return result;
            }
        },
        shape);
}

// Everything a shape can touch, its outline and anti-aliasing included.
QRectF reach(const ShapeItem& item) {
    const double margin = (item.stroke ? item.stroke->width : 0) + 1;
    return bounds(item.shape).adjusted(-margin, -margin, margin, margin);
}

// Generously: any font's glyphs of the text, wherever its anchor puts them.
QRectF reach(const TextItem& item) {
    const double width = shapedText(item.text, item.weight).width * item.size / referenceSize + 2 * item.size;
    const double height = 3 * item.size;
    return QRectF(item.at.x() - width / 2, item.at.y() - height / 2, width, height);
}

// A rounded rectangle clips like its plain rectangle wherever its corners are out of sight,
// and a plain rectangle clips far more cheaply than a curved outline.
void clip(QPainter& painter, const Shape& shape, const std::optional<QRectF>& visible) {
    if (const auto* rounded = std::get_if<RoundedRect>(&shape); rounded && visible) {
        const QRectF& r = rounded->rect;
        const double reachX = std::min(cornerReach * rounded->radius, r.width() / 2) + 1;
        const double reachY = std::min(cornerReach * rounded->radius, r.height() / 2) + 1;
        const std::array<QRectF, 4> corners{QRectF(r.left(), r.top(), reachX, reachY),
                                            QRectF(r.right() - reachX, r.top(), reachX, reachY),
                                            QRectF(r.left(), r.bottom() - reachY, reachX, reachY),
                                            QRectF(r.right() - reachX, r.bottom() - reachY, reachX, reachY)};
        if (std::none_of(corners.begin(), corners.end(),
                         [&](const QRectF& corner) { return corner.intersects(*visible); })) {
            painter.setClipRect(r, Qt::IntersectClip);
            return;
        }
    }
    painter.setClipPath(path(shape), Qt::IntersectClip);
}

} // namespace

QPainterPath path(const Shape& shape) {
    QPainterPath result;
    std::visit(
        [&result](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, RoundedRect>) {
                result = roundedRectPath(value.rect, value.radius);
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                result.addEllipse(value.rect);
            } else if constexpr (std::is_same_v<T, Line>) {
                result.moveTo(value.from);
                result.lineTo(value.to);
            } else {
                if (value.points.empty())
                    return;
                result.moveTo(value.points.front());
                for (std::size_t i = 1; i < value.points.size(); ++i)
                    result.lineTo(value.points[i]);
                result.closeSubpath();
            }
        },
        shape);
    return result;
}

void render(QPainter& painter, const DisplayList& list) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Items wholly outside the clip are passed over: a repaint of a small part costs its own items.
    const std::optional<QRectF> visible =
        painter.hasClipping() ? std::optional(painter.clipBoundingRect()) : std::nullopt;
    for (const Item& item : list) {
        if (const auto* shape = std::get_if<ShapeItem>(&item)) {
            if (!visible || reach(*shape).intersects(*visible))
                renderShape(painter, *shape, visible);
        } else if (const auto* text = std::get_if<TextItem>(&item)) {
            if (!visible || reach(*text).intersects(*visible))
                renderText(painter, *text);
        } else {
            clip(painter, std::get<ClipItem>(item).shape, visible);
        }
    }
    painter.restore();
}

double textWidth(const QString& text, double size, QFont::Weight weight) {
    return referenceAdvance(text, weight) * size / referenceSize;
}

QRectF textBox(const TextItem& item) {
    const QFontMetricsF& metrics = referenceFont(item.weight).metrics;
    const double scale = item.size / referenceSize;
    const double width = textWidth(item.text, item.size, item.weight);
    const double height = (metrics.ascent() + metrics.descent()) * scale;
    double top = item.at.y() - height / 2;
    if (item.anchor == TextAnchor::top)
        top = item.at.y();
    else if (item.anchor == TextAnchor::bottom)
        top = item.at.y() - height;
    return QRectF(item.at.x() - width / 2, top, width, height);
}

QColor grey(double level) {
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level));
}

QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

} // namespace tonemoor::Drawing
