/*
 * Works out what each of 37 physical keys shows from pitch sets, hands, label settings and the
 * panel mapping, and turns that into drawing items, areas to repaint and spoken descriptions.
 * keys() is the one place where fills, letters and labels are decided; displayList() and
 * changedAreas() both start from it, while keyRect() gives the geometry shared by painting, hit
 * testing and accessibility. The cache keeps a rendered image and draws the keys again only when
 * the diagram, pixel size or pixel ratio differs. The view owns a diagram and a cache, and its
 * accessible container creates one virtual element per key on demand, each reading the view's
 * current diagram whenever it is asked.
 */
#include "app/ui/a50/A50KeyboardDiagram.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Visual.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

using namespace Drawing;

// A black key's share of the keyboard's height: at the default height of 132 it is 77.88 long.
constexpr double blackKeyHeightShare = 0.59;
constexpr double cornerRadius = 8;
constexpr double labelSize = 12;
constexpr QFont::Weight labelWeight = QFont::DemiBold;
constexpr QFont::Weight letterWeight = QFont::ExtraBold;

// Black keys are narrower: a smaller letter.
double letterSize(bool black) {
    return black ? 8 : 9;
}

// The widest of a key's texts, in points.
double widestText(const A50KeyboardDiagram::Key& key) {
    double widest = 0;
    if (key.label)
        widest = textWidth(*key.label, labelSize, labelWeight);
    if (key.handLetter)
        widest =
            std::max(widest, textWidth(*key.handLetter, letterSize(key.placement.isBlack), letterWeight));
    return widest;
}

// Where a key's drawing reaches: a text wider than the key spills over its neighbours, and
// the strokes and the blending of edges reach a little past it.
QRectF reach(const QRectF& key, double widestText) {
    // Texts are centred, so they spill equally on both sides: a text 24 wide on a key 10 wide
    // reaches 7 past each edge, and 9 with the margin of 2.
    const double spill = std::max(0.0, widestText / 2 - key.width() / 2);
    return key.adjusted(-spill - 2, -2, spill + 2, 2);
}

// Multiplies the alpha the colour already has, so a colour that is partly transparent becomes more
// so.
QColor scaledOpacity(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

// Returns a reference to a static set so that keys() can bind either this or its own local set
// without a copy.
const std::set<std::int64_t>& noPitches() {
    static const std::set<std::int64_t> none;
    return none;
}

} // namespace

bool A50KeyboardDiagram::defaultIncreasedContrast() {
    return A50Visual::increasedContrast();
}

QColor A50KeyboardDiagram::systemGray() {
    return A50Visual::hexColor(0x8E8E93);
}

QColor A50KeyboardDiagram::systemOrange() {
    return A50Visual::hexColor(0xFF9500);
}

QColor A50KeyboardDiagram::unplayedWhite() {
    return rgb(0.98, 0.97, 0.94);
}

QColor A50KeyboardDiagram::unplayedBlack() {
    return rgb(0.12, 0.15, 0.20);
}

