#pragma once

// Pickers whose items a screen reader can choose. Qt 6.4 offers each item of a picker's list
// to assistive technology with an action that only marks the item in the list: the picker kept
// its value and the screen never heard of the choice, so a learner who chose through the
// accessibility bus (a screen reader's object actions, switch or voice control) could not
// choose at all. With the program's accessibility (see ProgramAccessibility) such an action is
// the learner's choice, reported as a click on the item would be. And a picker is named by its
// title (its accessible name, else the label made its buddy), where Qt names pickers by their
// value here; the choice it shows is its text and its list's selected item, and a new choice
// is told as a change of its text. Reading a picker changes nothing: a choice is told when Qt
// reports it, also one made while the picker's signals were blocked (a screen showing a stored
// value).

class QAccessibleInterface;
class QComboBox;
class QObject;

namespace tonemoor::PickerAccessibility {

// The element of a picker read so; none for other objects (a picker's list keeps Qt's).
QAccessibleInterface* interfaceFor(QObject& object);

// The picker shows another choice, as Qt has just reported: its list's selected item follows,
// and a change of its text is told.
void tellChoice(QComboBox& box);

} // namespace tonemoor::PickerAccessibility
