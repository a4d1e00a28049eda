#pragma once

// What a drawing paints, as plain values: painters first build the list, then render it, so
// tests can read the exact shapes, colours and texts without looking at pixels.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <utility>

#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace tonemoor::Drawing {

// Stops spaced evenly from start to end.
struct LinearGradient {
    QPointF start;
    QPointF end;
    std::vector<QColor> stops;
    bool operator==(const LinearGradient&) const = default;
};

using Fill = std::variant<QColor, LinearGradient>;

struct Stroke {
    QColor colour;
    double width = 1;
    // On and off lengths in drawing units, from the phase; empty for a solid line.
    std::vector<double> dashes;
    double dashPhase = 0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    double miterLimit = 10;

    // A solid line with butt caps and miter joins.
    static Stroke solid(QColor colour, double width) {
        return Stroke{std::move(colour), width, {}, 0, Qt::FlatCap, Qt::MiterJoin, 10};
    }
    bool operator==(const Stroke&) const = default;
};

// A rectangle with smooth (continuous-curvature) corners; a radius beyond half the shorter
// side acts as half of it, so a square with such a radius is a circle.
struct RoundedRect {
    QRectF rect;
    double radius = 0;
    bool operator==(const RoundedRect&) const = default;
};

// The ellipse inscribed in the rectangle.
struct Ellipse {
    QRectF rect;
    bool operator==(const Ellipse&) const = default;
};

struct Line {
    QPointF from;
    QPointF to;
    bool operator==(const Line&) const = default;
};

// A closed shape through the points.
struct Polygon {
    std::vector<QPointF> points;
    bool operator==(const Polygon&) const = default;
};

using Shape = std::variant<RoundedRect, Ellipse, Line, Polygon>;

// Filled first, then outlined.
struct ShapeItem {
    Shape shape;
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    bool operator==(const ShapeItem&) const = default;
};

// Which part of the text's line box (its advance width by its ascent and descent) sits on
// the point: the centre, the top centre or the bottom centre.
enum class TextAnchor { centre, top, bottom };

// One line of text in the interface font; the size is in drawing units.
struct TextItem {
    QString text;
    QPointF at;
    double size = 13;
    QFont::Weight weight = QFont::Medium;
    QColor colour;
    TextAnchor anchor = TextAnchor::centre;
    bool operator==(const TextItem&) const = default;
};

// Everything after it is drawn inside the shape (intersected with any earlier clip).
struct ClipItem {
    Shape shape;
    bool operator==(const ClipItem&) const = default;
};

using Item = std::variant<ShapeItem, TextItem, ClipItem>;
using DisplayList = std::vector<Item>;

// Paints the list in order with anti-aliasing; leaves the painter's state as it found it.
void render(QPainter& painter, const DisplayList& list);

// The outline of a shape (a line's is the open segment).
QPainterPath path(const Shape& shape);

// The advance width of a text at a size and weight, in the same units as the size.
double textWidth(const QString& text, double size, QFont::Weight weight);
// The text's line box (its advance width by its ascent and descent) where render() puts it.
QRectF textBox(const TextItem& item);

// "grey g" and "rgb(r, g, b)": opaque sRGB from components 0 to 1.
QColor grey(double level);
QColor rgb(double red, double green, double blue);
// A colour at an opacity 0 to 1.
QColor withOpacity(QColor colour, double opacity);

} // namespace tonemoor::Drawing
