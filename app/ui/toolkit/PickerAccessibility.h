#pragma once

// Pickers whose items a screen reader can choose. Qt 6.4 offers each item of a picker's list
// to assistive technology with an action that only marks the item in the list: the picker kept
// its value and the screen never heard of the choice, so a learner who chose through the
// accessibility bus (a screen reader's object actions, switch or voice control) could not
// choose at all. Installed once, before any window: from then on such an action is the
// learner's choice, reported as a click on the item would be. And a picker is named by its
// title (its accessible name, else the label made its buddy), where Qt names pickers by their
// value here; the choice it shows is its text and its list's selected item, and a new choice
// is told as a change of its text.

namespace tonemoor::PickerAccessibility {

void install();

} // namespace tonemoor::PickerAccessibility
