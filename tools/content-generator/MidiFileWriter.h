#pragma once

// Writes the MIDI files a pack supplies for its import lessons: a Standard MIDI File of type
// 1 at 480 pulses per quarter, one track per hand, the tempo and meter only at tick 0.

#include "core/model/TrackDefinition.h"

#include <string>

namespace tonemoor::ContentGenerator {

inline constexpr int midiPulsesPerQuarter = 480;

// The right hand on MIDI channel 0 in a track named "Right hand", the left hand on channel 1
// in "Left hand" (a hand without notes gets no track). The track's first tempo and meter
// apply to the whole file; backing notes are not written. Velocities are the notes' target
// velocities, or 80.
std::string standardMidiFile(const TrackDefinition& track);

} // namespace tonemoor::ContentGenerator
