#pragma once

// How a sheet takes its size from the window it belongs to: never larger than that window, so
// that every part of it stays on screen, and, for a practice sheet, as large as the window
// allows, so that the falling notes get the room. A sheet either leaves the page a clear band
// above and below it or runs the window's full height: a sliver of the page along its edges
// looks like a sheet that does not fit. The size follows the window as it changes.

#include <QSize>

class QDialog;

namespace tonemoor::SheetFit {

enum class Growth {
    preferred,     // its preferred size, made smaller where the window is smaller
    withTheWindow, // the window's height, and its width less a margin; its preferred size is its least
};

// Room kept free beside a sheet, on its left and on its right.
inline constexpr int margin = 16;
// The least band of the page a sheet leaves above and below it; one that would leave less runs
// the window's full height.
inline constexpr int pageBand = 48;

// The size for a sheet whose preferred size is `preferred`, over a window of `window`.
QSize fittedSize(QSize preferred, QSize window, Growth growth);
// Its least size there: the preferred size, or the room the window has when that is less.
QSize leastSize(QSize preferred, QSize window);

// Sizes `sheet` now, and again each time it is shown or its parent's window changes size,
// centred over that window. `preferred` is also the least size while the window has room for it,
// and the size a sheet that has no window opens at.
void apply(QDialog* sheet, QSize preferred, Growth growth);

} // namespace tonemoor::SheetFit
