#pragma once

// A menu that a button opens, as assistive technology meets it: named (Qt presents a popup menu
// without a name, so a screen reader said only "menu"), and opened from the keyboard with its
// first item current, as the arrow keys would make it, so that the reader is taken to that item
// rather than left on an empty menu. Opened with the pointer, nothing is current until the
// pointer goes over an item.

class QAccessibleInterface;
class QMenu;
class QObject;
class QString;
class QToolButton;

namespace tonemoor::KeyboardMenu {

void prepare(QMenu& menu, const QString& name);

// The button opens a menu that chooses one of its values (a pack's version): it reads as a
// picker, named as the button is, with the value it shows, and opens its menu as its action. Qt
// presents it as a push button, and a screen reader said nothing of a choice to make.
void readAsChoice(QToolButton& button);

// The element of a button read as a choice; none for other objects. Part of the program's
// accessibility (see ProgramAccessibility).
QAccessibleInterface* interfaceFor(QObject& object);

} // namespace tonemoor::KeyboardMenu
