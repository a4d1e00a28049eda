#pragma once

// How fixed texts name the learner's computer and its parts. Every such text takes the word
// from here, so a build for another platform changes it in one place.

#include <optional>
#include <string_view>

namespace tonemoor::PlatformWords {

inline constexpr std::string_view computer = "computer";
// The same word opening a sentence.
inline constexpr std::string_view computerCapitalised = "Computer";
// The program that shows the learner's files and folders.
inline constexpr std::string_view fileManager = "file manager";
// The system's MIDI layer, as log lines name it.
inline constexpr std::string_view midiSystem = "ALSA";

// The part an imported MIDI source plays on the computer; stored as well as shown.
inline constexpr std::string_view computerBacking = "Computer backing";

// The first word in `text` that names the platform these texts were first written for (its
// computer, file manager, MIDI layer or settings), as a whole word; none when it has none.
// Such a word in a text shown on this platform is a text that missed this table.
std::optional<std::string_view> otherPlatformWord(std::string_view text);

} // namespace tonemoor::PlatformWords
