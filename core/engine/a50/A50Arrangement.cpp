/*
 * Fits a track's player notes to a key window and to a mode's limits on note count and stretch, in
 * one greedy pass. preview() splits and sorts the notes, finds one octave shift for the protected
 * ones, places those first and then offers the others in order. A candidate is shifted by
 * movedNote(), compared with the kept notes it overlaps and tested against the limits; a refusal
 * ends the run for a protected note but merely omits another. KeptNotes is the state both loops
 * share, so each answer depends on the notes kept before it.
 */
#include "core/engine/a50/A50Arrangement.h"

#include "core/base/NumberText.h"
#include "core/engine/time/MeterTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_set>

namespace tonemoor {

namespace {

// Widest stretch for one hand, in semitones. It replaces the mode's own span once every sounding
// note names a hand and both hands are in use.
constexpr std::int64_t handSpanLimit = 12;

// The table below is indexed by the mode's numeric value, so adding or reordering a mode in the
// enum needs the same change there.
struct ModeLimits {
    int simultaneousNotes;
    std::int64_t spanSemitones;
};
// In the modes' declaration order.
constexpr std::array<ModeLimits, 3> modeLimits{{{1, 12}, {2, 14}, {4, 18}}};

const std::string easyReason = "Easy mode keeps the selected melody";
const std::string unfitReason = "Cannot fit with the protected melody's octave shift";
const std::string duplicateReason = "Duplicates another selected note";
const std::string limitReason = "Exceeds the simultaneous-note or hand-span limit";

// Durations come from tick differences over the resolution, so a note's start plus its
// duration may land a rounding error past the next note's start: two notes sound together
// only when they share more than this.
constexpr double touchingTolerance = 1e-9;

double endBeat(const TrackNote& note) {
    return note.startBeat + note.durationBeats;
}

// NaN onsets sort last, so a bad onset can never break the sort's ordering rules.
bool onsetBefore(double a, double b) {
    // With one NaN the answer is true just when b is the NaN; with two it is false both ways, so
    // they tie.
    if (std::isnan(a) || std::isnan(b))
        return !std::isnan(a) && std::isnan(b);
    return a < b;
}

// Starts out inverted, so the first add() sets both ends and lowest > highest marks an empty
// range.
struct PitchRange {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();

    void add(std::int64_t pitch) {
        lowest = std::min(lowest, pitch);
        highest = std::max(highest, pitch);
    }
    // An empty range passes. That test must come first, as subtracting the inverted start values
    // would overflow.
    bool within(std::int64_t limit) const { return lowest > highest || highest - lowest <= limit; }
};

// The end is exclusive: a note from beat 0 lasting 1 sounds at 0 but not at 1, where the next note
// may start.
bool soundsAt(const TrackNote& note, double t) {
    return note.startBeat <= t && t < endBeat(note) - touchingTolerance;
}

// The limits at one moment, for the candidate and the overlapping notes sounding then.
bool withinLimitsAt(double t, const TrackNote& candidate, std::span<const TrackNote* const> overlapping,
                    ArrangementMode mode) {
    int count = 0;
    bool everyNoteHasHand = true;
    PitchRange all, left, right;
    const auto add = [&](const TrackNote& note) {
        ++count;
        all.add(note.pitch);
        if (!note.hand)
            everyNoteHasHand = false;
        else if (*note.hand == NoteHand::left)
            left.add(note.pitch);
        else
            right.add(note.pitch);
    };
    // The candidate is counted without a time test, so t must be a moment at which it sounds.
    add(candidate);
    for (const TrackNote* note : overlapping)
        if (soundsAt(*note, t))
            add(*note);
    if (count > A50Arrangement::simultaneousNoteLimit(mode))
        return false;
    // Two hands may sit far apart. Left 48 with right 72 passes, each hand spanning 0, though they
    // are 24 apart. If either note lacked a hand, the 24 would be held against the mode's span and
    // fail. Notes for one hand alone are also held to the mode's span.
    const bool bothHands = left.lowest <= left.highest && right.lowest <= right.highest;
    if (everyNoteHasHand && bothHands)
        return left.within(handSpanLimit) && right.within(handSpanLimit);
    return all.within(A50Arrangement::spanLimitSemitones(mode));
}

// Tests the limits at the candidate's start and at each onset inside it, the moments when notes
// join the sound. A candidate over beats 0 to 4 with kept notes starting at 1 and 3 is tested at
// 0, 1 and 3.
bool playableAmong(const TrackNote& candidate, std::span<const TrackNote* const> overlapping,
                   ArrangementMode mode) {
    const double start = candidate.startBeat;
    const double end = endBeat(candidate);
    if (!withinLimitsAt(start, candidate, overlapping, mode))
        return false;
    for (const TrackNote* note : overlapping)
        if (note->startBeat >= start && note->startBeat < end - touchingTolerance &&
            !withinLimitsAt(note->startBeat, candidate, overlapping, mode))
            return false;
    return true;
}

// A kept note ending at 1.0000000001 does not overlap a candidate starting at 1, because the
// shared stretch is below the tolerance.
bool overlaps(const TrackNote& kept, const TrackNote& candidate) {
    return kept.startBeat < endBeat(candidate) - touchingTolerance &&
           endBeat(kept) > candidate.startBeat + touchingTolerance;
}

// The kept notes ordered by onset, so the notes that can overlap a candidate are found by
// a binary search bounded by the longest kept duration instead of a walk over all of them.
class KeptNotes {
public:
    // Call with the full count before the first keep(): overlapping() hands out pointers into
    // notes_, and growing past the reserved room would leave them dangling.
    void reserve(std::size_t count) {
        notes_.reserve(count);
        byOnset_.reserve(count);
    }

