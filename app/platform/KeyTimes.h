#pragma once

// The clock input is timed by. A local window system stamps its events with the machine's
// monotonic clock, so an input's time can be set against what the program did and painted.

#include <cstdint>

namespace tonemoor {

class Clock;

namespace KeyTimes {

// The clock input is timed by: the machine's monotonic clock, unless a test gives one of its own
// (nullptr gives the machine's back). The clock given must outlive its use.
void useClock(Clock* clock);
Clock& clock();
// The clock's time as the window system gives its event times: milliseconds, cut to 32 bits.
std::uint32_t milliseconds();

} // namespace KeyTimes
} // namespace tonemoor
