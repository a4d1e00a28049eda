#pragma once

// The learner's practice display settings as the falling view and the timing lane use them,
// parsed from their stored texts.

#include "core/base/PreferenceStore.h"
#include "core/engine/notation/NoteDisplayFormatter.h"

namespace tonemoor {

struct PracticeDisplayValues {
    bool staticLane = false;                                             // "staticPracticeNoteLane"
    KeyboardLabelMode labelMode = KeyboardLabelMode::all;                // "keyboardLabelMode"
    NoteSpellingPreference spelling = NoteSpellingPreference::automatic; // "noteSpellingPreference"
    bool everyOctave = false;                                            // "keyboardEveryOctave"
    bool showFallingLabels = true;                                       // "showFallingNoteLabels"
    bool labelOctaves = false;                                           // "fallingLabelOctaves"
    bool monochrome = false;                                             // "monochromeNoteRoles"
    double lookaheadSeconds = 3.0;                                       // "noteLookaheadSeconds"

    bool operator==(const PracticeDisplayValues&) const = default;

    // Missing values take their defaults; a label mode or spelling text that is not one of
    // the known ones counts as "all" or automatic.
    static PracticeDisplayValues read(const PreferenceStore& store);
    static KeyboardLabelMode parseLabelMode(const std::string& text);
    static NoteSpellingPreference parseSpelling(const std::string& text);
};

} // namespace tonemoor
