#pragma once

// How a sheet takes its size from the window it belongs to: never larger than that window, so
// that every part of it stays on screen, and, for a practice sheet, as large as the window
// allows, so that the falling notes get the room. The size follows the window as it changes.

#include <QSize>

class QDialog;

namespace tonemoor::SheetFit {

enum class Growth {
    preferred,     // its preferred size, made smaller where the window is smaller
    withTheWindow, // the window's size less a margin; its preferred size is its least
};

// Room kept free around a sheet on each side of its window.
inline constexpr int margin = 16;

// The size for a sheet whose preferred size is `preferred`, over a window of `window`.
QSize fittedSize(QSize preferred, QSize window, Growth growth);
// Its least size there: the preferred size, or the room the window leaves when that is less.
QSize leastSize(QSize preferred, QSize window);

// Sizes `sheet` now, and again each time it is shown or its parent's window changes size,
// centred over that window. `preferred` is also the least size while the window has room for it,
// and the size a sheet that has no window opens at.
void apply(QDialog* sheet, QSize preferred, Growth growth);

} // namespace tonemoor::SheetFit
