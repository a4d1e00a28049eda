#pragma once

#include "core/model/TrackDefinition.h"

#include <vector>

namespace tonemoor {

// Notes ordered by onset, each with the latest end among it and the notes before it, so that
// whether any note sounds in a window costs a binary search rather than a pass over the notes.
class NoteSpanIndex {
public:
    explicit NoteSpanIndex(const std::vector<const TrackNote*>& notes);

    // Whether some note starts before `startsBefore` and ends after `endsAfter`. As for a single
    // note, a comparison with a value that is not a number is false.
    bool anySpans(double startsBefore, double endsAfter) const;

private:
    std::vector<double> starts_;
    std::vector<double> latestEnds_;
};

} // namespace tonemoor
