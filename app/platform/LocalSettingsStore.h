#pragma once

#include "core/base/PreferenceStore.h"

namespace tonemoor {

// The MIDI channel on which the A50 sends its keys, kept across launches. It lives in the
// application's standard preferences even under an isolated test profile.
struct LocalSettingsStore {
    static constexpr const char* keyboardTransmitChannelKey = "keyboardTransmitChannel";
    static constexpr int defaultKeyboardTransmitChannel = 1;

    PreferenceStore* defaults = nullptr;

    // The stored channel when it lies in 1...16, otherwise channel 1.
    int keyboardTransmitChannel() const;
    // Stores a channel in 1...16; any other value is ignored and the stored one stays. Throws
    // as the preference store does when the change cannot be saved.
    void setKeyboardTransmitChannel(int channel) const;
};

} // namespace tonemoor
