#include "core/content/NoteSpanIndex.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tonemoor {

NoteSpanIndex::NoteSpanIndex(const std::vector<const TrackNote*>& notes) {
    std::vector<std::pair<double, double>> spans;
    spans.reserve(notes.size());
    for (const TrackNote* note : notes) {
        const double end = note->startBeat + note->durationBeats;
        // Such a note fails every comparison, so it never spans a window.
        if (!std::isnan(note->startBeat) && !std::isnan(end))
            spans.emplace_back(note->startBeat, end);
    }
    std::sort(spans.begin(), spans.end());
    starts_.reserve(spans.size());
    latestEnds_.reserve(spans.size());
    for (const auto& [start, end] : spans) {
        starts_.push_back(start);
        latestEnds_.push_back(latestEnds_.empty() ? end : std::max(latestEnds_.back(), end));
    }
}

bool NoteSpanIndex::anySpans(double startsBefore, double endsAfter) const {
    // The notes that start before the window's end are a prefix of the onset order.
    const auto starting = std::lower_bound(starts_.begin(), starts_.end(), startsBefore) - starts_.begin();
    return starting > 0 && endsAfter < latestEnds_[static_cast<std::size_t>(starting - 1)];
}

} // namespace tonemoor
