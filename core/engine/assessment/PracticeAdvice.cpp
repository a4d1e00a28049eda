/*
 * Tallies weak notes per section, then scans the tallies for the largest. Assessed notes are tied
 * back to their written start beats by ID, and those starts, not the played onsets, decide which
 * section is charged.
 */
#include "core/engine/assessment/PracticeAdvice.h"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tonemoor::PracticeAdvice {

namespace {

// A matched note can still be weak: with a tolerance of 0.25 beats, an error above 0.15 counts.
constexpr double weakTimingShare = 0.6;

bool isWeak(const AssessedNote& note, double tolerance) {
    if (!note.matched())
        return true;
    // The calibrated error is preferred, so a delay in the audio route does not make notes look
    // weak.
    const auto error = note.adjustedOnsetErrorBeats ? note.adjustedOnsetErrorBeats : note.onsetErrorBeats;
    if (error && std::abs(*error) > weakTimingShare * tolerance)
        return true;
    // An unset result is not equal to false, so notes not judged for release or touch are not weak
    // on that account.
    return note.releaseWithinTolerance == false || note.velocityWithinTolerance == false;
}

} // namespace

std::optional<TrackSection> weakestSection(const TrackDefinition& track,
                                           const PerformanceAssessment& assessment,
                                           double onsetToleranceBeats) {
    if (assessment.passed || track.sections.size() < 2 || !std::isfinite(onsetToleranceBeats) ||
        onsetToleranceBeats < 0)
        return std::nullopt;

    // The first player note of each ID, as every lookup by ID takes.
    std::unordered_map<std::string_view, const TrackNote*> players;
    for (const TrackNote& note : track.notes)
        if (note.isPlayer())
            players.emplace(note.id, &note);

    std::vector<std::size_t> weakCounts(track.sections.size(), 0);
    for (const AssessedNote& note : assessment.notes) {
        if (!isWeak(note, onsetToleranceBeats))
            continue;
        const auto target = players.find(note.targetID);
        if (target == players.end())
            continue;
        const double start = target->second->startBeat;
        // A start on a boundary belongs to the section that begins there. If sections overlap, the
        // first listed takes the note, so it is counted once.
        for (std::size_t s = 0; s < track.sections.size(); ++s)
            if (track.sections[s].startBeat <= start && start < track.sections[s].endBeat) {
                ++weakCounts[s];
                break;
            }
    }

    std::optional<std::size_t> weakest;
    for (std::size_t s = 0; s < track.sections.size(); ++s) {
        if (weakCounts[s] == 0)
            continue;
        if (!weakest || weakCounts[s] > weakCounts[*weakest] ||
            (weakCounts[s] == weakCounts[*weakest] &&
             track.sections[s].startBeat < track.sections[*weakest].startBeat))
            weakest = s;
    }
    if (!weakest)
        return std::nullopt;
    return track.sections[*weakest];
}

} // namespace tonemoor::PracticeAdvice
