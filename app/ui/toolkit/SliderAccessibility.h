#pragma once

// Sliders read as the screen shows them. Qt offers a slider's raw position to assistive
// technology, so a volume shown as "100%" read 20 (its steps of five percent) and a lookahead
// of "3.0 s" read 6 (half seconds). A slider presented here reads the number the screen shows,
// between the shown ends, in its shown steps, and takes a value set over the bus in the same
// numbers. Part of the program's accessibility (see ProgramAccessibility), which also keeps such
// a slider out of reach behind a sheet as it does the others.

#include <functional>

class QAbstractSlider;
class QAccessibleInterface;
class QObject;

namespace tonemoor::SliderAccessibility {

struct Reading {
    // The number shown for a position, and the position that shows a number.
    std::function<double(int position)> shown;
    std::function<int(double shown)> position;
    // How far apart, in shown numbers, neighbouring values are.
    double step = 1;
};

// The element of a presented slider; none for other objects.
QAccessibleInterface* interfaceFor(QObject& object);

void present(QAbstractSlider& slider, Reading reading);
// Positions that read `scale` apart from `offset` (a volume's steps 0...20 as 0...100).
void presentScaled(QAbstractSlider& slider, double scale, double offset = 0);

} // namespace tonemoor::SliderAccessibility
