#pragma once

// Scroll areas as assistive technology reads them, safely. Qt 6.4's own interface for a scroll
// area reads its list of children without checking the index it is asked for; a screen reader
// that counts the children and then asks for the last one while a scroll bar appears or goes
// (a page growing as it is built) made the program crash. Part of the program's accessibility
// (see ProgramAccessibility).

class QAccessibleInterface;
class QObject;

namespace tonemoor::ScrollAreaAccessibility {

// The element of a scroll area read so; none for other objects.
QAccessibleInterface* interfaceFor(QObject& object);

} // namespace tonemoor::ScrollAreaAccessibility
