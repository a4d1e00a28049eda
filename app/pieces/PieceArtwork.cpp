/*
 * Draws piece covers in two stages: motif functions turn a name and a size into a list of shapes,
 * and paint lays a translucent colour wash and then those shapes in white. Shapes use coordinates
 * that start at the cover's top left corner, and paint moves them to the target rectangle. The
 * list order is the painting order, so later shapes lie over earlier ones. The two widgets keep
 * just the names and compute the motif again at each paint, so a cover follows its width without
 * any cached geometry.
 */
#include "app/pieces/PieceArtwork.h"

#include <QPainter>
#include <QTransform>

#include <array>
#include <utility>

namespace tonemoor {

namespace PieceCovers {

namespace {

constexpr double coverRadius = 14;

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath ellipse(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath line(QPointF from, QPointF to) {
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

QPainterPath quad(QPointF from, QPointF control, QPointF to) {
    QPainterPath path(from);
    path.quadTo(control, to);
    return path;
}

// The path turned by `degrees` about its own centre.
QPainterPath turned(const QPainterPath& path, double degrees) {
    // QTransform applies the last added step to a point first. Read from the bottom up, the centre
    // moves to the origin, the path turns there, and the centre moves back; in another order the
    // shape would swing away from its place. As y grows downwards, positive degrees turn clockwise
    // on screen.
    const QPointF centre = path.boundingRect().center();
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(degrees);
    transform.translate(-centre.x(), -centre.y());
    return transform.map(path);
}

} // namespace

// courseMotif tests the same three names and has its own fallback, so a new course colour needs a
// branch in both functions to get its own look.
QColor baseColour(const std::string& name) {
    if (name == "amber")
        return QColor::fromRgbF(0.77f, 0.49f, 0.20f);
    if (name == "teal")
        return QColor::fromRgbF(0.17f, 0.55f, 0.55f);
    if (name == "violet")
        return QColor::fromRgbF(0.46f, 0.42f, 0.67f);
    return QColor::fromRgbF(0.68f, 0.39f, 0.47f);
}

// Bars and ovals take their width from the cover, while the capsules and frames have fixed sizes
// in points and are merely centred, so these don't grow with a larger cover.
std::vector<Shape> courseMotif(const std::string& colour, double w, double h) {
    std::vector<Shape> shapes;
    const QPointF centre(w / 2, h / 2);
    if (colour == "amber") {
        // A centred row of three tilted bars, 8 points apart.
        const double barWidth = w * 0.14, barHeight = h * 0.65;
        // Three bars and the two gaps between them. At a width of 300 a bar is 42 wide and the row
        // 142, so the first bar starts at 150 - 71 = 79.
        const double rowWidth = 3 * barWidth + 2 * 8;
        for (int n = 0; n < 3; ++n) {
            const QRectF bar(centre.x() - rowWidth / 2 + n * (barWidth + 8), centre.y() - barHeight / 2, barWidth,
                             barHeight);
            shapes.push_back({turned(roundedRect(bar, 3), -12), 0.18 + 0.12 * n});
        }
    } else if (colour == "teal") {
        static constexpr std::array<double, 9> heights{25, 45, 70, 38, 90, 55, 75, 40, 25};
        // Nine capsules of 6 and eight gaps of 9 make 126. The step of 15 used below is one
        // capsule plus one gap, so the last starts at 120 and ends exactly at 126; change these
        // numbers together.
        const double rowWidth = 9 * 6 + 8 * 9;
        for (int n = 0; n < 9; ++n) {
            const double height = heights[static_cast<std::size_t>(n)];
            const QRectF capsule(centre.x() - rowWidth / 2 + n * 15, centre.y() - height / 2, 6, height);
            shapes.push_back({roundedRect(capsule, 3), 0.45});
        }
    } else if (colour == "violet") {
        for (int n = 0; n < 4; ++n) {
            const double ew = w * 0.65;
            // The offset n - 2 runs from -2 to 1, so the third oval is the centred one, two lie up
            // and to the left of it and one down and to the right. Opacity climbs from 0.10 to
            // 0.22 in the same order.
            const QRectF oval(centre.x() - ew / 2 + 28 * (n - 2), centre.y() - 18 + 18 * (n - 2), ew, 36);
            shapes.push_back({ellipse(oval), 0.10 + 0.04 * n});
        }
    } else {
        for (int n = 0; n < 3; ++n) {
            // The frames measure 88 by 60, 112 by 76 and 136 by 92, turned by -15, 0 and 15
            // degrees. The 3 at the end of the shape is its stroke width, which makes it an
            // outline instead of a filled area.
            const double rw = 88 + 24 * n, rh = 60 + 16 * n;
            const QRectF outline(centre.x() - rw / 2, centre.y() - rh / 2, rw, rh);
            shapes.push_back({turned(roundedRect(outline, 12), (n - 1) * 15.0), 0.25 + 0.10 * n, 3});
        }
    }
    return shapes;
}

std::vector<Shape> curatedMotif(const std::string& artwork, double w, double h) {
    std::vector<Shape> shapes;
    if (artwork == "moon") {
        // Both sides come from the height, which keeps the disc round at any width. At 300 by 125
        // it is 62.5 across, with its left edge at 174.
        shapes.push_back({ellipse(QRectF(0.58 * w, 0.18 * h, 0.5 * h, 0.5 * h)), 0.5});
        // A quadratic curve rises only half way to its control point, so the wave that starts at
        // 0.65 h peaks at 0.475 h and crosses the lower part of the disc.
        for (const double y : {0.65 * h, 0.74 * h, 0.83 * h})
            shapes.push_back({quad({0.1 * w, y}, {0.5 * w, y - 0.35 * h}, {0.85 * w, y}), 0.25, 2});
    } else if (artwork == "steps") {
        // The remainder by 4 makes two flights of four: tops climb from 0.66 h to 0.33 h and start
        // again at the fifth step. Opacity repeats every three steps, 0.35, 0.47 and 0.59, so the
        // flights are shaded differently.
        for (int i = 0; i < 8; ++i)
            shapes.push_back({roundedRect(QRectF(0.12 * w + 0.09 * w * i, h * (0.66 - 0.11 * (i % 4)), 0.065 * w,
                                                 0.16 * h),
                                          3),
                              0.35 + 0.12 * (i % 3)});
    } else if (artwork == "leaves") {
        // Each leaf is 0.19 w wide but the next begins 0.14 w further on, so neighbours overlap,
        // alternating between a high and a low row.
        for (int i = 0; i < 5; ++i)
            shapes.push_back({ellipse(QRectF(w * (0.12 + 0.14 * i), (i % 2 == 0 ? 0.2 : 0.45) * h, 0.19 * w,
                                             0.35 * h)),
                              0.2 + 0.06 * i});
    } else if (artwork == "arches") {
        for (int i = 0; i < 5; ++i)
            shapes.push_back(
                {roundedRect(QRectF(w * (0.15 + 0.11 * i), 0.16 * h, 0.27 * w, 0.65 * h), 0.25 * h), 0.2 + 0.05 * i,
                 3});
    } else if (artwork == "weave") {
        // Left ends go down from 0.2 h to 0.7 h while right ends go up from 0.7 h to 0.35 h. The
        // first line falls and the last rises, which is what makes them cross.
        for (int i = 0; i < 6; ++i)
            shapes.push_back({line({0.1 * w, h * (0.2 + 0.1 * i)}, {0.9 * w, h * (0.7 - 0.07 * i)}), 0.35, 3});
    } else if (artwork == "ribbon") {
        for (int i = 0; i < 3; ++i) {
            const double y = h * (0.4 + 0.12 * i);
            QPainterPath path(QPointF(0.1 * w, y));
            // The control points lie above and below the cover to give a strong S shape, though
            // the curve itself stays inside. All three curves share them, so ends 0.12 h apart
            // draw together to 0.03 h in the middle.
            path.cubicTo({0.35 * w, -0.1 * h}, {0.6 * w, 1.1 * h}, {0.9 * w, y});
            shapes.push_back({path, 0.4, 3});
        }
    } else if (artwork == "horizon") {
        for (int i = 0; i < 5; ++i)
            shapes.push_back({quad({0.1 * w, h * (0.3 + 0.1 * i)}, {0.5 * w, h * (0.1 + 0.1 * i)},
                                   {0.9 * w, h * (0.45 + 0.07 * i)}),
                              0.25 + 0.06 * i, 3});
    } else {
        // Reached by any name not matched above, so an unknown artwork still gets a cover: a disc
        // over three level lines.
        shapes.push_back({ellipse(QRectF(0.42 * w, 0.18 * h, 0.55 * h, 0.55 * h)), 0.42});
        for (const double y : {0.6 * h, 0.7 * h, 0.8 * h})
            shapes.push_back({line({0.12 * w, y}, {0.88 * w, y}), 0.35, 2});
    }
    return shapes;
}

void paint(QPainter& painter, const QRectF& rect, const QColor& base, double startOpacity, double endOpacity,
           const std::vector<Shape>& motif) {
    // The clip, translation, pen and brush set below are undone by the matching restore.
    // setClipPath replaces whatever clip the caller had, so without this pair the caller's later
    // drawing would be cut to this cover.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedRect(rect, coverRadius));
    QLinearGradient wash(rect.topLeft(), rect.bottomRight());
    QColor start = base, end = base;
    start.setAlphaF(static_cast<float>(startOpacity));
    end.setAlphaF(static_cast<float>(endOpacity));
    wash.setColorAt(0, start);
    wash.setColorAt(1, end);
    painter.fillRect(rect, wash);
    // Comes after the clip and the wash, which are given in the painter's own coordinates; the
    // motif alone is measured from the cover's corner.
    painter.translate(rect.topLeft());
    for (const Shape& shape : motif) {
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>(shape.opacity));
        // Pen and brush are both set in either branch, because the previous shape may have left
        // the other kind active. Otherwise a filled shape after a stroked one would gain an
        // outline.
        if (shape.strokeWidth > 0) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(white, shape.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(white);
        }
        painter.drawPath(shape.path);
    }
    painter.restore();
}

} // namespace PieceCovers

CoursePieceArtwork::CoursePieceArtwork(std::string colour, int height, QWidget* parent)
    : QWidget(parent), colour_(std::move(colour)) {
    setFixedHeight(height);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CoursePieceArtwork::setColour(std::string colour) {
    // Setting the same name again costs no repaint. The argument is moved from only after this
    // comparison has read it.
    if (colour_ == colour)
        return;
    colour_ = std::move(colour);
    update();
}

void CoursePieceArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Uses the widget's present size, so after a resize the next paint lays the motif out afresh.
    PieceCovers::paint(painter, rect(), PieceCovers::baseColour(colour_), 0.82, 0.28,
                       PieceCovers::courseMotif(colour_, width(), height()));
}

CuratedArtwork::CuratedArtwork(std::string colour, std::string artwork, int height, QWidget* parent)
    : QWidget(parent), colour_(std::move(colour)), artwork_(std::move(artwork)) {
    setFixedHeight(height);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CuratedArtwork::setPiece(std::string colour, std::string artwork) {
    // Both names must match for the repaint to be skipped, since the colour sets the wash and the
    // artwork sets the motif independently.
    if (colour_ == colour && artwork_ == artwork)
        return;
    colour_ = std::move(colour);
    artwork_ = std::move(artwork);
    update();
}

void CuratedArtwork::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PieceCovers::paint(painter, rect(), PieceCovers::baseColour(colour_), 0.9, 0.3,
                       PieceCovers::curatedMotif(artwork_, width(), height()));
}

} // namespace tonemoor
