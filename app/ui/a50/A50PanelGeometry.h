#pragma once

// Where everything on the A50 panel drawing lies, in its 1000 × 400 design space (origin at
// the top left, y down). Pure data: the drawing paints it, the interactive picture hit-tests it.

#include "app/ui/a50/A50ExplorerTopic.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <QColor>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace tonemoor::A50PanelGeometry {

inline constexpr double designWidth = 1000;
inline constexpr double designHeight = 400;
inline constexpr double aspectRatio = designWidth / designHeight;

// The keyboard spans x 72 to 928; keys start at y 210.
inline constexpr double keyboardLeft = 72;
inline constexpr double keyboardWidth = 856;
inline constexpr double keysTop = 210;

// A printed button: a dark socket 2 units beyond the cap, a gradient cap, an optional symbol.
struct PanelButton {
    QRectF rect;
    double capRadius = 0;
    double socketRadius = 0;
    QString symbol;
    double symbolSize = 0;
    std::optional<A50ExplorerTopic> topic; // the topic the button belongs to
    bool operator==(const PanelButton&) const = default;
};

// A printed text centred on its point.
struct PanelLabel {
    QPointF centre;
    QString text;
    double size = 0;
    QColor colour;
    std::optional<A50ExplorerTopic> topic; // the topic the printed text belongs to
    bool boxed = false;                    // framed, as the panel frames what SHIFT reaches
    bool operator==(const PanelLabel&) const = default;
};

using PanelItem = std::variant<PanelButton, PanelLabel>;

QColor plateGrey();
QColor groupRed();

// The control plate's buttons and labels in paint order, the voice grid's ten names and
// buttons in place (row by row, each name before its button).
const std::vector<PanelItem>& panelItems();

QRectF socketRect(const QRectF& buttonRect);
// The frame drawn around a boxed label.
QRectF boxRect(const PanelLabel& label);

// The black display window and the caption printed under it.
inline constexpr QRectF displayWindow(635, 53, 73, 50);
const PanelLabel& displayCaption();
// The speaker grille's dark plate.
inline constexpr QRectF grillePlate(752, 45, 174, 145);

// A key's rectangle K: 103 high for a black key, 171 for a white one, 0.8 in from each side.
QRectF keyRect(const A50KeyPlacement& placement);
double keyCornerRadius(const A50KeyPlacement& placement);

// The ring around a topic's label: its outline circle, the translucent disc over it, and the
// dashed leader from the top of the body down to the ring.
struct Ring {
    QRectF outline;
    QRectF disc;
    QLineF leader;
    bool operator==(const Ring&) const = default;
};
Ring ring(A50ExplorerTopic topic);

// The speaker grille's 16 rows of 20 holes, top row first, each row left to right.
struct GrilleHole {
    QRectF rect;
    bool dark = false; // even rows are darker
    bool operator==(const GrilleHole&) const = default;
};
const std::vector<GrilleHole>& grilleHoles();

// The legends printed in the strip above the keys, in two rows: a function of one key in two
// lines over it; a group's name in the upper row over all its keys, with the −, + or ON/OFF of
// each of its white keys under it. A group's black key recalls the default and carries no
// legend. Each text is centred between the middles of the first and last keys it stands over.
// The − and + signs are printed larger than the words, so they read as clearly.
inline constexpr double functionLabelSize = 5;
inline constexpr double functionSignSize = 6.5;
struct FunctionLabel {
    int firstKey = 0;
    int lastKey = 0;
    QString text;
    QPointF centre;
    double size = functionLabelSize;
    bool operator==(const FunctionLabel&) const = default;
};
const std::vector<FunctionLabel>& functionLabels();

// What a reader finds printed over a key: every legend that stands over it, upper row first,
// joined by spaces ("TRANSPOSE +", "AUTO POWER OFF"); empty where nothing is.
QString legendOver(int keyIndex);

// Something on the panel that belongs to a topic (a printed text, a button, the display, the
// speaker grille, the centre of the topic's ring) and the rectangle it covers: a text's line
// box, a button's socket, an empty rectangle at a ring's centre.
struct TopicRegion {
    A50ExplorerTopic topic = A50ExplorerTopic::power;
    QRectF rect;
    QString text; // the printed text; empty for a button, the display or the grille
    bool operator==(const TopicRegion&) const = default;
};
// In paint order.
const std::vector<TopicRegion>& topicRegions();

} // namespace tonemoor::A50PanelGeometry
