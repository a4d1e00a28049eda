/*
 * Works out where player notes and beat lines stand in a window of time, with the play position at
 * 1 and the end of the lookahead at 0. IndexedFallingNoteProjection::make converts beats to
 * seconds once and sorts the notes by onset, so its queries can start from a binary search;
 * FallingNoteProjection::frame converts the track on every call and searches nothing. Both use
 * placeNote and appendGuides, then finishFrame to fix the order. A looping track is laid out as
 * passes, each one cycle length after the last.
 */
#include "core/engine/playback/FallingNoteProjection.h"

#include "core/engine/a50/A50KeyMap.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

constexpr double barLineTolerance = 0.000001;
constexpr double upcomingReleaseSlack = 0.01;
// Beyond this, consecutive whole beats are no longer distinct doubles.
constexpr double largestGuideBeat = 9007199254740992.0;

// The lookahead is a divisor in verticalPosition, so it must be above zero. A negative position is
// accepted: it is a time before the track starts.
bool isValidFrameRequest(double positionSeconds, double lookaheadSeconds) {
    return std::isfinite(positionSeconds) && std::isfinite(lookaheadSeconds) && lookaheadSeconds > 0 &&
           lookaheadSeconds <= IndexedFallingNoteProjection::maximumLookahead;
}

// The loop length is the time of the last written beat. It must be above zero because the pass
// counts divide by it.
std::optional<double> cycleLengthOf(const TrackDefinition& track, const TempoTimeline& timeline) {
    const auto seconds = timeline.seconds(track.lastWrittenBeat());
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    return seconds;
}

// Seconds from the start of a pass, not from the start of playback.
struct NoteTimes {
    double onset;
    double release;
};

std::optional<NoteTimes> noteTimes(const TrackNote& note, const TempoTimeline& timeline) {
    if (!std::isfinite(note.startBeat) || !(note.startBeat >= 0))
        return std::nullopt;
    // The end is converted as a beat of its own instead of adding a length in seconds, so a tempo
    // change inside the note is counted.
    const double endBeat = note.startBeat + note.durationBeats;
    if (!std::isfinite(endBeat) || !(endBeat >= 0))
        return std::nullopt;
    const auto onset = timeline.seconds(note.startBeat);
    const auto release = timeline.seconds(endBeat);
    // A note of no length is refused here, so every accepted note ends after it starts.
    if (!onset || !release || !(*onset < *release))
        return std::nullopt;
    return NoteTimes{*onset, *release};
}

std::optional<int> keyIndex(std::int64_t pitch, std::int64_t octaveShift, std::int64_t transposeSemitones) {
    const auto key = A50KeyMap::key(pitch, octaveShift, transposeSemitones);
    if (!key)
        return std::nullopt;
    return key->index;
}

bool isBarLine(double beat, const std::vector<MeterChange>& meterMap) {
    // Walks back from the last change to the latest one that has begun by this beat, which relies
    // on the map being in beat order.
    for (auto change = meterMap.rbegin(); change != meterMap.rend(); ++change) {
        if (!(change->startBeat <= beat))
            continue;
        // Beats are quarter notes: 6/8 gives 6 * 4 / 8 = 3. If that metre starts at beat 8, bar
        // lines fall on 8, 11 and 14.
        const double beatsPerBar =
            static_cast<double>(change->numerator) * 4 / static_cast<double>(change->denominator);
        return beatsPerBar > 0 &&
               std::abs(std::fmod(beat - change->startBeat, beatsPerBar)) < barLineTolerance;
    }
    // Before the first change, or with an empty map, bars have four beats counted from beat 0.
    return std::abs(std::fmod(beat, 4.0)) < barLineTolerance;
}

// The vertical place of an event at `seconds` within the pass that starts at `passOffset`.
double verticalPosition(double passOffset, double seconds, double positionSeconds, double lookaheadSeconds) {
    // With position 10 and lookahead 4, an event at 12 stands at 1 - 2/4 = 0.5. Later events have
    // smaller values, and those already past go above 1.
    return 1 - (passOffset + seconds - positionSeconds) / lookaheadSeconds;
}

