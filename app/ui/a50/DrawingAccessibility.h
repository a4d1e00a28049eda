#pragma once

// How drawings present themselves to assistive technology: a picture that is passed over, or
// one element read with a single name whose parts are not read on their own.

#include <QString>

class QAccessibleInterface;
class QWidget;

namespace tonemoor::DrawingAccessibility {

// Screen readers pass over the widget and everything in it.
void hide(QWidget* widget);

// The widget is one element with this name; its children are not reachable separately.
void combine(QWidget* widget, const QString& name);

// The widget is presented through an interface of its own, made on first use.
using InterfaceMaker = QAccessibleInterface* (*)(QWidget* widget);
void present(QWidget* widget, InterfaceMaker maker);

} // namespace tonemoor::DrawingAccessibility
