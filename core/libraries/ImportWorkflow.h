#pragma once

// The guided import of a lesson's MIDI file: the arranged track the learner practises for the
// saved part choices, and whether a lesson step's import requirement has been met.

#include "core/base/Instant.h"
#include "core/libraries/ImportedMIDIFile.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/model/ImportLessonRequirement.h"
#include "core/model/StoredMIDIFile.h"
#include "core/model/TrackDefinition.h"

#include <optional>

namespace tonemoor::ImportWorkflow {

// The pitches the import workflow fits a player part into.
inline constexpr std::int64_t lowestPlayablePitch = 48;
inline constexpr std::int64_t highestPlayablePitch = 84;

// The practice track of the saved choices fitted to the A50, with the melody protected. No
// value without saved choices and mode, or when no arrangement can be made.
std::optional<TrackDefinition> practiceArrangement(const StoredMIDIFile& metadata,
                                                   const ImportedMIDIFile& file);

// Whether the file has been taken to the required stage for its current arrangement, judged
// from receipts and results recorded at or before `at`. Never fails: a file that cannot be
// loaded has met nothing.
bool isRequirementMet(const ImportLessonRequirement& requirement, const ImportedMIDILibrary& library,
                      Instant at);

} // namespace tonemoor::ImportWorkflow
