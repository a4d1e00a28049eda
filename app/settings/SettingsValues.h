#pragma once

// The settings window's values without widgets: the choices of its pickers, the stepped
// slider positions and the texts shown beside them.

#include "core/engine/notation/NoteDisplayFormatter.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace tonemoor::SettingsValues {

struct LabelModeOption {
    const char* title;
    KeyboardLabelMode mode;
};
struct SpellingOption {
    const char* title;
    NoteSpellingPreference spelling;
};
const std::array<LabelModeOption, 4>& labelModeOptions();
const std::array<SpellingOption, 3>& spellingOptions();
int labelModeIndex(KeyboardLabelMode mode);
int spellingIndex(NoteSpellingPreference spelling);

// Sliders move in whole steps; the stored value is made from the step number, never by adding
// steps, so it is exactly a multiple of the step.
inline constexpr int lookaheadMinimumStep = 4; // 2.0 s in half seconds
inline constexpr int lookaheadMaximumStep = 12;
inline constexpr int volumeSteps = 20; // 0.05 each
double lookaheadFromStep(int step);
int stepFromLookahead(double seconds);
double volumeFromStep(int step);
int stepFromVolume(double level);

// "3.0 s": one decimal, a space and s.
std::string lookaheadText(double seconds);
// "100%": the level × 100 rounded half away from zero; "0%" for a level that is not finite.
std::string volumeText(double level);

// Value × 1000 rounded half away from zero; no value when not finite or beyond any real delay.
std::optional<long long> wholeMilliseconds(double seconds);

} // namespace tonemoor::SettingsValues
