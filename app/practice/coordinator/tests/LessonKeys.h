#pragma once

// Key presses as the MIDI service publishes them, for the lesson wait-mode tests.

#include "core/engine/midi/MIDIInputEvent.h"

#include <cstdint>
#include <vector>

namespace tonemoor::testing {

inline MIDIInputEvent keyEvent(std::vector<std::uint8_t> bytes, std::uint64_t hostTime,
                               MIDIInputOrigin origin = MIDIInputOrigin::hardware,
                               MIDIStream stream = MIDIStream::liveKeys) {
    return {hostTime, origin, stream, MIDIMessage::fromBytes(bytes)};
}

// A key pressed, or released, `seconds` after the host clock's start.
inline MIDIInputEvent keyDown(std::uint8_t pitch, double seconds = 1) {
    return keyEvent({0x90, pitch, 90}, static_cast<std::uint64_t>(seconds * 1e9));
}
inline MIDIInputEvent keyUp(std::uint8_t pitch, double seconds = 1) {
    return keyEvent({0x80, pitch, 0}, static_cast<std::uint64_t>(seconds * 1e9));
}

} // namespace tonemoor::testing
