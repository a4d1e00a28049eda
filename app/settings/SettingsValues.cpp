/*
 * Turns stored settings into picker rows, slider steps and short texts, and turns steps back into
 * values. Both directions of a slider use the same limits, so a step within them comes back
 * unchanged after a round trip. Values that are not finite or are far out of range are dealt with
 * before they are rounded to an integer, since that conversion would have no defined result for
 * them.
 */
#include "app/settings/SettingsValues.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace tonemoor::SettingsValues {

// The order is that of the picker's rows: the window fills the list from this array and uses the
// chosen row as an index into it.
const std::array<LabelModeOption, 4>& labelModeOptions() {
    static const std::array<LabelModeOption, 4> options{{{"All notes", KeyboardLabelMode::all},
                                                         {"Notes in this exercise", KeyboardLabelMode::exercise},
                                                         {"C anchors", KeyboardLabelMode::anchors},
                                                         {"Off", KeyboardLabelMode::off}}};
    return options;
}

const std::array<SpellingOption, 3>& spellingOptions() {
    static const std::array<SpellingOption, 3> options{
        {{"Auto (authored, otherwise sharps)", NoteSpellingPreference::automatic},
         {"Sharps", NoteSpellingPreference::sharps},
         {"Flats", NoteSpellingPreference::flats}}};
    return options;
}

int labelModeIndex(KeyboardLabelMode mode) {
    const auto& options = labelModeOptions();
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].mode == mode)
            return static_cast<int>(i);
    // A mode that the table lacks is shown as the first row.
    return 0;
}

int spellingIndex(NoteSpellingPreference spelling) {
    const auto& options = spellingOptions();
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].spelling == spelling)
            return static_cast<int>(i);
    return 0;
}

double lookaheadFromStep(int step) {
    // Dividing by 2.0, not 2, keeps the half seconds: step 7 gives 3.5.
    return std::clamp(step, lookaheadMinimumStep, lookaheadMaximumStep) / 2.0;
}

int stepFromLookahead(double seconds) {
    if (!std::isfinite(seconds))
        return 6;
    // Limits the seconds to 2.0 to 6.0 before rounding: 3.3 gives 6.6, so step 7, and 60 gives
    // step 12.
    const double clamped = std::clamp(seconds, lookaheadMinimumStep / 2.0, lookaheadMaximumStep / 2.0);
    return static_cast<int>(std::lround(clamped * 2));
}

double volumeFromStep(int step) {
    return std::clamp(step, 0, volumeSteps) / static_cast<double>(volumeSteps);
}

int stepFromVolume(double level) {
    if (!std::isfinite(level))
        return volumeSteps;
    // A level between two steps goes to the nearer one: 0.33 × 20 is 6.6, so step 7.
    return static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * volumeSteps));
}

std::string lookaheadText(double seconds) {
    char text[32];
    // With this limit the longest number is "-1000000.0", 10 characters, so the buffer of 32 is
    // enough and the error code of to_chars need not be read.
    const double shown = std::isfinite(seconds) ? std::clamp(seconds, -1e6, 1e6) : 0.0;
    // to_chars ignores the locale, so the decimal sign is a point on every computer.
    const auto end = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed, 1).ptr;
    return std::string(text, end) + " s";
}

std::string volumeText(double level) {
    // The limit keeps the number within what llround can return; 0.35 gives "35%".
    const double percent = std::isfinite(level) ? std::clamp(level * 100, -1e9, 1e9) : 0.0;
    return std::to_string(std::llround(percent)) + "%";
}

std::optional<long long> wholeMilliseconds(double seconds) {
    // A stored calibration may come from a restored backup; no real delay is near a day.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 86'400)
        return std::nullopt;
    // Negative delays keep their sign: -0.0126 s gives -12.6, so -13.
    return std::llround(seconds * 1000);
}

} // namespace tonemoor::SettingsValues