    // Onsets must be finite for the searches to work; preview() passes only notes that movedNote()
    // accepted.
    void keep(TrackNote note) {
        maximumDuration_ = std::max(maximumDuration_, note.durationBeats);
        const auto place =
            std::upper_bound(byOnset_.begin(), byOnset_.end(), note.startBeat,
                             [&](double onset, std::size_t i) { return onset < notes_[i].startBeat; });
        // The new note's index is the size before it is added, so this comes before push_back.
        // Equal onsets stay in the order they were kept.
        byOnset_.insert(place, notes_.size());
        notes_.push_back(std::move(note));
    }

    // The kept notes that sound during `candidate`, into `into`.
    void overlapping(const TrackNote& candidate, std::vector<const TrackNote*>& into) const {
        into.clear();
        // No kept note that starts earlier than this can still sound at the candidate's start. For
        // a candidate at beat 100 and a longest duration of 4, reach is 4.000000105; the small
        // extra, scaled to the values, covers rounding.
        const double reach = maximumDuration_ + 1e-9 * (1 + std::abs(candidate.startBeat) + maximumDuration_);
        const double earliest = candidate.startBeat - reach;
        auto it = std::lower_bound(byOnset_.begin(), byOnset_.end(), earliest,
                                   [&](std::size_t i, double onset) { return notes_[i].startBeat < onset; });
        const double candidateEnd = endBeat(candidate);
        // Onsets rise along byOnset_, so the first one at or past the candidate's end closes the
        // search. overlaps() then drops notes that have already ended or merely touch.
        for (; it != byOnset_.end() && notes_[*it].startBeat < candidateEnd; ++it)
            if (overlaps(notes_[*it], candidate))
                into.push_back(&notes_[*it]);
    }

    // Call this last: byOnset_ still holds positions in the vector given away. The notes come out
    // in the order they were kept, not by onset.
    std::vector<TrackNote> take() { return std::move(notes_); }

private:
    std::vector<TrackNote> notes_;
    // Positions in notes_ rather than pointers, so they stay valid when notes_ grows.
    std::vector<std::size_t> byOnset_;
    double maximumDuration_ = 0;
};

// Exact comparison works because movedNote() leaves timing untouched and both pitches carry the
// same shift. A note with equal pitch and onset but another length is no duplicate and goes on to
// the limits test.
bool duplicatesOneOf(const TrackNote& note, std::span<const TrackNote* const> overlapping) {
    return std::any_of(overlapping.begin(), overlapping.end(), [&](const TrackNote* kept) {
        return kept->pitch == note.pitch && kept->startBeat == note.startBeat &&
               kept->durationBeats == note.durationBeats;
    });
}

template <class T> void sortByNoteID(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.noteID < b.noteID; });
}

// Leaves track empty, which makes succeeded() false. Moves made before the failure are still
// reported.
ArrangementPreview failedPreview(ArrangementMode mode, std::string issue,
                                 std::vector<ArrangedPitchMove> moves = {}) {
    sortByNoteID(moves);
    ArrangementPreview result;
    result.mode = mode;
    result.moves = std::move(moves);
    result.issue = std::move(issue);
    return result;
}

// The least shift in whole octaves, downward on a tie, that puts every protected pitch in
// the window.
std::optional<std::int64_t> uniformShift(const PitchRange& protectedPitches, std::int64_t lowestPitch,
                                         std::int64_t highestPitch) {
    // The pitches must already lie in 0 to 127, as preview() checks, so these sums cannot
    // overflow.
    const auto fits = [&](std::int64_t shift) {
        const std::int64_t low = protectedPitches.lowest + shift;
        const std::int64_t high = protectedPitches.highest + shift;
        return low >= 0 && high <= 127 && low >= lowestPitch && high <= highestPitch;
    };
    // Ten octaves, 120 semitones, is the largest whole-octave shift that can keep a pitch in 0 to
    // 127. For pitches 84 to 88 and a window of 36 to 72, shifts of 0, -12 and 12 fail and -24
    // gives 60 to 64.
    for (std::int64_t octaves = 0; octaves <= 10; ++octaves) {
        if (fits(-12 * octaves))
            return -12 * octaves;
        if (fits(12 * octaves))
            return 12 * octaves;
    }
    return std::nullopt;
}

} // namespace

