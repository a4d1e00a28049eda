#pragma once

// The order in which Tab goes through a window: the order in which a reader meets its controls
// on the screen. Left to itself the toolkit goes in the order the widgets were made, which
// drifts from the screen wherever a screen adds a control after building its page (a row
// rebuilt from its model, an action a shell puts in the page's header) or places its parts
// itself (a stage beside the instructions).
//
// A window is read part by part, each part whole before the next: a layout's parts in the
// layout's own order (a column from the top, a row from its leading edge, a grid row by row),
// parts placed by hand, or by a layout of another kind, by where they stand (one above another
// from the top, side by side from the left). A part that takes the focus comes before what it
// holds. A page that scrolls is no stop while it holds controls: they take the focus, and the
// page scrolls with them.

#include <cstddef>
#include <vector>

class QRect;
class QWidget;

namespace tonemoor::ReadingOrder {

// The controls inside `area` that Tab can reach, shown or not, in reading order.
std::vector<QWidget*> controls(QWidget& area);

// The controls inside `area` keep the order the area gave them with QWidget::setTabOrder: for
// parts read in an order of their own (the keys of a keyboard drawing by pitch, where the black
// keys stand between the white).
void keepOwnOrder(QWidget& area);

// The positions of `places` in the order a reader meets parts standing there: one above another
// from the top, side by side from the left. For an area that keeps its own order and holds
// parts it places itself.
std::vector<std::size_t> byPlace(const std::vector<QRect>& places);

// The page that scrolls stays a stop of its own, though it holds controls: a text read and
// scrolled as a whole (a lesson's instructions), its controls past the part shown.
void keepPageStop(QWidget& page);

// Sets the focus chain of `window` to its controls' reading order.
void apply(QWidget& window);

// From now on each window's chain is set to reading order as it opens and before each Tab or
// Backtab moves the focus, so controls added or moved since are where the screen shows them.
// Calling it again changes nothing.
void install();

} // namespace tonemoor::ReadingOrder
