/*
 * Builds a picture of an instrument's front as a list of drawing items in a fixed design space,
 * then scales and renders it into whatever size the host gives. The work is split in two: a part
 * that is the same for every drawing is built once and shared, and the keys and the topic ring are
 * built again from the drawing's fields at each call. Items later in a list cover earlier ones, so
 * the order of the push_back calls is the stacking order. The widget holds one drawing, fits it
 * into its rectangle at the design's proportions, optionally turned about its centre, and leaves
 * the rest to the drawing.
 */
#include "app/ui/a50/A50InstrumentDrawing.h"

#include "app/ui/a50/A50PanelGeometry.h"
#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Visual.h"
#include "core/engine/notation/NoteDisplayFormatter.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace tonemoor {

namespace {

using namespace Drawing;
namespace Geometry = A50PanelGeometry;

// From the middle of the top edge to the middle of the bottom edge.
LinearGradient verticalGradient(const QRectF& rect, std::vector<QColor> stops) {
    return LinearGradient{QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()),
                          std::move(stops)};
}

ShapeItem filled(const Shape& shape, Fill fill) {
    return ShapeItem{shape, std::move(fill), std::nullopt};
}

ShapeItem filledAndOutlined(const Shape& shape, Fill fill, const QColor& outline, double width) {
    return ShapeItem{shape, std::move(fill), Stroke::solid(outline, width)};
}

TextItem text(const QString& value, QPointF at, double size, const QColor& colour,
              QFont::Weight weight = QFont::Medium) {
    return TextItem{value, at, size, weight, colour, TextAnchor::centre};
}

// The socket is pushed before the cap so that it shows only as a dark rim around it, and the
// symbol comes last to stay on top. A button without a symbol adds two items instead of three.
void addButton(DisplayList& list, const Geometry::PanelButton& button) {
    list.push_back(filled(RoundedRect{Geometry::socketRect(button.rect), button.socketRadius}, grey(0.09)));
    list.push_back(filledAndOutlined(RoundedRect{button.rect, button.capRadius},
                                     verticalGradient(button.rect, {grey(0.30), grey(0.17)}), grey(0.42),
                                     0.7));
    if (!button.symbol.isEmpty())
        list.push_back(text(button.symbol, button.rect.center(), button.symbolSize, grey(0.85)));
}

// Everything that does not change with the drawing's fields: body to keybed.
DisplayList fixedPart() {
    DisplayList list;
    const QRectF body(8, 8, 984, 385);
    // This gradient runs over the full design height, 0 to 400, rather than over the body's own 8
    // to 393, so the body's edges show shades slightly inside the two end stops.
    list.push_back(filledAndOutlined(
        RoundedRect{body, 55},
        LinearGradient{QPointF(0, 0), QPointF(0, 400), {grey(0.29), grey(0.09), grey(0.16)}}, grey(0.34),
        1.5));
    list.push_back(filledAndOutlined(RoundedRect{QRectF(66, 44, 671, 158), 17}, grey(0.075), grey(0.23), 1));

    list.push_back(text("YAMAHA", QPointF(120, 117), 16, grey(0.77), QFont::Bold));
    list.push_back(text("PSS-A50", QPointF(241, 117), 17, rgb(0.77, 0.27, 0.28)));
    list.push_back(ShapeItem{Line{QPointF(164, 108), QPointF(297, 108)}, std::nullopt,
                             Stroke::solid(rgb(0.55, 0.20, 0.22), 1)});

    for (const auto& item : Geometry::panelItems()) {
        if (const auto* button = std::get_if<Geometry::PanelButton>(&item))
            addButton(list, *button);
        else {
            // Whatever is not a button must be a label here: std::get throws
            // std::bad_variant_access for any other alternative, so a new kind of panel item needs
            // its own branch.
            const auto& label = std::get<Geometry::PanelLabel>(item);
            list.push_back(text(label.text, label.centre, label.size, label.colour));
            if (label.boxed)
                list.push_back(ShapeItem{RoundedRect{Geometry::boxRect(label), 0.8}, std::nullopt,
                                         Stroke::solid(label.colour, 0.45)});
        }
    }

    list.push_back(filled(RoundedRect{Geometry::displayWindow, 3}, QColor(Qt::black)));
    list.push_back(text(QString::fromUtf8("\u2014 \u2014 \u2014"), QPointF(671, 78), 20,
                        rgb(0.32, 0.11, 0.12), QFont::Light));
    const auto& caption = Geometry::displayCaption();
    list.push_back(text(caption.text, caption.centre, caption.size, caption.colour));

    list.push_back(filled(RoundedRect{Geometry::grillePlate, 22}, grey(0.09)));
    const QColor darkHole = grey(0.04);
    const QColor lightHole = grey(0.17);
    for (const auto& hole : Geometry::grilleHoles())
        list.push_back(filled(Ellipse{hole.rect}, hole.dark ? darkHole : lightHole));

    for (const auto& label : Geometry::functionLabels())
        list.push_back(text(label.text, label.centre, label.size, Geometry::plateGrey()));

    // The keybed closes the fixed part because the keys, which start the variable part, are
    // painted straight onto it.
    list.push_back(filled(RoundedRect{QRectF(67, 205, 866, 180), 3}, grey(0.045)));
    return list;
}

