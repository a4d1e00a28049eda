#pragma once

// The guided import of a lesson's MIDI file: the arranged track the learner practises for the
// saved part choices, and whether a lesson step's import requirement has been met.

#include "core/base/Instant.h"
#include "core/libraries/ImportedMIDIFile.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/model/ImportLessonRequirement.h"
#include "core/model/StoredMIDIFile.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

namespace tonemoor::ImportWorkflow {

// The pitches the import workflow fits a player part into.
inline constexpr std::int64_t lowestPlayablePitch = 48;
inline constexpr std::int64_t highestPlayablePitch = 84;

// Whether the learner plays a part of this role (the melody or its support).
inline bool isPlayerRole(ImportedPartRole role) {
    return role == ImportedPartRole::melody || role == ImportedPartRole::support;
}

// Bars `startBar` to `endBar` of a piece's practice track as a track of their own, as a long
// piece is arranged; none when the track has no such bars or they cut a held note.
std::optional<TrackDefinition> passage(const TrackDefinition& track, std::int64_t startBar,
                                       std::int64_t endBar);

// The identifiers of `track`'s notes that come from the file's `melodySources`: the notes the
// arrangement keeps together. The practice track names each note "midi_" and its index.
std::set<std::string> mainPartNoteIDs(const ImportedMIDIFile& file,
                                      const std::unordered_set<MIDITrackChannel>& melodySources,
                                      const TrackDefinition& track);

// The practice track of the saved choices fitted to the A50, with the melody protected; for a
// piece with more notes to play than one arrangement takes, its saved bars. No value without
// saved choices and mode, or when no arrangement can be made.
std::optional<TrackDefinition> practiceArrangement(const StoredMIDIFile& metadata,
                                                   const ImportedMIDIFile& file);

// Whether the file has been taken to the required stage for its current arrangement, judged
// from receipts and results recorded at or before `at`. Never fails: a file that cannot be
// loaded has met nothing.
bool isRequirementMet(const ImportLessonRequirement& requirement, const ImportedMIDILibrary& library,
                      Instant at);

} // namespace tonemoor::ImportWorkflow