// The whole beats of one loop pass that lie in the window, at most 65 of them.
void appendGuides(const TempoTimeline& timeline, const std::vector<MeterChange>& meterMap, double cycleLength,
                  double passOffset, double positionSeconds, double lookaheadSeconds,
                  std::vector<FallingBeatGuide>& into) {
    // Cuts the window down to this pass and expresses it in the pass's own time, from 0 to the
    // cycle length.
    const double start = std::max(positionSeconds - passOffset, 0.0);
    const double end = std::min(positionSeconds + lookaheadSeconds - passOffset, cycleLength);
    // True when the window misses the pass altogether.
    if (!(start <= end))
        return;
    const auto startBeat = timeline.beat(start);
    const auto endBeat = timeline.beat(end);
    if (!startBeat || !endBeat)
        return;
    // Rounding inwards keeps to whole beats inside the window: from 2.3 to 6.8 the guides are 3,
    // 4, 5 and 6.
    const double first = std::max(std::ceil(*startBeat), 0.0);
    const double last =
        std::min(std::floor(*endBeat),
                 first + static_cast<double>(IndexedFallingNoteProjection::maximumGuidesPerPass - 1));
    if (!(first <= largestGuideBeat))
        return;
    for (double beat = first; beat <= last; beat += 1) {
        const auto seconds = timeline.seconds(beat);
        if (!seconds)
            continue;
        const double y = verticalPosition(passOffset, *seconds, positionSeconds, lookaheadSeconds);
        // Going from seconds to beats and back can round a beat at the edge to just outside the
        // window.
        if (!(y >= 0 && y <= 1))
            continue;
        // The beat number starts again from 0 in every pass.
        into.push_back({static_cast<std::int64_t>(beat), y, isBarLine(beat, meterMap)});
    }
}

// Puts the frame in its published order; the unmapped list keeps each ID once.
void finishFrame(FallingNoteFrameBuffers& frame) {
    // The two projections add blocks in different orders, one pass by pass and the other note by
    // note. Ties are therefore broken by ID, top and pitch, so the order of adding does not show
    // in the result.
    std::sort(frame.blocks.begin(), frame.blocks.end(), [](const auto& a, const auto& b) {
        if (a.bottom != b.bottom)
            return a.bottom < b.bottom;
        if (a.noteID != b.noteID)
            return a.noteID < b.noteID;
        if (a.top != b.top)
            return a.top < b.top;
        return a.pitch < b.pitch;
    });
    std::sort(frame.guides.begin(), frame.guides.end(), [](const auto& a, const auto& b) {
        if (a.y != b.y)
            return a.y < b.y;
        // The end of one pass and beat 0 of the next can share a place; the lower beat then comes
        // first.
        return a.beat < b.beat;
    });
    std::sort(frame.unmappedNoteIDs.begin(), frame.unmappedNoteIDs.end());
    // unique removes only neighbours that are equal, so the sort has to come before it.
    frame.unmappedNoteIDs.erase(std::unique(frame.unmappedNoteIDs.begin(), frame.unmappedNoteIDs.end()),
                                frame.unmappedNoteIDs.end());
}

// Adds the note's block when any of it lies inside the window.
void placeNote(std::string_view id, std::int64_t pitch, int key, NoteTimes times, double passOffset,
               double positionSeconds, double lookaheadSeconds, FallingNoteFrameBuffers& into) {
    // The onset is the lower edge and has the larger value. With position 10 and lookahead 4, a
    // note from 9 to 11 has bottom 1.25 and top 0.75; it is kept whole and not cut at 1.
    const double bottom = verticalPosition(passOffset, times.onset, positionSeconds, lookaheadSeconds);
    const double top = verticalPosition(passOffset, times.release, positionSeconds, lookaheadSeconds);
    // Both tests are strict: a note starting exactly at the end of the window, or ending exactly
    // at the position, gets no block.
    if (bottom > 0 && top < 1)
        into.blocks.push_back({id, pitch, key, top, bottom});
}

} // namespace

