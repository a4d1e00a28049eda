#pragma once

// A button that stands for one of a set of places (a sidebar's pages), the current one marked.
// Assistive technology meets each as a push button, the current one selected: the same kind of
// control throughout, and a press on the current one, which leaves the place as it is, changes
// nothing it reads. (A checkable button read as a check box, beside push buttons, and a second
// press cleared its check while the page stayed.) Read so with the program's accessibility (see
// ProgramAccessibility).

class QAbstractButton;
class QAccessibleInterface;
class QObject;

namespace tonemoor::CurrentItem {

// Marks `button` as the current place, or not; a change is told.
void setCurrent(QAbstractButton& button, bool current);
bool isCurrent(const QAbstractButton& button);

// The element of a button of such a set; none for other objects.
QAccessibleInterface* interfaceFor(QObject& object);

} // namespace tonemoor::CurrentItem
