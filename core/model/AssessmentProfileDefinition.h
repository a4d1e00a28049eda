#pragma once

// The rules that judge a take of a track: mode, timing and tempo tolerances, pass
// accuracy and the optional release, velocity, chord and required-note checks.

#include "core/base/EnumTable.h"
#include "core/base/Json.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

enum class AssessmentMode { learn, practice, perform };
template <>
inline constexpr EnumTable<AssessmentMode, 3> enumTable<AssessmentMode>{{{"learn", "practice", "perform"}}};

// pitchClass: within a written chord of two or more notes, a played pitch of the same
// pitch class counts.
enum class ChordPitchPolicy { exactVoicing, pitchClass };
template <>
inline constexpr EnumTable<ChordPitchPolicy, 2> enumTable<ChordPitchPolicy>{{{"exactVoicing", "pitchClass"}}};

struct AssessmentProfileDefinition {
    std::string id;
    AssessmentMode mode = AssessmentMode::learn;
    double onsetToleranceBeats = 0;
    double passAccuracy = 0;
    double minimumTempoBPM = 0;
    double maximumTempoBPM = 0;
    std::optional<double> releaseToleranceBeats;
    std::optional<std::int64_t> velocityTolerance;
    std::optional<ChordPitchPolicy> chordPitchPolicy; // no value compares as exactVoicing
    std::optional<double> chordSpreadToleranceBeats;
    std::optional<double> minimumChordOverlapBeats;
    std::optional<std::vector<std::string>> requiredNoteIDs;
    std::optional<double> minimumReleaseAccuracy;

    bool operator==(const AssessmentProfileDefinition&) const = default;

    // A copy that asks nothing of notes the track's player part does not hold: required
    // note IDs outside it are dropped, and the chord-overlap minimum is kept only when
    // every player chord group has two or more notes. Never fails.
    AssessmentProfileDefinition adaptedToTrack(const TrackDefinition& track) const;
};

template <> struct JsonCodec<AssessmentProfileDefinition> {
    static AssessmentProfileDefinition read(const JsonValue& v);
    static JsonNode write(const AssessmentProfileDefinition& value);
};

} // namespace tonemoor
