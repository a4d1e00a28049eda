/*
 * Prepares a track's player notes once so that the notes of any beat window can be found by binary
 * search. The constructor sorts them by start and records the running latest end beside them; the
 * lookup relies on both lists being ordered and index-aligned. The note pointers lead into the
 * track, which the shared pointer keeps alive.
 */
#include "app/workspace/TrackTimingLaneNotes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonemoor {

double contentEndBeat(const TrackDefinition& track, bool playerNotesOnly) {
    double end = 1;
    for (const TrackSection& section : track.sections)
        if (std::isfinite(section.endBeat))
            end = std::max(end, section.endBeat);
    for (const TrackNote& note : track.notes)
        if (const double noteEnd = note.startBeat + note.durationBeats;
            std::isfinite(noteEnd) && (!playerNotesOnly || note.isPlayer()))
            end = std::max(end, noteEnd);
    return end;
}

TrackTimingLaneNotes::TrackTimingLaneNotes(std::shared_ptr<const TrackDefinition> track)
    : track_(std::move(track)) {
    contentEnd_ = contentEndBeat(*track_, true);
    // A note that starts at no finite beat falls in no window.
    for (const TrackNote& note : track_->notes)
        if (note.isPlayer() && std::isfinite(note.startBeat))
            players_.push_back(&note);
    // Non-finite starts were dropped above, as a NaN would break the ordering this sort needs.
    std::stable_sort(players_.begin(), players_.end(), [](const TrackNote* a, const TrackNote* b) {
        if (a->startBeat != b->startBeat)
            return a->startBeat < b->startBeat;
        return a->pitch < b->pitch;
    });
    latestEnd_.reserve(players_.size());
    double latest = -std::numeric_limits<double>::infinity();
    for (const TrackNote* note : players_) {
        // A NaN end fails this comparison, so the previous latest carries on and the list never
        // decreases.
        if (const double end = note->startBeat + note->durationBeats; end > latest)
            latest = end;
        latestEnd_.push_back(latest);
    }
}

std::vector<const TrackNote*> TrackTimingLaneNotes::within(double start, double end) const {
    const auto last = std::partition_point(players_.begin(), players_.end(),
                                           [end](const TrackNote* note) { return note->startBeat < end; });
    const auto endsBefore = latestEnd_.begin() + (last - players_.begin());
    // Skips the leading notes that have all ended by the start. For notes 0–20 and 4–5 and a
    // window from 16, the running ends are 20 and 20, so neither is skipped; the loop's own test
    // then drops the second.
    const auto first = std::partition_point(latestEnd_.begin(), endsBefore,
                                            [start](double latest) { return latest <= start; });
    std::vector<const TrackNote*> found;
    for (auto note = players_.begin() + (first - latestEnd_.begin()); note != last; ++note)
        if ((*note)->startBeat + (*note)->durationBeats > start)
            found.push_back(*note);
    return found;
}

} // namespace tonemoor
