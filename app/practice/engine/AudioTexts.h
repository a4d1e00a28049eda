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

// Built once: the playback engine shows them again on every refresh.
inline const std::string& preparingPlayback() {
    static const std::string text =
        "Preparing the piece for " + std::string(PlatformWords::computer) + " playback…";
    return text;
}

inline const std::string& couldNotPrepare() {
    static const std::string text =
        "Could not prepare the " + std::string(PlatformWords::computer) + " audio.";
    return text;
}

inline std::string couldNotPrepareBecause(const std::string& failure) {
    return "Could not prepare " + std::string(PlatformWords::computer) + " audio: " + failure;
}

inline const std::string& followTheExample() {
    static const std::string text = "Follow the example on the " + std::string(PlatformWords::computer) + ".";
    return text;
}

inline const std::string& selectionLooping() {
    static const std::string text = std::string(PlatformWords::computerCapitalised) + " selection looping.";
    return text;
}

inline std::string couldNotPrepareCheck() {
    return "Could not prepare the " + std::string(PlatformWords::computer) + " audio check.";
}

} // namespace tonemoor::AudioTexts
