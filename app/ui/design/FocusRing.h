#pragma once

// How a control with the keyboard focus shows it: one ring, the same on every control, whether
// the kit draws the control itself or the style does. The ring is the accent along the
// control's edge with a white line inside it, so it shows on the pale pages and cards and on
// the accent fill of a primary button alike.

#include <QRectF>

class QPainter;
class QWidget;

namespace tonemoor::FocusRing {

// The ring's width, both lines together; a control keeps its content this far inside its edge.
inline constexpr qreal width = 3;

// Draws the ring just inside `shape`, a rounded rectangle of corner `radius`.
void paint(QPainter& painter, const QRectF& shape, qreal radius);

// Draws the ring inside the widget's rectangle when it has the focus.
void paintIfFocused(QPainter& painter, const QWidget& widget, qreal radius);

// Keeps a ring over `widget` while it has the focus, above its children: for a control whose
// face is made of other widgets (a scroll area's page), which would cover a ring it drew itself.
void overlay(QWidget& widget, qreal radius);

} // namespace tonemoor::FocusRing
