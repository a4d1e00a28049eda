#pragma once

// How the program reads to assistive technology: names and values told only when they change,
// scroll areas, pickers and sliders read as the screen shows them, open popovers as dialogs, what
// a sheet covers out of reach, and a screen reader's own commands kept from the program. The one
// set-up of all of it, installed once, before any window, by the program and by every test
// alike; calling it again changes nothing.

namespace tonemoor::ProgramAccessibility {

void install();

} // namespace tonemoor::ProgramAccessibility
