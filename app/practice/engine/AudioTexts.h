#pragma once

// The sentences the computer's audio output shows the learner, shared by the audio check
// and the practice playback engine.

#include "core/base/PlatformWords.h"

#include <string>

namespace tonemoor::AudioTexts {

inline std::string noOutput() {
    return "No " + std::string(PlatformWords::computer) + " audio output is available.";
}

inline std::string couldNotStart(const std::string& description) {
    return std::string(PlatformWords::computerCapitalised) + " audio could not start: " + description;
}

inline std::string couldNotPrepareCheck() {
    return "Could not prepare the " + std::string(PlatformWords::computer) + " audio check.";
}

} // namespace tonemoor::AudioTexts
