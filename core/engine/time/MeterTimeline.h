#pragma once

// Which bar a beat lies in, over a track's meter map. A bar of n/d holds n × 4 / d beats.

#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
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

    // Where a beat lies, as the learner counts it: "bar 17, beat 2", both from 1, the beat in
    // the bar's quarter beats, to the sixteenth below ("beat 2.5"). A beat a tick off the
    // sixteenth grid, as file timing leaves it, is named after the grid. A map without a usable meter
    // counts four beats a bar; a beat before 0 or beyond the bar range counts as bar 1. A
    // passage of a longer piece counts its bars from the piece's `firstBar`.
    static std::string placeText(const std::vector<MeterChange>& meterMap, double beat,
                                 std::int64_t firstBar = 1);

    bool operator==(const MeterTimeline&) const = default;

private:
    explicit MeterTimeline(std::vector<Segment> segments) : segments_(std::move(segments)) {}

    std::vector<Segment> segments_; // never empty
};

} // namespace tonemoor
