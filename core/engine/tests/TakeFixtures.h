/*
 * Builds target and backing notes, a track, a judging profile and key presses with plain default
 * values. The track function here takes a tempo map as its optional second argument, where the one
 * in PracticeTrackFixtures.h takes sections. Including both headers makes a call with notes alone
 * ambiguous.
 */
#pragma once

// Small tracks, profiles and presses built in code for the judging tests.

#include "core/engine/assessment/PerformanceCapture.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::fixtures {

inline TrackNote target(std::string id, std::int64_t pitch, double start, double duration = 1,
                        std::optional<std::string> chordGroupID = std::nullopt) {
    TrackNote note;
    note.id = std::move(id);
    note.pitch = pitch;
    note.startBeat = start;
    note.durationBeats = duration;
    note.part = "player";
    note.chordGroupID = std::move(chordGroupID);
    return note;
}

inline TrackNote backing(std::string id, std::int64_t pitch, double start, double duration = 1) {
    // Same as a target apart from the part, and never in a chord group.
    TrackNote note = target(std::move(id), pitch, start, duration);
    note.part = "backing";
    return note;
}

// A 4/4 track at 120 bpm.
inline TrackDefinition track(std::vector<TrackNote> notes, std::vector<TempoChange> tempoMap = {{0, 120}}) {
    TrackDefinition t;
    t.id = "take";
    t.tempoMap = std::move(tempoMap);
    t.meterMap = {{0, 4, 4}};
    t.notes = std::move(notes);
    return t;
}

// Onset tolerance 0.25, every note required, tempos 40 to 200 bpm.
inline AssessmentProfileDefinition profile() {
    AssessmentProfileDefinition p;
    p.id = "judge";
    p.mode = AssessmentMode::practice;
    p.onsetToleranceBeats = 0.25;
    p.passAccuracy = 1;
    p.minimumTempoBPM = 40;
    p.maximumTempoBPM = 200;
    return p;
}

inline PlayedNote press(std::uint8_t pitch, double onset, std::optional<double> release = std::nullopt,
                        std::uint8_t velocity = 100) {
    // Filled by position. Origin and stream are fixed to live keys on hardware, so a test of other
    // input has to build its note itself.
    return {pitch, onset, release, velocity, MIDIInputOrigin::hardware, MIDIStream::liveKeys};
}

} // namespace tonemoor::fixtures
