#pragma once

// Whether the learner moves through the window with the keyboard. A focus ring belongs only
// there: focus that Qt hands on by itself, as when a click hides the focused control, would
// otherwise draw a ring that looks like a second selection.

class QWidget;

namespace tonemoor::KeyboardNavigation {

// True after Tab or Backtab, until the next mouse press anywhere in the application. Starts
// following the application's input at its first call.
bool active();

// From now on Return and keypad Enter work the focused button throughout the application, as
// Space does: the desktop's rule, which Qt keeps only for push buttons in dialogs. A control
// that takes the key before the button sees it (the lesson's frame) keeps it. Calling it again
// changes nothing.
void followReturnOnButtons();

// The first control inside `area` that Tab reaches (visible and enabled): where the focus goes
// when `area` opens in place of what the learner was using. Null when it has none.
QWidget* firstControl(QWidget& area);

// Whether the keyboard focus is on `area` or inside it.
bool holdsFocus(const QWidget& area);

} // namespace tonemoor::KeyboardNavigation
