#pragma once

// The window system's time of each key stroke, given back to the copies of keys that a screen
// reader's bridge hands on. While a reader listens, the toolkit's bridge holds each key back,
// asks the reader whether it takes it, and then posts a copy of it to the window without the
// time the window system stamped on it; the times that tell a quick second stroke from a
// deliberate one would be lost. On other platforms than X nothing is noted and nothing changes.

#include <cstdint>

class QEvent;
class QObject;

namespace tonemoor {

class Clock;

namespace KeyTimes {

// The clock input is timed by: the machine's monotonic clock, which a local window system stamps
// its events with, unless a test gives one of its own (nullptr gives the machine's back). The
// clock given must outlive its use.
void useClock(Clock* clock);
Clock& clock();
// The clock's time as the window system gives its event times: milliseconds, cut to 32 bits.
std::uint32_t milliseconds();

// Notes the window system's keys from now on, for as long as the application lives; calling it
// again changes nothing.
void install();

// Gives `event`, a key the bridge has handed on to `receiver`, a window, without its time, the
// time of the window system's key it copies. The bridge asks about the keys it holds and takes
// up each answer as it comes, handing on the oldest key it holds, or none when the reader took
// it, or every one when it stopped waiting for the reader: a copy is of the next key the answer
// before it handed on. A key the bridge was given and never handed on (the reader took it, with
// the reader's own key or not, or its window closed) is let go as the next answer comes, so the
// next copy of that key takes its own time, not that one's. Where the
// answers are not seen, a copy takes the time of the first key of its kind and code not yet
// matched, and a key the bridge answered for is let go once its time to answer is over. Any
// other event is left as it is: a key the program makes up itself carries no key code of the
// window system, and one passed on with its time keeps it.
void restore(QObject& receiver, QEvent& event);

} // namespace KeyTimes
} // namespace tonemoor