// Every per-key decision is made here, from the key's sounding pitch rather than its position. A
// key without a pitch keeps held, expected, exercise and hand at their defaults, so no pitch set
// can colour it.
std::array<A50KeyboardDiagram::Key, 37> A50KeyboardDiagram::keys() const {
    // The label rule reads the exercise pitches only in its exercise mode.
    std::set<std::int64_t> exerciseForLabels;
    // Copied because the label rule takes a set of 64-bit pitches while the diagram stores ints;
    // the other modes skip the copy.
    if (labelMode == KeyboardLabelMode::exercise)
        exerciseForLabels.insert(exercisePitches.begin(), exercisePitches.end());
    const std::set<std::int64_t>& labelPitches =
        labelMode == KeyboardLabelMode::exercise ? exerciseForLabels : noPitches();

    std::array<Key, 37> result;
    const auto& placements = A50KeyboardLayout::placements();
    for (std::size_t i = 0; i < result.size() && i < placements.size(); ++i) {
        Key& key = result[i];
        key.placement = placements[i];
        key.pitch = mapping.soundingPitch(placements[i].physicalIndex);
        if (key.pitch) {
            const int p = *key.pitch;
            key.held = heldPitches.contains(p);
            key.expected = expectedPitches.contains(p);
            key.exercise = exercisePitches.contains(p);
            if (const auto hand = noteHands.find(p); hand != noteHands.end())
                key.hand = hand->second;
        }
        const bool black = key.placement.isBlack;
        const QColor handColour = NoteRolePalette::color(key.hand, monochromeRoles);
        // The order sets the priority: no pitch, held, expected, exercise, unplayed. A key both
        // held and expected is therefore orange. A white exercise key has its hand colour at 45 %
        // opacity and so differs from an expected one, whereas a black key has the full hand
        // colour in both cases.
        if (!key.pitch)
            key.fill = withOpacity(systemGray(), black ? 0.65 : 0.35);
        else if (key.held)
            key.fill = systemOrange();
        else if (key.expected)
            key.fill = handColour;
        else if (key.exercise)
            key.fill = black ? handColour : scaledOpacity(handColour, 0.45);
        else
            key.fill = black ? unplayedBlack() : unplayedWhite();

        // The letter belongs to the exercise: a pitch with a hand that is not among the exercise
        // pitches gets none, even while it is expected or held.
        if (key.pitch && key.hand && key.exercise)
            key.handLetter = *key.hand == NoteHand::right ? QStringLiteral("R") : QStringLiteral("L");
        if (!key.pitch) {
            // The dash is set before the label mode is consulted, so keys without a pitch are
            // marked even when labels are off.
            key.label = QStringLiteral("\u2014");
        } else if (NoteDisplayFormatter::showsKeyLabel(*key.pitch, labelMode, labelPitches)) {
            std::optional<std::string> authored;
            if (const auto found = authoredSpellings.find(*key.pitch); found != authoredSpellings.end())
                authored = found->second;
            key.label = QString::fromStdString(
                NoteDisplayFormatter::pitchName(*key.pitch, spelling, authored, everyOctave));
        }

        const QColor black_ = Qt::black;
        const QColor white = Qt::white;
        // Text colours follow the fill chosen above. On black keys the label is dark on grey, on
        // orange and on monochrome role fills, and white otherwise; an unplayed black key in
        // monochrome mode keeps a white label because its fill is still dark.
        if (black) {
            key.handLetterColour = key.held || monochromeRoles ? black_ : white;
            const bool darkLabel =
                !key.pitch || key.held || (monochromeRoles && (key.expected || key.exercise));
            key.labelColour = darkLabel ? black_ : white;
        } else {
            // Only an expected white key carries the hand colour at full strength; the paler
            // exercise fill and the orange of a held key keep black text.
            const bool onHandColour = key.expected && !key.held && !monochromeRoles;
            key.handLetterColour = onHandColour ? white : black_;
            key.labelColour = key.handLetterColour;
        }
    }
    return result;
}

// Built afresh from the same fields as keys(), but not from its labels, since speech needs the
// full name even where the picture shows none. Keys are counted from 1 when spoken: index 0 is
// "Physical key 1".
std::string A50KeyboardDiagram::keyDescription(int physicalIndex) const {
    const auto placement = A50KeyboardLayout::placement(physicalIndex);
    if (!placement)
        return {};
    std::string result = "Physical key " + std::to_string(physicalIndex + 1);
    const auto pitch = mapping.soundingPitch(physicalIndex);
    if (!pitch)
        return result + ", outside MIDI 0 to 127 under the shown settings";
    const bool held = heldPitches.contains(*pitch);
    // With labels off, the name, hand and expectation are left out of speech too, so that it tells
    // no more than the label setting allows; whether the key is held is still said.
    if (labelMode == KeyboardLabelMode::off)
        return held ? result + ", held" : result;
    std::optional<std::string> authored;
    if (const auto found = authoredSpellings.find(*pitch); found != authoredSpellings.end())
        authored = found->second;
    // The last argument is true where keys() passes everyOctave, so the spoken name does not
    // depend on that display setting.
    result += ", " + NoteDisplayFormatter::pitchName(*pitch, spelling, authored, true) + ", MIDI " +
              std::to_string(*pitch) + " in the shown layout";
    if (const auto hand = noteHands.find(*pitch); hand != noteHands.end())
        result += hand->second == NoteHand::left ? ", left hand" : ", right hand";
    if (expectedPitches.contains(*pitch))
        result += ", expected now";
    if (held)
        result += ", held";
    return result;
}

QRectF A50KeyboardDiagram::keyRect(const A50KeyPlacement& placement, double width) const {
    // Placements are fractions of the keyboard's width, so all horizontal measures scale with it
    // while the height stays the diagram's own.
    const double keyWidth = placement.width * width;
    if (!placement.isBlack)
        return QRectF(placement.x * width, 0, keyWidth, height);
    const double centre = (placement.x + placement.width / 2) * width;
    return QRectF(centre - keyWidth / 2, 0, keyWidth, blackKeyHeightShare * height);
}

