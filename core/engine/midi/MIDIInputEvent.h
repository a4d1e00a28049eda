#pragma once

#include "core/base/EnumTable.h"
#include "core/engine/midi/MIDIMessage.h"

#include <cstdint>
#include <vector>

namespace tonemoor {

// One packet of raw bytes with the host time (CLOCK_MONOTONIC nanoseconds) it arrived at.
struct MIDITimestampedPacket {
    std::uint64_t hostTime = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const MIDITimestampedPacket&) const = default;
};

enum class MIDIInputOrigin { hardware, simulation };

template <>
inline constexpr EnumTable<MIDIInputOrigin, 2> enumTable<MIDIInputOrigin>{{{"hardware", "simulation"}}};

// Which part of the keyboard's output a message belongs to, told by its channel.
enum class MIDIStream { liveKeys, arpeggio, recordedKeys, recordedArpeggio, other };

template <>
inline constexpr EnumTable<MIDIStream, 5> enumTable<MIDIStream>{
    {{"liveKeys", "arpeggio", "recordedKeys", "recordedArpeggio", "other"}}};

struct MIDIInputEvent {
    std::uint64_t hostTime = 0; // of the packet that completed the message
    MIDIInputOrigin origin = MIDIInputOrigin::hardware;
    MIDIStream stream = MIDIStream::other;
    MIDIMessage message;

    bool operator==(const MIDIInputEvent&) const = default;
};

} // namespace tonemoor
