#pragma once

// How the program reads to assistive technology: names and values told only when they change,
// scroll areas, pickers and sliders read as the screen shows them, open popovers as dialogs, and
// what a sheet covers out of reach. The one set-up of all of it, installed once, before any
// window, by the program and by every test alike; calling it again changes nothing.

namespace tonemoor::ProgramAccessibility {

void install();

} // namespace tonemoor::ProgramAccessibility