// The clip has to come first because it applies to the items after it. At most three items follow
// for each key: its shape, its hand letter and its label.
DisplayList A50KeyboardDiagram::displayList(double width, const std::optional<QRectF>& within) const {
    DisplayList list;
    list.reserve(4 + 37 * 3);
    list.push_back(ClipItem{RoundedRect{QRectF(0, 0, width, height), cornerRadius}});
    const auto all = keys();
    const Stroke outline = increasedContrast ? Stroke::solid(A50Visual::slate(), 1.5)
                                             : Stroke::solid(withOpacity(Qt::black, 0.25), 1);
    // Two passes over the same keys put all black keys after all white ones, since physical order
    // mixes them and a later white key would cover part of a black one.
    for (const bool blackLayer : {false, true})
        for (const Key& key : all) {
            if (key.placement.isBlack != blackLayer)
                continue;
            const QRectF rect = keyRect(key.placement, width);
            // Tests the reach rather than the bare rectangle: a neighbour whose label spills into
            // the area must be drawn again as well, or a piece of its text would be lost.
            if (within && !reach(rect, widestText(key)).intersects(*within))
                continue;
            const double middle = rect.center().x();
            // Both texts closer to the ends of a black key.
            const double letterSpace = blackLayer ? 2 : 3;
            const double labelSpace = blackLayer ? 6 : 8;
            list.push_back(ShapeItem{RoundedRect{rect, 0}, key.fill,
                                     blackLayer ? std::nullopt : std::optional<Stroke>(outline)});
            if (key.handLetter)
                list.push_back(TextItem{*key.handLetter, QPointF(middle, rect.top() + letterSpace),
                                        letterSize(blackLayer), letterWeight, key.handLetterColour,
                                        TextAnchor::top});
            if (key.label)
                list.push_back(TextItem{*key.label, QPointF(middle, rect.bottom() - labelSpace), labelSize,
                                        labelWeight, key.labelColour, TextAnchor::bottom});
        }
    return list;
}

// Compares the computed keys, not the settings behind them, so a new mapping or label mode costs
// only the keys whose result differs. Both diagrams are taken to be shown at the same width.
std::vector<QRectF> A50KeyboardDiagram::changedAreas(const A50KeyboardDiagram& before, double width) const {
    const QRectF whole(0, 0, width, height);
    // The outline and the keys' strokes follow the height and the contrast; all else is a key's.
    if (before.height != height || before.increasedContrast != increasedContrast)
        return {whole};
    const auto was = before.keys();
    const auto now = keys();
    std::vector<QRectF> areas;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (was[i] == now[i])
            continue;
        // Uses the wider of the old and new texts, so the area also covers what a longer old label
        // leaves behind. The cut to the whole picture matches the clip in displayList().
        const QRectF area =
            reach(keyRect(now[i].placement, width), std::max(widestText(was[i]), widestText(now[i])))
                .intersected(whole);
        if (!area.isEmpty())
            areas.push_back(area);
    }
    return areas;
}

void A50KeyboardDiagram::paint(QPainter& painter, const QRectF& frame,
                               const std::optional<QRectF>& within) const {
    painter.save();
    // The list and the area in within are both measured from the frame's top left, so only the
    // painter moves. The restore also takes back the clip that the list sets.
    painter.translate(frame.topLeft());
    render(painter, displayList(frame.width(), within));
    painter.restore();
}

void A50KeyboardDiagramCache::paint(QPainter& painter, const A50KeyboardDiagram& diagram,
                                    const QRectF& frame) {
    // The image is made in device pixels to stay sharp on dense screens: 660 × 132 at a ratio of
    // 1.5 becomes 990 × 198. Rounding up keeps a fractional last row or column from being cut off.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(frame.width() * ratio)),
                       static_cast<int>(std::ceil(diagram.height * ratio)));
    // An empty diagram_ means that nothing has been rendered yet. The diagram is compared by
    // value, so callers never have to invalidate the cache.
    rendered_ = !diagram_ || *diagram_ != diagram || pixels != pixels_ || ratio != pixelRatio_;
    if (rendered_) {
        if (image_.size() != pixels)
            image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set on the image, the painter below works in logical units and the final
        // drawImage() shows it at its logical size.
        image_.setDevicePixelRatio(ratio);
        // The image is reused while its size stays the same, so the old picture must be cleared,
        // or it would show through translucent fills and at the rounded corners.
        image_.fill(Qt::transparent);
        QPainter imagePainter(&image_);
        diagram.paint(imagePainter, QRectF(0, 0, frame.width(), diagram.height));
        // Painting on the image has to be finished before the image is drawn with the other
        // painter.
        imagePainter.end();
        diagram_ = diagram;
        pixels_ = pixels;
        pixelRatio_ = ratio;
    }
    painter.drawImage(frame.topLeft(), image_);
}

