#pragma once

#include "core/engine/midi/MIDIInputEvent.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tonemoor {

// One key press of a take, in beats against the transport's beat zero.
struct PlayedNote {
    std::uint8_t pitch = 0;
    double onsetBeat = 0;
    std::optional<double> releaseBeat; // none while the key is held
    std::uint8_t velocity = 0;
    MIDIInputOrigin origin = MIDIInputOrigin::hardware;
    MIDIStream stream = MIDIStream::liveKeys;

    bool operator==(const PlayedNote&) const = default;
};

// A note message with a note number from the learner's own keys on the keyboard: the only
// input a capture takes.
bool isLiveKeyNote(const MIDIInputEvent& event);

// Turns the learner's live-key note messages into played notes, one per press.
struct PerformanceCapture {
    std::vector<PlayedNote> notes;            // in note-on order; the position is the played index
    std::map<std::uint8_t, std::size_t> held; // pitch → index in `notes` of its open note

    void reset();

    // Ignores anything but note messages of hardware live keys at a finite beat from −2 on.
    void record(const MIDIInputEvent& event, double beat);

    bool operator==(const PerformanceCapture&) const = default;
};

} // namespace tonemoor
