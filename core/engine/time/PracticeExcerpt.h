#pragma once

// Bar-by-bar practice windows of a track, and excerpt tracks cut from a beat range that
// start at beat 0 and stand on their own.

#include "core/engine/time/MeterTimeline.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

struct PracticeWindow {
    double startBeat = 0;
    double endBeat = 0;
    std::int64_t barNumber = 0; // one-based; identifies the window

    bool operator==(const PracticeWindow&) const = default;
};

namespace PracticeExcerpt {

inline constexpr double minimumTempoScale = 0.5;
inline constexpr double maximumTempoScale = 1.25;

// The bar windows of a track found by number, without listing them: a file of a few notes
// may span millions of bars. Bars run from 1 to `count()` without a gap, since every meter
// change falls on a bar line.
class BarGrid {
public:
    explicit BarGrid(const TrackDefinition& track);

    // None when the meter map or the sections give no bar grid; the largest integer when the
    // bars outrun it.
    std::int64_t count() const { return count_; }
    // The window of a bar in 1...count(); none for any other number.
    std::optional<PracticeWindow> window(std::int64_t barNumber) const;

private:
    double barStart(std::int64_t barIndex) const;

    std::optional<MeterTimeline> meter_;
    double end_ = 0;
    std::int64_t count_ = 0;
};

// One window per bar from beat 0 along the meter, the last cut at the latest section end;
// at most `maximumCount`. Empty when the meter map or the sections give no bar grid.
std::vector<PracticeWindow> barWindows(const TrackDefinition& track, std::int64_t maximumCount);

// Why the range [startBeat, endBeat) cannot be scored: the first player note starting in
// it that is held past its end. None when no note is cut.
std::optional<std::string> heldPastEndMessage(const TrackDefinition& track, double startBeat, double endBeat);

// The range [startBeat, endBeat) as a track of its own, named after `barNumber` and
// `tempoScale`. None when the range cuts a held player note, holds no player note, starts
// inside a bar without `allowsOffBarStart`, or cannot be timed.
std::optional<TrackDefinition> excerpt(const TrackDefinition& track, std::int64_t barNumber,
                                       bool allowsOffBarStart, double startBeat, double endBeat,
                                       double tempoScale);

} // namespace PracticeExcerpt

} // namespace tonemoor