void FallingNoteFrameBuffers::clear() {
    blocks.clear();
    guides.clear();
    unmappedNoteIDs.clear();
}

// The block IDs in the buffers are views of strings held by the projection or the track. Copying
// them here lets the frame outlive both.
FallingNoteFrame FallingNoteFrameBuffers::frame() const {
    FallingNoteFrame result;
    result.blocks.reserve(blocks.size());
    for (const Block& block : blocks)
        result.blocks.push_back(
            {std::string(block.noteID), block.pitch, block.physicalKeyIndex, block.top, block.bottom});
    result.guides = guides;
    result.unmappedNoteIDs.assign(unmappedNoteIDs.begin(), unmappedNoteIDs.end());
    return result;
}

// Expects notes sorted by onset and the longest duration among them, as make supplies; the
// searches depend on both.
IndexedFallingNoteProjection::IndexedFallingNoteProjection(TempoTimeline timeline,
                                                           std::vector<MeterChange> meterMap,
                                                           std::vector<TimedNote> notes,
                                                           double maximumDuration, double cycleLength)
    : timeline_(std::move(timeline)), meterMap_(std::move(meterMap)), notes_(std::move(notes)),
      maximumDuration_(maximumDuration), cycleLength_(cycleLength) {}

// One player note with unusable times refuses the whole track. Other notes are skipped before
// their times are looked at.
std::optional<IndexedFallingNoteProjection> IndexedFallingNoteProjection::make(const TrackDefinition& track) {
    auto timeline = TempoTimeline::make(track.tempoMap);
    if (!timeline)
        return std::nullopt;
    const auto cycleLength = cycleLengthOf(track, *timeline);
    if (!cycleLength)
        return std::nullopt;
    std::vector<TimedNote> notes;
    double maximumDuration = 0;
    for (const TrackNote& note : track.notes) {
        if (!note.isPlayer())
            continue;
        const auto times = noteTimes(note, *timeline);
        if (!times)
            return std::nullopt;
        notes.push_back({note.id, note.pitch, times->onset, times->release});
        // The longest duration tells later searches how far back a sounding note can have started.
        maximumDuration = std::max(maximumDuration, times->release - times->onset);
    }
    // Onset order is what the binary search and the early loop exits rely on. Notes with equal
    // onset and ID keep their order in the track.
    std::stable_sort(notes.begin(), notes.end(), [](const TimedNote& a, const TimedNote& b) {
        if (a.onset != b.onset)
            return a.onset < b.onset;
        return a.id < b.id;
    });
    return IndexedFallingNoteProjection(std::move(*timeline), track.meterMap, std::move(notes),
                                        maximumDuration, *cycleLength);
}

// No earlier note can still sound at `seconds`, since none lasts longer than the longest.
std::size_t IndexedFallingNoteProjection::firstNoteReaching(double seconds) const {
    // If the longest note lasts 3 seconds, a search at 10 starts from onset 7. Shorter notes found
    // from there may be over already, so callers still check the release.
    return firstNoteFrom(seconds - maximumDuration_);
}

std::size_t IndexedFallingNoteProjection::firstNoteFrom(double earliestOnset) const {
    const auto it = std::lower_bound(notes_.begin(), notes_.end(), earliestOnset,
                                     [](const TimedNote& note, double onset) { return note.onset < onset; });
    // Equals the number of notes when all of them start earlier, and the callers' loops then do
    // nothing.
    return static_cast<std::size_t>(it - notes_.begin());
}

