#pragma once

// Where the keyboard focus goes when the control that has it hides or is disabled: the one rule
// for every screen. Left to itself the toolkit passes the focus on along the window's chain (to
// the toolbar or the sidebar, where the next Return opens something the learner never chose) or
// drops it. Instead it goes, in this order, to
// - the control declared to take the focused control's place (or the first control of an area
//   so declared), once it is shown;
// - the primary control of the screen the focused control was on, while that screen shows: a
//   primary that is only disabled for a moment (saving) is waited for, and the focus returns to
//   it when it takes presses again;
// - that screen's first control;
// - when that screen has gone, the primary or first control of the screen shown in its place
//   (the innermost screen of the window shown last).
// Never to a control outside the screens (the toolbar, the sidebar), and never to nothing while
// a control can take it. Until the control that takes the focus is there (it shows later in the
// same turn, or it is waited for) the focus waits on the nearest part of the screen that still
// shows, and the learner's next key goes to where the rule puts it. However the focus comes to a
// control (Tab, this rule, assistive technology), the control comes into view in the scroll
// areas around it.
//
// When a window the learner is in closes (a file panel, a sheet, a prompt, a window of its own),
// the window beneath it is made active again, with its focused control: the window system may
// give the focus back to no window at all, and a screen reader then hears nothing.
//
// Screens declare themselves, their primary controls and their successors; a window makes the
// toolkit's move its own by asking `handOver` first in its focusNextPrevChild. A focus that
// leaves without the window asking (a control deleted, focus cleared, a window that does not
// ask) is set right after the fact.

class QWidget;

namespace tonemoor::FocusKeeper {

// `screen` is a screen: a page, a detail or a lesson, whose focus the rule keeps. `primary`, a
// control inside it, is where the focus goes first; none: its first control.
void declareScreen(QWidget& screen, QWidget* primary = nullptr);

// `successor` takes the place of `control` (or of the focused control inside `control`) when it
// hides or is disabled: a control, or an area whose first control takes the focus. Null removes
// the declaration.
void declareSuccessor(QWidget& control, QWidget* successor);

// Asked by a window's focusNextPrevChild before the toolkit moves the focus. When the window's
// focused control has hidden or been disabled, hands the focus over by the rule and returns
// true; returns false for a move the learner asked for (Tab), or when the rule has nothing to
// say (the focused control is on no screen, or its whole screen is out of reach).
bool handOver(QWidget& window);

// Starts following the application's focus; every declaration does it too. Calling it again
// changes nothing.
void install();

} // namespace tonemoor::FocusKeeper
