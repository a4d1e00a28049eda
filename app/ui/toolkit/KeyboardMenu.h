#pragma once

// A menu that a button opens, as assistive technology meets it: named (Qt presents a popup menu
// without a name, so a screen reader said only "menu"), and opened from the keyboard with its
// first item current, as the arrow keys would make it, so that the reader is taken to that item
// rather than left on an empty menu. Opened with the pointer, nothing is current until the
// pointer goes over an item.

class QMenu;
class QString;

namespace tonemoor::KeyboardMenu {

void prepare(QMenu& menu, const QString& name);

} // namespace tonemoor::KeyboardMenu
