#include "core/engine/assessment/PerformanceCapture.h"

#include <cmath>

namespace tonemoor {

namespace {
// A learner may come in slightly early; notes up to two beats before beat zero still count.
constexpr double earliestBeat = -2.0;
} // namespace

bool isLiveKeyNote(const MIDIInputEvent& event) {
    const MIDIMessageKind kind = event.message.kind;
    return event.origin == MIDIInputOrigin::hardware && event.stream == MIDIStream::liveKeys &&
           (kind == MIDIMessageKind::noteOn || kind == MIDIMessageKind::noteOff) && event.message.data1;
}

void PerformanceCapture::reset() {
    notes.clear();
    held.clear();
}

void PerformanceCapture::record(const MIDIInputEvent& event, double beat) {
    if (!isLiveKeyNote(event) || !std::isfinite(beat) || beat < earliestBeat)
        return;
    const MIDIMessage& message = event.message;
    const std::uint8_t pitch = *message.data1;

    if (message.kind == MIDIMessageKind::noteOff) {
        const auto open = held.find(pitch);
        if (open == held.end())
            return;
        PlayedNote& note = notes[open->second];
        held.erase(open);
        // A release stamped before its onset leaves the note open rather than inventing a
        // negative duration.
        if (note.onsetBeat <= beat)
            note.releaseBeat = beat;
        return;
    }

    if (held.contains(pitch) || !message.data2 || *message.data2 == 0)
        return;
    held.emplace(pitch, notes.size());
    notes.push_back(
        {pitch, beat, std::nullopt, *message.data2, MIDIInputOrigin::hardware, MIDIStream::liveKeys});
}

} // namespace tonemoor
