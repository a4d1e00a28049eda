#pragma once

// What every practice surface reads from the application: the A50 connection,
// the learner's display settings and accessibility preferences, and the clock
// that paces moving pictures. All of them outlive the surfaces.

namespace tonemoor {

class AccessibilityPreferences;
class Clock;
class DisplaySettings;
class MIDIService;

struct PracticeEnvironment {
    MIDIService& midi;
    DisplaySettings& display;
    AccessibilityPreferences& accessibility;
    Clock& clock;
};

} // namespace tonemoor
