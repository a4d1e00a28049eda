#pragma once

#include "core/engine/midi/MIDIByteDecoder.h"
#include "core/engine/midi/MIDIInputEvent.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tonemoor {

// The keyboard sends its live keys on its transmit channel and its generated material on
// the channels just above it, wrapping from 15 to 0.
struct MIDIChannelMap {
    std::uint8_t keyboardChannel = 0; // 0-based

    // No value for a channel above 15.
    static std::optional<MIDIChannelMap> create(std::uint8_t keyboardChannel);

    MIDIStream stream(const MIDIMessage& message) const;
    MIDIStream stream(std::uint8_t channel) const; // a channel above 15 is `other`

    bool operator==(const MIDIChannelMap&) const = default;
};

// Decodes timestamped packets into input events tagged with origin and stream. The owner
// calls it from one thread at a time, in packet order.
struct MIDIInputNormalizer {
    MIDIByteDecoder decoder;
    MIDIChannelMap channelMap;

    // A normaliser with a new decoder; no value for a channel above 15.
    static std::optional<MIDIInputNormalizer> create(std::uint8_t keyboardChannel);

    // Ignores a channel above 15. Otherwise stores it and starts a new decoder, even for the
    // current channel, so no half-received message spans the change.
    void setKeyboardChannel(std::uint8_t channel);

    // One event per decoded message, in decoding order; nothing is filtered here.
    std::vector<MIDIInputEvent> normalize(const MIDITimestampedPacket& packet, MIDIInputOrigin origin);

    bool operator==(const MIDIInputNormalizer&) const = default;
};

} // namespace tonemoor
