#pragma once

// How the program reads to assistive technology: names and values told only when they change,
// scroll areas, pickers and sliders read as the screen shows them, and what a sheet covers out
// of reach. Installed once, before any window; the program and its tests over the bus alike.

namespace tonemoor::ProgramAccessibility {

void install();

} // namespace tonemoor::ProgramAccessibility
