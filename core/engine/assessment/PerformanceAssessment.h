#pragma once

// The judgement of one timed take (or one loop pass) against a track's player notes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// The judgement of one target note. A missed target carries only its ID.
struct AssessedNote {
    std::string targetID;
    std::optional<std::int64_t> playedIndex;       // index of the matching press in the judged list
    std::optional<double> onsetErrorBeats;         // raw onset − start; negative is early
    std::optional<double> adjustedOnsetErrorBeats; // calibrated onset − start, when calibration applied
    std::optional<bool> releaseWithinTolerance;    // judged only under a release tolerance
    std::optional<double> releaseErrorBeats;       // held length − written length, once released
    std::optional<bool> velocityWithinTolerance;   // judged only with a target velocity and tolerance

    bool matched() const { return playedIndex.has_value(); }

    bool operator==(const AssessedNote&) const = default;
};

struct PerformanceAssessment {
    std::vector<AssessedNote> notes;                // one per target, in target order
    std::vector<std::int64_t> extraPlayedIndices;   // kept presses that matched no target, ascending
    std::vector<std::int64_t> restViolationIndices; // extras struck inside a written rest, ascending
    std::vector<std::string> chordSpreadFailures;   // chord group IDs, ascending
    std::vector<std::string> chordOverlapFailures;  // chord group IDs, ascending
    std::string evaluatorVersion;
    double noteAccuracy = 0;
    std::optional<double> meanAbsoluteOnsetErrorBeats;
    std::optional<double> adjustedMeanAbsoluteOnsetErrorBeats;
    bool calibrationApplied = false;
    std::optional<double> releaseAccuracy;
    std::optional<double> velocityAccuracy;
    double effectiveMinimumTempoBPM = 0; // 0 when no tempo segment overlaps the scored span
    double effectiveMaximumTempoBPM = 0;
    bool tempoEligible = false;
    bool passed = false;
    std::string feedback;

    bool operator==(const PerformanceAssessment&) const = default;
};

} // namespace tonemoor