std::string_view title(ArrangementMode mode) {
    switch (mode) {
    case ArrangementMode::easy:
        return "Easy";
    case ArrangementMode::standard:
        return "Standard";
    case ArrangementMode::fullA50:
        return "Full A50";
    }
    return {};
}

int A50Arrangement::simultaneousNoteLimit(ArrangementMode mode) {
    return modeLimits[static_cast<std::size_t>(mode)].simultaneousNotes;
}

std::int64_t A50Arrangement::spanLimitSemitones(ArrangementMode mode) {
    return modeLimits[static_cast<std::size_t>(mode)].spanSemitones;
}

std::optional<TrackNote> A50Arrangement::movedNote(const TrackNote& note, std::int64_t shiftSemitones,
                                                   std::int64_t lowestPitch, std::int64_t highestPitch) {
    // Timing is refused here because it is copied unchanged: a NaN onset would upset the ordered
    // search in KeptNotes.
    if (!std::isfinite(note.startBeat) || !(note.startBeat >= 0) || !std::isfinite(note.durationBeats) ||
        !(note.durationBeats > 0) || note.pitch < 0 || note.pitch > 127)
        return std::nullopt;
    std::int64_t moved = 0;
    // The overflow check runs first, so the range tests only ever see a true sum.
    if (__builtin_add_overflow(note.pitch, shiftSemitones, &moved) || moved < 0 || moved > 127 ||
        moved < lowestPitch || moved > highestPitch)
        return std::nullopt;
    TrackNote result = note;
    result.pitch = moved;
    // A shift of 12 keeps the spelling and a shift of 3 clears it. preview() passes multiples of
    // 12 alone, so its notes keep theirs.
    if (shiftSemitones % 12 != 0)
        result.spelling.reset();
    return result;
}

// Runs the same limits test as preview() for callers with a plain list, scanning all of it.
// Duplicates and the key window are not checked.
bool A50Arrangement::isPlayable(const TrackNote& candidate, const std::vector<TrackNote>& kept,
                                ArrangementMode mode) {
    std::vector<const TrackNote*> overlapping;
    for (const TrackNote& note : kept)
        if (overlaps(note, candidate))
            overlapping.push_back(&note);
    return playableAmong(candidate, overlapping, mode);
}

