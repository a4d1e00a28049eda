/*
 * Turns the design-unit layout of the A50 picture into clickable rectangles in points, finds which
 * one a point falls in, and builds the caption and key texts. The area functions multiply design
 * coordinates by the scale they are given, so a point passed to the hit test must be in the
 * picture's own points at that same scale. The two state functions at the end leave their object
 * untouched and return a changed copy, which lets a caller compare old and new before acting.
 */
#include "app/explorer/A50InstrumentViewModel.h"

#include "app/explorer/ExplorerTexts.h"
#include "app/ui/a50/A50PanelGeometry.h"
#include "core/engine/notation/NoteDisplayFormatter.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

// The variant holds one alternative at a time, so for a given target either this or topic() has a
// value, not both. Key index 0 is a real key; test the optional, not the number.
std::optional<int> A50PictureTarget::key() const {
    if (const int* index = std::get_if<int>(&what))
        return *index;
    return std::nullopt;
}

std::optional<A50ExplorerTopic> A50PictureTarget::topic() const {
    if (const auto* topic = std::get_if<A50ExplorerTopic>(&what))
        return *topic;
    return std::nullopt;
}

namespace A50InstrumentAreas {

// The limit is inclusive: 620 gives six columns, 619.9 gives three.
int chipColumns(double availableWidth) {
    return availableWidth >= sixColumnWidth ? 6 : 3;
}

QRectF labelFrame(A50ExplorerTopic topic, double scale) {
    const A50DesignPoint anchor = A50ExplorerTopics::labelAnchor(topic);
    // The minimum takes over on small pictures. At scale 0.5 the frame would be 19 by 16, so it
    // becomes 28 by 28, still centred on the anchor.
    const double width = std::max(38 * scale, minimumLabelSide);
    const double height = std::max(32 * scale, minimumLabelSide);
    return {scale * anchor.x - width / 2, scale * anchor.y - height / 2, width, height};
}

QRectF labelCircle(A50ExplorerTopic topic, double scale) {
    const QRectF frame = labelFrame(topic, scale);
    const double side = std::min(frame.width(), frame.height());
    QRectF circle(0, 0, side, side);
    circle.moveCenter(frame.center());
    return circle;
}

QRectF regionArea(const A50PanelGeometry::TopicRegion& region, double scale) {
    // A point of slack beyond the printed extent, so its very edge is inside whatever the rounding.
    constexpr double slack = 1;
    // At scale 0.5 a 40 by 10 region is 20 by 5 points. With slack that is 22 by 7, and both sides
    // then grow to 28 about the same centre.
    const QRectF own(region.rect.topLeft() * scale, region.rect.size() * scale);
    const double width = std::max(own.width() + 2 * slack, minimumLabelSide);
    const double height = std::max(own.height() + 2 * slack, minimumLabelSide);
    return {own.center().x() - width / 2, own.center().y() - height / 2, width, height};
}

QRectF keyArea(const A50KeyPlacement& placement, double scale) {
    using namespace A50PanelGeometry;
    // The placement's x and width are fractions of the keyboard's width, with x at the key's left
    // edge; half the width is added to reach the centre.
    const double width = scale * keyboardWidth * placement.width;
    const double height = scale * (placement.isBlack ? 103 : 171);
    const double centreX = scale * (keyboardWidth * (placement.x + placement.width / 2) + keyboardLeft);
    // Centres and heights belong together: 261.5 with 103 spans 210 to 313, and 295.5 with 171
    // spans 210 to 381, so black and white keys share a top edge. Change one number and its
    // partner must follow.
    const double centreY = scale * (placement.isBlack ? 261.5 : 295.5);
    return {centreX - width / 2, centreY - height / 2, width, height};
}

namespace {

// Half-open on the right and bottom, so two neighbouring keys never both claim their edge.
bool areaContains(const QRectF& area, QPointF point) {
    return point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() &&
           point.y() < area.bottom();
}

} // namespace

namespace {

// Zero inside the rectangle or on its edge, otherwise the straight-line gap. For a rectangle from
// 0 to 10 each way, the point (13, 14) gives gaps 3 and 4, so 5.
double distance(const QRectF& rect, QPointF point) {
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

std::optional<A50PictureTarget> hitTest(QPointF point, double scale) {
    const auto& keys = A50KeyboardLayout::placementsWhiteKeysFirst();
    // Walked backwards, the white-first list offers the black keys first, so a point where both
    // overlap goes to the black key.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        if (areaContains(keyArea(*key, scale), point))
            return A50PictureTarget{key->physicalIndex};
    std::optional<A50ExplorerTopic> nearest;
    double nearestDistance = 0;
    for (const auto& region : A50PanelGeometry::topicRegions()) {
        if (!regionArea(region, scale).contains(point))
            continue;
        // Enlarged areas can overlap, so the distance is measured to the unenlarged extent;
        // otherwise each candidate would score zero.
        const QRectF own(region.rect.topLeft() * scale, region.rect.size() * scale);
        const double d = distance(own, point);
        if (!nearest || d <= nearestDistance) {
            nearest = region.topic;
            nearestDistance = d;
        }
    }
    if (nearest)
        return A50PictureTarget{*nearest};
    return std::nullopt;
}

std::string keyName(int physicalIndex, const A50PanelMapping& mapping) {
    // No pitch means the mapping gives this key no sound in range; the fixed text then stands in
    // for the name, also inside the caption.
    const std::optional<int> pitch = mapping.soundingPitch(physicalIndex);
    if (!pitch)
        return ExplorerTexts::outsideRange;
    return NoteDisplayFormatter::pitchName(*pitch, NoteSpellingPreference::automatic, std::nullopt, true);
}

std::string caption(std::optional<int> focusedKey, const A50PanelMapping& mapping) {
    if (!focusedKey)
        return ExplorerTexts::captionPrompt;
    return keyName(*focusedKey, mapping) + ExplorerTexts::captionSuffix;
}

std::string labelAccessibleName(A50ExplorerTopic topic) {
    return std::string(ExplorerTexts::explorePrefix) + std::string(A50ExplorerTopics::title(topic));
}

} // namespace A50InstrumentAreas

A50InstrumentViewState A50InstrumentViewState::hovering(std::optional<A50ExplorerTopic> topic) const {
    A50InstrumentViewState next = *this;
    next.hovered = topic;
    return next;
}

A50InstrumentViewState A50InstrumentViewState::choosingKey(int physicalIndex) const {
    A50InstrumentViewState next = *this;
    // An empty optional never equals an index, so a first choice always sets the key. With 5
    // focused, choosing 5 clears it and choosing 7 moves to 7.
    next.focusedKey = focusedKey == physicalIndex ? std::nullopt : std::optional<int>(physicalIndex);
    return next;
}

} // namespace tonemoor