bool IndexedFallingNoteProjection::frame(std::int64_t octaveShift, std::int64_t transposeSemitones,
                                         bool looping, double positionSeconds, double lookaheadSeconds,
                                         FallingNoteFrameBuffers& into) const {
    // Comes before the checks, so a refused request leaves empty buffers and not the last frame.
    into.clear();
    if (!isValidFrameRequest(positionSeconds, lookaheadSeconds))
        return false;
    double firstPass = 0;
    double lastPass = 0;
    if (looping) {
        // Skips passes whose notes have all ended. With cycle 8, position 17, lookahead 4 and
        // longest note 2, floor(15 / 8) = 1 and floor(21 / 8) = 2, so passes 1 and 2 are drawn.
        firstPass = std::max(std::floor((positionSeconds - maximumDuration_) / cycleLength_), 0.0);
        lastPass = std::max(std::floor((positionSeconds + lookaheadSeconds) / cycleLength_), firstPass);
        // Also refuses passes too far out to count, where the difference is not finite.
        if (!(lastPass - firstPass <= static_cast<double>(maximumPasses - 1)))
            return false;
    }
    // The difference is known to be small by now, so the cast cannot overflow. Without looping
    // this is one pass.
    const auto passCount = static_cast<int>(lastPass - firstPass) + 1;
    for (int k = 0; k < passCount; ++k) {
        const double passOffset = cycleLength_ * (firstPass + k);
        const double localPosition = positionSeconds - passOffset;
        const double localHorizon = positionSeconds + lookaheadSeconds - passOffset;
        // The first onset beyond the horizon ends the loop, since all later notes start no
        // earlier.
        for (std::size_t i = firstNoteReaching(localPosition);
             i < notes_.size() && notes_[i].onset <= localHorizon; ++i) {
            const TimedNote& note = notes_[i];
            if (note.release <= localPosition)
                continue;
            const auto key = keyIndex(note.pitch, octaveShift, transposeSemitones);
            // Only notes that touch the window are reported as unmapped here.
            if (!key)
                into.unmappedNoteIDs.push_back(note.id);
            else
                placeNote(note.id, note.pitch, *key, {note.onset, note.release}, passOffset, positionSeconds,
                          lookaheadSeconds, into);
        }
        appendGuides(timeline_, meterMap_, cycleLength_, passOffset, positionSeconds, lookaheadSeconds,
                     into.guides);
    }
    finishFrame(into);
    return true;
}

std::optional<FallingNoteFrame> IndexedFallingNoteProjection::frame(std::int64_t octaveShift,
                                                                    std::int64_t transposeSemitones,
                                                                    bool looping, double positionSeconds,
                                                                    double lookaheadSeconds) const {
    FallingNoteFrameBuffers buffers;
    if (!frame(octaveShift, transposeSemitones, looping, positionSeconds, lookaheadSeconds, buffers))
        return std::nullopt;
    return buffers.frame();
}

std::vector<std::string> IndexedFallingNoteProjection::upcomingNoteIDs(std::int64_t count, bool looping,
                                                                       double positionSeconds) const {
    // Notes already sounding are included.
    return nextNoteIDs(count, looping, positionSeconds, true);
}

std::vector<std::string> IndexedFallingNoteProjection::startingNoteIDs(std::int64_t count, bool looping,
                                                                       double positionSeconds) const {
    // Leaves out held notes, except those that began within the small slack before the position.
    return nextNoteIDs(count, looping, positionSeconds, false);
}

