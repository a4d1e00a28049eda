#pragma once

// Whether the learner moves through the window with the keyboard. A focus ring belongs only
// there: focus that Qt hands on by itself, as when a click hides the focused control, would
// otherwise draw a ring that looks like a second selection.

namespace tonemoor::KeyboardNavigation {

// True after Tab or Backtab, until the next mouse press anywhere in the application. Starts
// following the application's input at its first call.
bool active();

} // namespace tonemoor::KeyboardNavigation