ArrangementPreview A50Arrangement::preview(const TrackDefinition& track,
                                           const std::set<std::string>& protectedNoteIDs,
                                           ArrangementMode mode, std::int64_t lowestPitch,
                                           std::int64_t highestPitch) {
    std::vector<const TrackNote*> protectedNotes, otherNotes;
    std::unordered_set<std::string_view> playerIDs;
    std::size_t playerCount = 0;
    for (const TrackNote& note : track.notes) {
        if (!note.isPlayer())
            continue;
        // Counts notes, not ids: two notes sharing an id count twice, and protecting that id
        // protects both.
        ++playerCount;
        playerIDs.insert(note.id);
        (protectedNoteIDs.count(note.id) ? protectedNotes : otherNotes).push_back(&note);
    }
    const bool everyProtectedIsPlayer =
        std::all_of(protectedNoteIDs.begin(), protectedNoteIDs.end(),
                    [&](const std::string& id) { return playerIDs.count(id) > 0; });
    // A protected id that is unknown, or names a note outside the player part, refuses the whole
    // request. So does a window whose two ends are equal.
    if (playerCount == 0 || playerCount > static_cast<std::size_t>(A50Arrangement::maximumPlayerNotes) ||
        protectedNoteIDs.empty() || !everyProtectedIsPlayer || lowestPitch >= highestPitch)
        return failedPreview(mode, "Choose a main part; an A50 version takes at most 5,000 notes to play.");

    std::stable_sort(protectedNotes.begin(), protectedNotes.end(),
                     [](const TrackNote* a, const TrackNote* b) {
                         if (a->startBeat != b->startBeat)
                             return onsetBefore(a->startBeat, b->startBeat);
                         return a->id < b->id;
                     });
    // Order decides who gets the room, and lower pitches go first at equal onsets. In standard
    // mode, with melody note 72 sounding, 60 and 64 on the same beat compete for one place: 60 is
    // kept and 64 would be a third note, so it is omitted.
    std::stable_sort(otherNotes.begin(), otherNotes.end(), [](const TrackNote* a, const TrackNote* b) {
        if (a->startBeat != b->startBeat)
            return onsetBefore(a->startBeat, b->startBeat);
        if (a->pitch != b->pitch)
            return a->pitch < b->pitch;
        return a->id < b->id;
    });

    PitchRange protectedPitches;
    bool protectedPitchesValid = true;
    // The range takes in invalid pitches too, so the refusal text shows the real extremes; the
    // flag keeps them away from uniformShift().
    for (const TrackNote* note : protectedNotes) {
        protectedPitches.add(note->pitch);
        protectedPitchesValid = protectedPitchesValid && note->pitch >= 0 && note->pitch <= 127;
    }
    const std::optional<std::int64_t> shift =
        protectedPitchesValid ? uniformShift(protectedPitches, lowestPitch, highestPitch) : std::nullopt;
    if (!shift)
        return failedPreview(mode,
                             "The main part spans MIDI " + integerText(protectedPitches.lowest) + "\u2013" +
                                 integerText(protectedPitches.highest) +
                                 ", too wide for one A50 layout without a panel change. Choose a shorter "
                                 "passage or a simpler reviewed arrangement.");

    KeptNotes kept;
    kept.reserve(playerCount);
    std::vector<ArrangedPitchMove> moves;
    std::vector<OmittedArrangementNote> omitted;
    std::vector<const TrackNote*> overlapping;
    // A move is recorded only when the pitch changed, so a shift of 0 leaves moves empty.
    const auto keep = [&](const TrackNote& original, TrackNote moved) {
        if (moved.pitch != original.pitch)
            moves.push_back({original.id, original.pitch, moved.pitch});
        kept.keep(std::move(moved));
    };

    for (const TrackNote* note : protectedNotes) {
        std::optional<TrackNote> moved = movedNote(*note, *shift, lowestPitch, highestPitch);
        // The shift already fits every protected pitch, so a refusal here comes from the timing,
        // such as a duration of 0.
        if (!moved)
            return failedPreview(mode,
                                 "The main part's note at " +
                                     MeterTimeline::placeText(track.meterMap, note->startBeat) +
                                     " cannot fit the A50's keys.",
                                 std::move(moves));
        kept.overlapping(*moved, overlapping);
        // Protected notes get no duplicate test, so two identical ones count as two keys and fail
        // in easy mode, whose limit is 1.
        if (!playableAmong(*moved, overlapping, mode))
            return failedPreview(mode,
                                 "The main part needs more keys at once, or a wider stretch, than " +
                                     std::string(title(mode)) + " allows near " +
                                     MeterTimeline::placeText(track.meterMap, note->startBeat) + ".",
                                 std::move(moves));
        keep(*note, std::move(*moved));
    }

    for (const TrackNote* note : otherNotes) {
        if (mode == ArrangementMode::easy) {
            omitted.push_back({note->id, easyReason});
            continue;
        }
        // The melody's shift applies here as well; a note it pushes out of the window is omitted,
        // not moved by another octave.
        std::optional<TrackNote> moved = movedNote(*note, *shift, lowestPitch, highestPitch);
        if (!moved) {
            omitted.push_back({note->id, unfitReason});
            continue;
        }
        kept.overlapping(*moved, overlapping);
        // Must come before the limits test: in standard mode a copy of a lone melody note makes
        // two notes with a span of 0, which would pass.
        if (duplicatesOneOf(*moved, overlapping))
            omitted.push_back({note->id, duplicateReason});
        else if (!playableAmong(*moved, overlapping, mode))
            omitted.push_back({note->id, limitReason});
        else
            keep(*note, std::move(*moved));
    }

    TrackDefinition arranged{track.id + "_" + std::string(toRaw(mode)),
                             track.tempoMap,
                             track.meterMap,
                             kept.take(),
                             track.sections,
                             track.backingAudio,
                             track.panelActions};
    // Merges melody and other notes, which were kept in two passes. Plain < is enough, since
    // movedNote() let only finite onsets through.
    std::stable_sort(arranged.notes.begin(), arranged.notes.end(),
                     [](const TrackNote& a, const TrackNote& b) {
                         if (a.startBeat != b.startBeat)
                             return a.startBeat < b.startBeat;
                         return a.id < b.id;
                     });
    // Backing notes are added after the sort, unshifted and in their source order, so the list as
    // a whole is not ordered by onset.
    for (const TrackNote& note : track.notes)
        if (note.part == "backing")
            arranged.notes.push_back(note);

    sortByNoteID(moves);
    sortByNoteID(omitted);
    ArrangementPreview result;
    result.mode = mode;
    result.track = std::move(arranged);
    result.uniformShiftSemitones = *shift;
    result.moves = std::move(moves);
    result.omitted = std::move(omitted);
    return result;
}

} // namespace tonemoor