std::vector<std::string> IndexedFallingNoteProjection::nextNoteIDs(std::int64_t count, bool looping,
                                                                   double positionSeconds,
                                                                   bool sounding) const {
    std::vector<std::string> ids;
    if (!std::isfinite(positionSeconds) || count <= 0 || notes_.empty())
        return ids;
    // Looping can name each note at most twice.
    const std::size_t wanted =
        std::min(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(2 * notes_.size()));
    double position = positionSeconds;
    // Brings the position into the first pass: with cycle 8, 19 becomes 3. A position before the
    // start counts as 0.
    if (looping)
        position = std::fmod(std::max(position, 0.0), cycleLength_);
    const std::size_t first =
        sounding ? firstNoteReaching(position) : firstNoteFrom(position - upcomingReleaseSlack);
    // When only starting notes are wanted, the release test passes every one, because a release is
    // later than its onset.
    for (std::size_t i = first; i < notes_.size() && ids.size() < wanted; ++i)
        if (notes_[i].release >= position - upcomingReleaseSlack)
            ids.push_back(notes_[i].id);
    // Goes on into the next pass, so an ID can come up again. With notes a, b and c, just before c
    // starts, asking for four starting notes gives c, a, b, c.
    if (looping)
        for (std::size_t i = 0; i < notes_.size() && ids.size() < wanted; ++i)
            ids.push_back(notes_[i].id);
    return ids;
}

std::vector<std::int64_t> IndexedFallingNoteProjection::soundingPitches(bool looping,
                                                                        double positionSeconds) const {
    std::vector<std::int64_t> pitches;
    // Nothing sounds before the track starts.
    if (!std::isfinite(positionSeconds) || positionSeconds < 0)
        return pitches;
    const double position = looping ? std::fmod(positionSeconds, cycleLength_) : positionSeconds;
    for (std::size_t i = firstNoteReaching(position); i < notes_.size() && notes_[i].onset <= position; ++i)
        if (notes_[i].release > position)
            pitches.push_back(notes_[i].pitch);
    std::ranges::sort(pitches);
    // Two notes holding the same pitch give one entry.
    pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
    return pitches;
}

std::optional<FallingNoteFrame> FallingNoteProjection::frame(const TrackDefinition& track,
                                                             std::int64_t octaveShift,
                                                             std::int64_t transposeSemitones, bool looping,
                                                             double positionSeconds,
                                                             double lookaheadSeconds) {
    if (!isValidFrameRequest(positionSeconds, lookaheadSeconds))
        return std::nullopt;
    const auto timeline = TempoTimeline::make(track.tempoMap);
    if (!timeline)
        return std::nullopt;
    const auto cycleLength = cycleLengthOf(track, *timeline);
    if (!cycleLength)
        return std::nullopt;
    double lastPass = 0;
    if (looping) {
        // Passes are counted from 0, so the limit applies to the distance from the start and not
        // just to the window. With cycle 8, position 17 and lookahead 4, ceil(21 / 8) = 3 gives
        // passes 0 to 3; pass 3 starts at 24 and adds nothing.
        lastPass = std::ceil((lookaheadSeconds + std::max(positionSeconds, 0.0)) / *cycleLength);
        if (!(lastPass <= static_cast<double>(IndexedFallingNoteProjection::maximumPasses - 1)))
            return std::nullopt;
    }
    const auto passCount = static_cast<int>(lastPass) + 1;

    FallingNoteFrameBuffers buffers;
    for (const TrackNote& note : track.notes) {
        if (!note.isPlayer())
            continue;
        // The key is looked up before the times, so an unmapped note is listed wherever it lies in
        // the track and its times are not checked.
        const auto key = keyIndex(note.pitch, octaveShift, transposeSemitones);
        if (!key) {
            buffers.unmappedNoteIDs.push_back(note.id);
            continue;
        }
        const auto times = noteTimes(note, *timeline);
        if (!times)
            return std::nullopt;
        // Passes outside the window need no test here, as placeNote drops their blocks.
        for (int pass = 0; pass < passCount; ++pass)
            placeNote(note.id, note.pitch, *key, *times, *cycleLength * pass, positionSeconds,
                      lookaheadSeconds, buffers);
    }
    for (int pass = 0; pass < passCount; ++pass)
        appendGuides(*timeline, track.meterMap, *cycleLength, *cycleLength * pass, positionSeconds,
                     lookaheadSeconds, buffers.guides);
    // Sorting and removing repeats must come before the copy, which keeps the order it finds.
    finishFrame(buffers);
    return buffers.frame();
}

} // namespace tonemoor
