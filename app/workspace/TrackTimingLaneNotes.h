#pragma once

// The player notes a timing lane can show, found once per track: in start order, with the
// latest end so far, so that a lane's sixteen beats of a long track are a search rather than a
// walk over every note. It shares the track rather than copying it, so a screen may hand the
// same track to a lane each time it changes without the cost growing with the piece; it may
// be built on a worker and read on the GUI thread, as it never changes once made.
// Plain C++.

#include "core/model/TrackDefinition.h"

#include <memory>
#include <vector>

namespace tonemoor {

// The last beat the track's content reaches, and at least 1: the end of every section and of
// every note, or of the player notes alone.
double contentEndBeat(const TrackDefinition& track, bool playerNotesOnly);

class TrackTimingLaneNotes {
public:
    explicit TrackTimingLaneNotes(std::shared_ptr<const TrackDefinition> track);

    const TrackDefinition& track() const { return *track_; }
    // `contentEndBeat` of the player notes.
    double contentEnd() const { return contentEnd_; }
    // The player notes sounding in [start, end), by start beat, then pitch, then track order.
    std::vector<const TrackNote*> within(double start, double end) const;

private:
    std::shared_ptr<const TrackDefinition> track_;
    double contentEnd_ = 1;
    std::vector<const TrackNote*> players_;
    // The latest end among players_[0…i]; a note without a number for its end counts for none.
    std::vector<double> latestEnd_;
};

} // namespace tonemoor
