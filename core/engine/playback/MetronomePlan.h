#pragma once

// What timed practice plays, in seconds from the first count-in click at the written tempo:
// the metronome, the recorded backing cues and the synthesized backing and guide notes.

#include "core/model/TrackDefinition.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

struct MetronomeClick {
    double offsetSeconds = 0;
    std::optional<double> scoreBeat; // no value for count-in clicks
    bool accented = false;

    bool operator==(const MetronomeClick&) const = default;
};

struct MetronomePlan {
    static constexpr std::size_t maximumClicks = 10'000;
    static constexpr double tailSeconds = 0.12; // lets the last click and notes ring out

    std::vector<MetronomeClick> clicks; // count-in first, then in score order
    double beatZeroOffsetSeconds = 0;   // length of the count-in
    double scoreEndOffsetSeconds = 0;
    double durationSeconds = 0;

    bool operator==(const MetronomePlan&) const = default;

    // No value without valid tempo and meter maps, for a score that ends at beat 0 or whose
    // times cannot be computed, or when it would take more than 10,000 clicks.
    static std::optional<MetronomePlan> make(const TrackDefinition& track);
};

struct ScheduledAudioCue {
    std::string id;
    std::string assetID;
    double startSeconds = 0;
    double durationSeconds = 0;
    double sourceOffsetSeconds = 0; // where in the media file playing starts
    double gain = 0;                // 0 to 2

    bool operator==(const ScheduledAudioCue&) const = default;
};

struct BackingAudioPlan {
    std::vector<ScheduledAudioCue> cues; // by start, ties by ID

    bool operator==(const BackingAudioPlan&) const = default;

    // Cues are placed after `startOffsetSeconds` and must end by `endLimitSeconds` (within
    // 1e-9 s). One malformed or overlong cue means no plan at all.
    static std::optional<BackingAudioPlan> make(const TrackDefinition& track, double startOffsetSeconds,
                                                double endLimitSeconds);
};

struct SynthBackingNote {
    std::string id;
    std::int64_t pitch = 0;
    double startSeconds = 0;
    double durationSeconds = 0;
    bool isPreview = false; // the learner's own part, played as a guide

    bool operator==(const SynthBackingNote&) const = default;
};

struct SynthBackingPlan {
    std::vector<SynthBackingNote> notes; // by start, ties by ID

    bool operator==(const SynthBackingPlan&) const = default;

    // The "backing" notes, with the "player" notes too when `includePreviewGuide` is set.
    // Every taken note must end by `endLimitSeconds` exactly, or there is no plan.
    static std::optional<SynthBackingPlan> make(const TrackDefinition& track, bool includePreviewGuide,
                                                double startOffsetSeconds, double endLimitSeconds);
};

} // namespace tonemoor
