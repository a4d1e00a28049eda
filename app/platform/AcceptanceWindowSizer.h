#pragma once

#include "app/platform/AppRuntimeProfile.h"

#include <QRect>

#include <optional>

class QWidget;

namespace tonemoor::AcceptanceWindowSizer {

// Where a window of the requested size goes: centred in the screen's visible area, and
// pinned to its left or top edge when it is wider or taller than that area. Without a
// screen, the window keeps its position and only changes size.
QRect placement(const QRect& current, const WindowSize& requested, const std::optional<QRect>& visibleArea);

// Gives the window the requested size once it is first shown: on a later turn of the event
// loop, so the window has first laid out at the size it would otherwise have.
void attach(QWidget& window, const WindowSize& requested);

} // namespace tonemoor::AcceptanceWindowSizer
