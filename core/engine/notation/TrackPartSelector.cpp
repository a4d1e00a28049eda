/*
 * Decides whether a track can be practised one hand at a time and prepares a copy for the chosen
 * hand. select asks availableParts first, so a part that is not offered never reaches the
 * rewriting step. That step only relabels notes and leaves their number and order alone.
 */
#include "core/engine/notation/TrackPartSelector.h"

#include <algorithm>

namespace tonemoor {

namespace {
constexpr std::string_view backingPart = "backing";
} // namespace

std::string_view title(PracticePart part) {
    switch (part) {
    case PracticePart::both:
        return "Both hands";
    case PracticePart::left:
        return "Left hand";
    case PracticePart::right:
        return "Right hand";
    }
    return "";
}

std::vector<PracticePart> TrackPartSelector::availableParts(const TrackDefinition& track) {
    bool anyPlayer = false;
    bool anyLeft = false;
    bool anyRight = false;
    for (const auto& note : track.notes) {
        if (!note.isPlayer())
            continue;
        // One player note without a hand settles the answer for the whole track, whatever the
        // others hold.
        if (!note.hand)
            return {PracticePart::both};
        anyPlayer = true;
        anyLeft = anyLeft || *note.hand == NoteHand::left;
        anyRight = anyRight || *note.hand == NoteHand::right;
    }
    // A track with a single hand, or with no player notes, gets just `both`.
    if (anyPlayer && anyLeft && anyRight)
        return {PracticePart::both, PracticePart::left, PracticePart::right};
    return {PracticePart::both};
}

std::optional<TrackDefinition> TrackPartSelector::select(PracticePart part, const TrackDefinition& track) {
    const auto offered = availableParts(track);
    if (std::find(offered.begin(), offered.end(), part) == offered.end())
        return std::nullopt;
    if (part == PracticePart::both)
        return track;
    const NoteHand chosen = part == PracticePart::left ? NoteHand::left : NoteHand::right;
    // Works on a copy, so the caller's track keeps its parts.
    TrackDefinition result = track;
    // Notes that are not the player's keep the part they had.
    for (auto& note : result.notes)
        if (note.isPlayer() && note.hand != chosen)
            note.part = backingPart;
    return result;
}

} // namespace tonemoor