// Built on first use and kept for the life of the program. Nothing that can change while the
// program runs may therefore go into fixedPart(), as it would keep its first value.
const DisplayList& fixedList() {
    static const DisplayList list = fixedPart();
    return list;
}

// Depends on white keys coming first: black keys overlap them and must be painted later. Each key
// adds its body, then a strip if it is black, then its name if names are shown and the key has a
// pitch.
void addKeys(DisplayList& list, const A50InstrumentDrawing& drawing) {
    for (const auto& p : A50KeyboardLayout::placementsWhiteKeysFirst()) {
        const bool lit = drawing.isLit(p.physicalIndex);
        const QRectF k = Geometry::keyRect(p);
        std::vector<QColor> stops;
        // Lit is tested before the key's colour, so a held or selected black key gets the same
        // gradient as a white one; only its border stays black.
        if (lit)
            stops = {A50Visual::hexColor(0x9DCCFF), A50Visual::accent()};
        else if (p.isBlack)
            stops = {grey(0.19), grey(0.035)};
        else
            stops = {grey(0.87), grey(0.99), grey(0.93)};
        list.push_back(filledAndOutlined(RoundedRect{k, Geometry::keyCornerRadius(p)},
                                         verticalGradient(k, std::move(stops)),
                                         p.isBlack ? QColor(Qt::black) : grey(0.50), 0.7));
        // A lighter strip near the front edge, 2 in from each side and reaching from 8 to 3 above
        // the bottom.
        if (p.isBlack)
            list.push_back(
                filled(RoundedRect{QRectF(k.left() + 2, k.bottom() - 8, k.width() - 4, 5), 1}, grey(0.22)));
        if (!drawing.showNames)
            continue;
        const auto pitch = drawing.mapping.soundingPitch(p.physicalIndex);
        // The mapping can leave a key without a pitch; such a key is still drawn, just without a
        // name.
        if (!pitch)
            continue;
        const QString name = QString::fromStdString(
            NoteDisplayFormatter::pitchName(*pitch, NoteSpellingPreference::automatic, std::nullopt, false));
        // The name is centred 15 above the key's lower edge, which keeps it above the strip of a
        // black key.
        const QPointF at(k.center().x(), k.bottom() - 15);
        if (p.isBlack)
            list.push_back(text(name, at, 7, Qt::white));
        else
            list.push_back(text(name, at, 10, lit ? QColor(Qt::white) : grey(0.32)));
    }
}

void addRing(DisplayList& list, A50ExplorerTopic topic) {
    const auto ring = Geometry::ring(topic);
    const QColor ringColour = A50Visual::hexColor(0x8BC9FF);
    list.push_back(ShapeItem{Ellipse{ring.outline}, std::nullopt, Stroke::solid(ringColour, 3)});
    list.push_back(filled(Ellipse{ring.disc}, withOpacity(A50Visual::accent(), 0.17)));
    list.push_back(ShapeItem{Line{ring.leader.p1(), ring.leader.p2()}, std::nullopt,
                             Stroke{ringColour, 2, {4, 3}, 0, Qt::FlatCap, Qt::MiterJoin, 10}});
}

