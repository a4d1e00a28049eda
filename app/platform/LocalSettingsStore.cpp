/*
 * Reads and writes the keyboard's transmit channel in the preference store, applying the same
 * range check both ways.
 */
#include "app/platform/LocalSettingsStore.h"

namespace tonemoor {

namespace {

bool isChannel(std::int64_t value) {
    return value >= 1 && value <= 16;
}

} // namespace

int LocalSettingsStore::keyboardTransmitChannel() const {
    // A missing value becomes 0, which fails the check and so gives the default. The check runs on
    // all 64 bits, before the cast could turn 4,294,967,297 into 1.
    const std::int64_t stored = defaults->integer(keyboardTransmitChannelKey).value_or(0);
    return isChannel(stored) ? static_cast<int>(stored) : defaultKeyboardTransmitChannel;
}

void LocalSettingsStore::setKeyboardTransmitChannel(int channel) const {
    if (isChannel(channel))
        defaults->setInteger(keyboardTransmitChannelKey, channel);
}

} // namespace tonemoor
