/*
 * Plans OCTAVE presses in one forward pass over the player notes, sorted by onset. Notes with the
 * same onset form a group that must fit under a single setting. The pass carries two values from
 * group to group: the current setting and the latest end of the notes so far, from which the
 * length of a rest is measured. The first group that cannot be handled ends the pass, and the
 * result holds an issue text with the actions placed until then.
 */
#include "core/engine/a50/A50OctavePlanner.h"

#include "core/engine/time/MeterTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tonemoor {

namespace {

constexpr std::size_t maximumPlayerNotes = 5000;
constexpr std::array<std::int64_t, 2> testedSettings{0, 1};

// Onset order with a total order on doubles: NaN onsets sort last, so sorting never
// meets an inconsistent comparison and the valid notes before them are still planned.
bool onsetBefore(const TrackNote* a, const TrackNote* b) {
    const bool aNaN = std::isnan(a->startBeat);
    const bool bNaN = std::isnan(b->startBeat);
    if (aNaN != bNaN)
        return bNaN;
    if (!aNaN && a->startBeat != b->startBeat)
        return a->startBeat < b->startBeat;
    // Ties fall to the id, so the note an action names is the one with the lowest id in its group,
    // whatever the input order.
    return a->id < b->id;
}

A50OctavePlan failure(std::vector<A50OctaveAction> actions, std::string issue) {
    return {std::move(actions), std::move(issue)};
}

} // namespace

A50OctavePlan A50OctavePlanner::plan(const TrackDefinition& track, std::int64_t lowestPitch,
                                     std::int64_t highestPitch, double leadBeats) {
    std::vector<const TrackNote*> notes;
    for (const TrackNote& note : track.notes)
        if (note.isPlayer())
            notes.push_back(&note);
    // A part without player notes is a failure too, not an empty plan that succeeds.
    if (notes.empty() || notes.size() > maximumPlayerNotes || !std::isfinite(leadBeats) || !(leadBeats > 0) ||
        lowestPitch >= highestPitch)
        return failure({}, "No bounded player passage is available.");
    std::stable_sort(notes.begin(), notes.end(), onsetBefore);

    std::vector<A50OctaveAction> actions;
    std::int64_t current = 0;
    double previousEnd = 0;
    for (std::size_t first = 0; first < notes.size();) {
        const double groupStart = notes[first]->startBeat;
        std::size_t last = first + 1;
        // A NaN onset equals nothing, itself included, so it forms a group of one and is rejected
        // by the check below.
        while (last < notes.size() && notes[last]->startBeat == groupStart)
            ++last;

        if (!std::isfinite(groupStart) || groupStart < 0)
            return failure(std::move(actions), "A note has an invalid onset.");
        // Starts from the earlier end because a long note may outlast later ones. After a note
        // from 0 to 8 and another from 1 to 2, the end stays 8, so a group at 9 has a rest of 1
        // before it.
        double groupEnd = previousEnd;
        for (std::size_t i = first; i < last; ++i) {
            const TrackNote& note = *notes[i];
            if (!std::isfinite(note.durationBeats) || !(note.durationBeats > 0) || note.pitch < 0 ||
                note.pitch > 127)
                return failure(std::move(actions), "Note " + note.id + " has invalid timing or pitch.");
            groupEnd = std::max(groupEnd, note.startBeat + note.durationBeats);
        }

        bool currentFits = false;
        std::optional<std::int64_t> firstFitting;
        for (const std::int64_t setting : testedSettings) {
            const bool fits =
                std::all_of(notes.begin() + static_cast<std::ptrdiff_t>(first),
                            notes.begin() + static_cast<std::ptrdiff_t>(last), [&](const TrackNote* n) {
                                // Raising the setting by one lets a key 12 semitones lower sound
                                // the same pitch. With bounds 48 and 84, pitch 90 fails at setting
                                // 0 but fits at setting 1 as 78.
                                const std::int64_t physical = n->pitch - 12 * setting;
                                return lowestPitch <= physical && physical <= highestPitch;
                            });
            if (!fits)
                continue;
            if (!firstFitting)
                firstFitting = setting;
            if (setting == current)
                currentFits = true;
        }
        if (!firstFitting)
            return failure(std::move(actions), "The notes at " +
                                                   MeterTimeline::placeText(track.meterMap, groupStart) +
                                                   " are too far apart for one A50 octave setting.");
        // A setting that still fits is kept even when 0 would fit as well, which saves a press.
        if (!currentFits) {
            // Before the first group the rest counts from beat 0, so a group at beat 0 that needs
            // setting 1 fails.
            if (!(groupStart - previousEnd >= leadBeats))
                return failure(std::move(actions), "No rest before " +
                                                       MeterTimeline::placeText(track.meterMap, groupStart) +
                                                       " is long enough to press OCTAVE.");
            actions.push_back({groupStart - leadBeats, current, *firstFitting, notes[first]->id});
            current = *firstFitting;
        }
        previousEnd = groupEnd;
        first = last;
    }
    return {std::move(actions), std::nullopt};
}

} // namespace tonemoor