namespace {

// The two classes refer to each other, so the element's methods that use the container are defined
// after it.
class KeyboardContainer;

// One key of the diagram: a virtual element with no object of its own.
class KeyElement final : public QAccessibleInterface {
public:
    KeyElement(KeyboardContainer* container, int index) : container_(container), index_(index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    // A part of the picture, not a label: a screen reader that reads a window's loose labels
    // as it comes to it would read out all 37 keys.
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override { return {}; }

private:
    // Not owned: the container deletes its elements in its destructor, so the pointer holds for as
    // long as an element exists.
    KeyboardContainer* container_;
    int index_;
};

class KeyboardContainer final : public QAccessibleWidget {
public:
    explicit KeyboardContainer(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

    // The elements have no QObject whose end would remove them from Qt's registry. Left there,
    // they would keep pointers to a destroyed container. An id of 0 marks a key that was never
    // asked for.
    ~KeyboardContainer() override {
        for (const auto id : ids_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    const A50KeyboardDiagramView* view() const {
        // The unchecked cast holds because makeContainer, the only creator of this class, is
        // handed over only in the view's constructor.
        return static_cast<const A50KeyboardDiagramView*>(widget());
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return QString::fromUtf8(A50KeyboardDiagram::accessibleName);
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 37; }
    // Creates the element at the first request and registers it, after which Qt keeps it under its
    // id and later requests return the same object. The method is const by Qt's interface, hence
    // the mutable ids and the const_cast.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= 37)
            return nullptr;
        auto& id = ids_[static_cast<std::size_t>(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(
                new KeyElement(const_cast<KeyboardContainer*>(this), index));
        return QAccessible::accessibleInterface(id);
    }
    // Looks only at elements already created; one that was never registered cannot have been
    // handed to a caller.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < 37; ++i)
            if (ids_[static_cast<std::size_t>(i)] &&
                QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(i)]) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Qt asks in screen coordinates, while keyRect() works from the view's top left.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        // Black keys lie over the white ones.
        for (const bool black : {true, false})
            for (const auto& placement : A50KeyboardLayout::placements())
                if (placement.isBlack == black &&
                    view()->diagram().keyRect(placement, widget()->width()).contains(local))
                    return child(placement.physicalIndex);
        return nullptr;
    }

private:
    mutable std::array<QAccessible::Id, 37> ids_{};
};

bool KeyElement::isValid() const {
    return container_ && container_->isValid();
}

QWindow* KeyElement::window() const {
    return container_->window();
}

QAccessibleInterface* KeyElement::parent() const {
    return container_;
}

QString KeyElement::text(QAccessible::Text kind) const {
    if (kind != QAccessible::Name)
        return {};
    return QString::fromStdString(container_->view()->diagram().keyDescription(index_));
}

// Computed at each request from the view's present width and position, so it follows resizing and
// moving without any notification.
QRect KeyElement::rect() const {
    const auto* view = container_->view();
    const auto placement = A50KeyboardLayout::placement(index_);
    if (!placement)
        return {};
    const QRectF local = view->diagram().keyRect(*placement, view->width());
    return QRect(view->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

QAccessibleInterface* makeContainer(QWidget* widget) {
    return new KeyboardContainer(widget);
}

} // namespace

A50KeyboardDiagramView::A50KeyboardDiagramView(A50KeyboardDiagram diagram, QWidget* parent)
    : QWidget(parent), diagram_(std::move(diagram)) {
    setObjectName("a50-keyboard-diagram");
    setAccessibleName(QString::fromUtf8(A50KeyboardDiagram::accessibleName));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The widget's height is whole pixels, so a diagram height of 132.5 gives 133 and the lowest
    // row still fits.
    setFixedHeight(static_cast<int>(std::ceil(diagram_.height)));
    DrawingAccessibility::present(this, makeContainer);
}

void A50KeyboardDiagramView::setDiagram(A50KeyboardDiagram diagram) {
    if (diagram == diagram_)
        return;
    // Must be read before the move below, which replaces the old height.
    const bool heightChanged = diagram.height != diagram_.height;
    diagram_ = std::move(diagram);
    if (heightChanged)
        setFixedHeight(static_cast<int>(std::ceil(diagram_.height)));
    update();
    // The event is built only while assistive technology is listening. It is sent for the view as
    // a whole, not for single keys.
    if (QAccessible::isActive()) {
        // Key descriptions follow the state; tell readers the names may have changed.
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void A50KeyboardDiagramView::setDrawn(bool drawn) {
    drawn_ = drawn;
    setAttribute(Qt::WA_TransparentForMouseEvents, !drawn);
    update();
}

QSize A50KeyboardDiagramView::sizeHint() const {
    return {660, static_cast<int>(std::ceil(diagram_.height))};
}

QSize A50KeyboardDiagramView::minimumSizeHint() const {
    return {220, static_cast<int>(std::ceil(diagram_.height))};
}

void A50KeyboardDiagramView::paintEvent(QPaintEvent*) {
    if (!drawn_)
        return;
    QPainter painter(this);
    // Passes the whole rectangle whatever part needs repainting, since the cache keeps one image
    // of the complete keyboard.
    cache_.paint(painter, diagram_, QRectF(rect()));
}

} // namespace tonemoor
