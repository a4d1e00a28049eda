#pragma once

// Which bar a beat lies in, over a track's meter map. A bar of n/d holds n × 4 / d beats.

#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tonemoor {

struct MeterPosition {
    std::int64_t barNumber = 0; // one-based
    double barStartBeat = 0;
    double beatInBar = 0;
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;

    bool operator==(const MeterPosition&) const = default;
};

class MeterTimeline {
public:
    struct Segment {
        double startBeat = 0;
        std::int64_t startBarIndex = 0; // zero-based
        double beatsPerBar = 0;
        std::int64_t numerator = 0;
        std::int64_t denominator = 0;

        bool operator==(const Segment&) const = default;
    };

    // No value unless the map is non-empty, starts at beat 0, every meter is n/d with n in
    // 1...32 and d one of 1, 2, 4, 8, 16, and every later change falls a whole number of
    // the previous meter's bars (at least one, within 1e-8 bars) after its predecessor.
    static std::optional<MeterTimeline> make(const std::vector<MeterChange>& meterMap);
    static std::optional<MeterTimeline> make(const TrackDefinition& track) { return make(track.meterMap); }

    // No value for a negative or non-finite beat, or a bar number beyond the integer
    // range. Allocates nothing. A beat just below a bar line is in the earlier bar.
    std::optional<MeterPosition> position(double beat) const;

    const std::vector<Segment>& segments() const { return segments_; }

    bool operator==(const MeterTimeline&) const = default;

private:
    explicit MeterTimeline(std::vector<Segment> segments) : segments_(std::move(segments)) {}

    std::vector<Segment> segments_; // never empty
};

} // namespace tonemoor