DisplayList variablePart(const A50InstrumentDrawing& drawing) {
    DisplayList list;
    // Only a hint that saves reallocations: roughly one item per key, one more per black key,
    // three for the ring, and the names when shown. The list still grows correctly past it.
    list.reserve(drawing.showNames ? 90 : 55);
    addKeys(list, drawing);
    if (drawing.highlight)
        addRing(list, *drawing.highlight);
    return list;
}

} // namespace

bool A50InstrumentDrawing::isLit(int physicalIndex) const {
    // An empty selectedKey compares unequal to every int, so no separate has_value() test is
    // needed.
    return heldIndices.contains(physicalIndex) || selectedKey == physicalIndex;
}

// Copies the shared fixed list and appends the variable part, giving the same order in which
// paint() renders the two.
DisplayList A50InstrumentDrawing::displayList() const {
    DisplayList list = fixedList();
    const DisplayList rest = variablePart(*this);
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

// Renders the two parts one after the other, which spares copying the fixed list at every repaint.
// At 500 × 200 both axes scale by 0.5; save and restore keep that scale from reaching the caller's
// later painting.
void A50InstrumentDrawing::paint(QPainter& painter, const QSizeF& size) const {
    painter.save();
    painter.scale(size.width() / Geometry::designWidth, size.height() / Geometry::designHeight);
    render(painter, fixedList());
    render(painter, variablePart(*this));
    painter.restore();
}

// Tries the full width first and falls back to the full height when that is too tall. For 600 ×
// 200 the width would need a height of 240, so the result is 500 × 200 with 50 left free on either
// side.
QRectF A50InstrumentDrawing::fittedFrame(const QRectF& available) {
    double width = available.width();
    double height = width / Geometry::aspectRatio;
    if (height > available.height()) {
        height = available.height();
        width = height * Geometry::aspectRatio;
    }
    return QRectF(available.center().x() - width / 2, available.center().y() - height / 2, width, height);
}

A50InstrumentDrawingView::A50InstrumentDrawingView(A50InstrumentDrawing drawing, QWidget* parent)
    : QWidget(parent), drawing_(std::move(drawing)) {
    // The flag in the policy goes with hasHeightForWidth() and heightForWidth(), through which a
    // layout can give the widget a height that suits its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    DrawingAccessibility::hide(this);
}

void A50InstrumentDrawingView::setDrawing(A50InstrumentDrawing drawing) {
    if (drawing == drawing_)
        return;
    drawing_ = std::move(drawing);
    update();
}

void A50InstrumentDrawingView::setTurn(double degrees) {
    if (degrees == turn_)
        return;
    turn_ = degrees;
    update();
}

int A50InstrumentDrawingView::heightForWidth(int width) const {
    return static_cast<int>(std::lround(width / A50PanelGeometry::aspectRatio));
}

QSize A50InstrumentDrawingView::sizeHint() const {
    return {500, 200};
}

void A50InstrumentDrawingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRectF frame = A50InstrumentDrawing::fittedFrame(QRectF(rect()));
    if (turn_ != 0) {
        // The turned picture's bounding box must fit where the upright one did.
        const double angle = qDegreesToRadians(turn_);
        const double c = std::abs(std::cos(angle));
        const double s = std::abs(std::sin(angle));
        const double w = frame.width();
        const double h = frame.height();
        // Turned by 90 degrees in a 500 × 200 widget, the picture would need 200 × 500; the
        // smaller of 500/200 and 200/500 is 0.4, so it is drawn 200 × 80 before turning. The floor
        // of 1e-9 avoids dividing by zero for an empty frame, and the cap at 1.0 below keeps a
        // turn from enlarging the picture.
        const double shrink =
            std::min(width() / std::max(w * c + h * s, 1e-9), height() / std::max(w * s + h * c, 1e-9));
        const QSizeF size(w * std::min(shrink, 1.0), h * std::min(shrink, 1.0));
        // Moving the origin to the widget's centre before rotating makes the picture turn about
        // its own middle; the frame is then laid symmetrically around that origin.
        painter.translate(QRectF(rect()).center());
        painter.rotate(turn_);
        frame = QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
    }
    painter.translate(frame.topLeft());
    drawing_.paint(painter, frame.size());
}

} // namespace tonemoor
