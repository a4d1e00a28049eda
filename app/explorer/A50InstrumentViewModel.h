#pragma once

// What the interactive A50 picture needs without a window: where its label and key areas lie
// over the drawing, which one a point falls in, the texts of its caption and of each key, and
// the two pieces of state that pointing and choosing change.

#include "app/ui/a50/A50ExplorerTopic.h"
#include "app/ui/a50/A50PanelGeometry.h"
#include "core/engine/a50/A50KeyboardLayout.h"
#include "core/engine/a50/A50PanelMapping.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <variant>

namespace tonemoor {

// A key (its physical index) or a topic's printed label.
struct A50PictureTarget {
    std::variant<int, A50ExplorerTopic> what;

    std::optional<int> key() const;
    std::optional<A50ExplorerTopic> topic() const;
    bool operator==(const A50PictureTarget&) const = default;
};

namespace A50InstrumentAreas {

// Chip rows show six columns from this width on, else two rows of three.
inline constexpr double sixColumnWidth = 620;
inline constexpr double minimumLabelSide = 28;

int chipColumns(double availableWidth);

// In the picture's own points, at scale s = picture width / 1000.
QRectF labelFrame(A50ExplorerTopic topic, double scale);
// The circle inscribed in the label's frame, around the topic's anchor: where the keyboard's
// focus on the topic is shown.
QRectF labelCircle(A50ExplorerTopic topic, double scale);
// Where a printed text, button, the display or the grille takes the pointer: its own extent
// and a point around it, grown about its centre to at least 28 points each way so a small
// picture stays easy to hit.
QRectF regionArea(const A50PanelGeometry::TopicRegion& region, double scale);
// The drawn key with its side gaps.
QRectF keyArea(const A50KeyPlacement& placement, double scale);

// What lies on top at the point: black keys over white keys over the panel. On the panel, of
// the areas the point falls in, the one whose printed extent lies nearest wins (a later one on
// a tie).
std::optional<A50PictureTarget> hitTest(QPointF point, double scale);

// The key's sounding name with its octave ("C♯3"), or "Outside the selected range".
std::string keyName(int physicalIndex, const A50PanelMapping& mapping);
std::string caption(std::optional<int> focusedKey, const A50PanelMapping& mapping);
// What a screen reader says for a label area.
std::string labelAccessibleName(A50ExplorerTopic topic);

} // namespace A50InstrumentAreas

// The picture's view state: the topic under the pointer (or the keyboard focus) and the key
// chosen last.
struct A50InstrumentViewState {
    std::optional<A50ExplorerTopic> hovered;
    std::optional<int> focusedKey;

    // Pointer entering (a topic) or leaving (none) a chip or label area.
    A50InstrumentViewState hovering(std::optional<A50ExplorerTopic> topic) const;
    // Choosing a key toggles it; another key moves the focus.
    A50InstrumentViewState choosingKey(int physicalIndex) const;

    bool operator==(const A50InstrumentViewState&) const = default;
};

} // namespace tonemoor
