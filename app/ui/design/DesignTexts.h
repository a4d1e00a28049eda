#pragma once

#include <cstdint>
#include <string>

namespace tonemoor::DesignTexts {

// "3 of 4 target notes matched." or "3 of 4 target notes matched; 2 extra key presses." (one
// "extra key press."); any extras count other than 0, a negative one too, takes the second form.
std::string resultLine(std::int64_t matched, std::int64_t total, std::int64_t extras);
std::string resultSymbol(bool passed);
std::string statusBannerSymbol(bool error);
std::string connectionBadgeTitle(bool connected);
std::string connectionBadgeSymbol(bool connected);
inline constexpr const char* connectionBadgeHelp = "Open A50 connection and layout details";
// When the computer's MIDI system refuses Tonemoor, no keyboard can be heard, plugged in or
// not: the window says so, and what brings it back.
inline constexpr const char* midiSystemOffTitle = "MIDI system off";
std::string midiSystemOffExplanation();

} // namespace tonemoor::DesignTexts
