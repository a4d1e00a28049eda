#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tonemoor {

enum class MIDIMessageKind {
    noteOn,
    noteOff,
    controlChange,
    programChange,
    pitchBend,
    clock,
    start,
    continuePlayback,
    stop,
    other,
};

template <>
inline constexpr EnumTable<MIDIMessageKind, 10> enumTable<MIDIMessageKind>{
    {{"noteOn", "noteOff", "controlChange", "programChange", "pitchBend", "clock", "start",
      "continuePlayback", "stop", "other"}}};

// One whole MIDI message as it arrived, classified.
struct MIDIMessage {
    MIDIMessageKind kind = MIDIMessageKind::other;
    std::optional<std::uint8_t> channel;
    std::optional<std::uint8_t> data1;
    std::optional<std::uint8_t> data2;
    std::vector<std::uint8_t> bytes;

    // Classifies the bytes of one complete message. Never fails: anything unrecognised is
    // `other`.
    static MIDIMessage fromBytes(std::span<const std::uint8_t> bytes);

    // The note number and velocity of a note message; none for every other kind.
    std::optional<std::uint8_t> noteNumber() const;
    std::optional<std::uint8_t> noteVelocity() const;

    bool operator==(const MIDIMessage&) const = default;
};

template <> struct JsonCodec<MIDIMessage> {
    static MIDIMessage read(const JsonValue& v);
    static JsonNode write(const MIDIMessage& message);
};

} // namespace tonemoor
