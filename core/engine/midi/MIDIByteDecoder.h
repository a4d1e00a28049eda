#pragma once

#include "core/engine/midi/MIDIMessage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tonemoor {

// Turns a stream of MIDI bytes, delivered in packets of any size, into whole messages.
// Keeps running status across packets, skips System Exclusive data, passes real-time bytes
// through at once and drops bytes that belong to no message. One decoder serves one input
// stream and is driven by one thread at a time; reset it by replacing it with a new one.
struct MIDIByteDecoder {
    std::optional<std::uint8_t> runningStatus;
    std::vector<std::uint8_t> pending; // status and data bytes of the message being assembled
    bool inSysEx = false;

    // The messages that this packet completes, in the order they complete.
    std::vector<MIDIMessage> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const MIDIByteDecoder&) const = default;
};

} // namespace tonemoor
