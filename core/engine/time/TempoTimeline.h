#pragma once

// Beats to seconds and back over a track's tempo map, at the written tempo (speed 1).

#include "core/model/TrackDefinition.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tonemoor {

class TempoTimeline {
public:
    struct Segment {
        double startBeat = 0;
        double startSeconds = 0;
        double bpm = 0;

        bool operator==(const Segment&) const = default;
    };

    static constexpr double minimumBPM = 11;
    static constexpr double maximumBPM = 280;

    // Whether a tempo lies in 11...280 bpm. A MIDI file states its tempo in whole
    // microseconds per beat, so a tempo within one microsecond per beat of a limit (280.0009
    // is 214,285 microseconds, a sequencer's rounding of 280) counts as that limit.
    static bool isPractisableBPM(double bpm);

    // No value unless the map is non-empty, starts at beat 0, has strictly increasing
    // finite starts and every tempo is practisable. The map is never sorted.
    static std::optional<TempoTimeline> make(const std::vector<TempoChange>& tempoMap);
    static std::optional<TempoTimeline> make(const TrackDefinition& track) { return make(track.tempoMap); }

    // Queries take a finite, non-negative argument (-0 counts as 0) and allocate nothing;
    // they run on every display frame.
    std::optional<double> seconds(double beat) const;
    std::optional<double> beat(double seconds) const;
    std::optional<double> secondsBetween(double startBeat, double endBeat) const;
    // The same conversions with the first tempo running on before beat zero, as it does over the
    // count-in, where keys struck early for the first note land.
    std::optional<double> secondsRunningOn(double beat) const;
    std::optional<double> beatRunningOn(double seconds) const;

    // Index of the last segment whose key (&Segment::startBeat or &Segment::startSeconds)
    // is at most the value; 0 for a value below the first key or NaN.
    std::size_t lastSegmentIndex(double Segment::*key, double value) const;

    const std::vector<Segment>& segments() const { return segments_; }

    bool operator==(const TempoTimeline&) const = default;

private:
    explicit TempoTimeline(std::vector<Segment> segments) : segments_(std::move(segments)) {}

    std::vector<Segment> segments_; // never empty
};

} // namespace tonemoor
