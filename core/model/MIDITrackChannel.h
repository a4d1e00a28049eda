#pragma once

#include "core/base/Json.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tonemoor {

// Where a note of a MIDI file came from: its track chunk and its channel.
struct MIDITrackChannel {
    int trackIndex = 0;       // zero-based position among the file's track chunks
    std::uint8_t channel = 0; // 0 to 15

    bool operator==(const MIDITrackChannel&) const = default;
};

template <> struct JsonCodec<MIDITrackChannel> {
    static MIDITrackChannel read(const JsonValue& v);
    static JsonNode write(const MIDITrackChannel& source);
};

} // namespace tonemoor

template <> struct std::hash<tonemoor::MIDITrackChannel> {
    std::size_t operator()(const tonemoor::MIDITrackChannel& source) const noexcept {
        return std::hash<std::uint64_t>{}(
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(source.trackIndex)) << 8 | source.channel);
    }
};
