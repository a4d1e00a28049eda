/*
 * Builds player and backing notes and a complete track around them with a fixed tempo and meter,
 * leaving a test to replace only the maps it needs.
 */
#pragma once

// Small tracks built in code for the practice-engine tests.

#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor::fixtures {

inline TrackNote playerNote(std::string id, std::int64_t pitch, double startBeat, double durationBeats,
                            std::optional<NoteHand> hand = std::nullopt) {
    TrackNote note;
    note.id = std::move(id);
    note.pitch = pitch;
    note.startBeat = startBeat;
    note.durationBeats = durationBeats;
    note.part = "player";
    note.hand = hand;
    return note;
}

inline TrackNote backingNote(std::string id, std::int64_t pitch, double startBeat, double durationBeats) {
    // Going through playerNote keeps the two kinds alike except for the part; the hand stays
    // unset.
    TrackNote note = playerNote(std::move(id), pitch, startBeat, durationBeats);
    note.part = "backing";
    return note;
}

// 120 bpm in 4/4 from beat 0 unless the maps are replaced.
inline TrackDefinition track(std::vector<TrackNote> notes, std::vector<TrackSection> sections = {}) {
    // The ID "etude" turns up in the excerpt names that tests expect, so changing it breaks them.
    TrackDefinition result;
    result.id = "etude";
    result.tempoMap = {{0, 120}};
    result.meterMap = {{0, 4, 4}};
    result.notes = std::move(notes);
    result.sections = std::move(sections);
    return result;
}

} // namespace tonemoor::fixtures
