#pragma once

// Controls out of the learner's reach, as assistive technology meets them. A window that a sheet
// or prompt blocks holds back only the pointer and the keys, and Qt 6.4's accessibility
// interfaces act on a disabled control all the same: a picker opens its list, a text field
// takes text, a spin box or slider a value. Set up with the program's accessibility (see
// ProgramAccessibility): a control that is disabled, or in a window something modal is presented
// over, refuses the actions and the text and value changes of the accessibility bus.

class QAccessibleInterface;
class QObject;
class QWidget;

namespace tonemoor::CoveredControls {

// From now on, follows which windows a modal window blocks.
void watchBlocking();

// Whether `object` is a control that takes a press, a choice, text or a value, whose element
// is guarded.
bool guards(const QObject& object);

// `element`, the control's element as made without the guard (registered with Qt's cache),
// presented with the guard.
QAccessibleInterface* guard(QWidget& control, QAccessibleInterface& element);

// Disabled, or in a window that a modal window blocks.
bool outOfReach(const QWidget& widget);

} // namespace tonemoor::CoveredControls
