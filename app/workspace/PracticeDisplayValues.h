#pragma once

// The learner's practice display settings as one value, so that a view can tell whether
// anything it draws from them changed.

#include "core/engine/notation/NoteDisplayFormatter.h"

namespace tonemoor {

class DisplaySettings;

struct PracticeDisplayValues {
    bool staticLane = false;
    KeyboardLabelMode labelMode = KeyboardLabelMode::all;
    NoteSpellingPreference spelling = NoteSpellingPreference::automatic;
    bool everyOctave = false;
    bool showFallingLabels = true;
    bool labelOctaves = false;
    bool monochrome = false;
    double lookaheadSeconds = 3.0;

    bool operator==(const PracticeDisplayValues&) const = default;

    static PracticeDisplayValues from(const DisplaySettings& settings);
};

} // namespace tonemoor
