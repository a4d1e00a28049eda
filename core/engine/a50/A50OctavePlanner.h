#pragma once

// Checks whether a player part fits the A50 by pressing OCTAVE during rests instead of
// moving notes, and places those presses.

#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// One press of OCTAVE, placed a lead time before the notes that need the new setting.
struct A50OctaveAction {
    double atBeat = 0;
    std::int64_t fromOctaves = 0;
    std::int64_t toOctaves = 0;
    std::string nextNoteID;

    bool operator==(const A50OctaveAction&) const = default;
};

struct A50OctavePlan {
    // In time order; on failure, the actions placed before the group that failed.
    std::vector<A50OctaveAction> actions;
    std::optional<std::string> issue;

    bool succeeded() const { return !issue.has_value(); }

    bool operator==(const A50OctavePlan&) const = default;
};

namespace A50OctavePlanner {

// Walks the player notes in time order from setting 0, trying settings 0 then +1, and
// changes setting only before a group that needs it and only in a rest of at least
// `leadBeats`. `lowestPitch` and `highestPitch` bound the keys' physical pitches, inclusive.
A50OctavePlan plan(const TrackDefinition& track, std::int64_t lowestPitch, std::int64_t highestPitch,
                   double leadBeats);

} // namespace A50OctavePlanner

} // namespace tonemoor
