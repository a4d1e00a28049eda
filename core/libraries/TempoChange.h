#pragma once

namespace tonemoor {

// Tempo and meter entries of a map in quarter-note beats: the same records, with the same
// fields, that a written track's tempo and meter maps hold.

struct TempoChange {
    double startBeat = 0;
    double bpm = 0;

    bool operator==(const TempoChange&) const = default;
};

struct MeterChange {
    double startBeat = 0;
    int numerator = 0;
    int denominator = 0;

    bool operator==(const MeterChange&) const = default;
};

} // namespace tonemoor
