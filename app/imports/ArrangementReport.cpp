/*
 * Compares the player's notes as written with those an arrangement kept, and counts the outcome
 * for each hand. make() is the base: it matches notes by id and sorts what is missing by the
 * reason the arrangement gave. improves() weighs two such reports against each other, and
 * fittingPassage() uses one to decide whether looking for a run of intact bars is worthwhile.
 * Backing notes are passed over throughout, since just notes with isPlayer() count.
 */
#include "app/imports/ArrangementReport.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tonemoor {

namespace {

// The arrangement's own words for each reason, by the start that tells them apart.
struct ReasonText {
    std::string_view start;
    DroppedReason reason;
};
// Tried from the top, and the first start that fits wins. The match is on exact text, so these
// starts have to change together with the arrangement's wording; a reason that fits none counts as
// `other`.
constexpr std::array<ReasonText, 4> reasonTexts{{
    {"Easy mode keeps", DroppedReason::easyMode},
    {"Cannot fit with the protected", DroppedReason::outsideKeys},
    {"Duplicates another", DroppedReason::doubled},
    {"Exceeds the simultaneous-note", DroppedReason::tooManyOrTooWide},
}};

// The position of a hand in the report's order: right, left, none.
std::size_t handSlot(const std::optional<NoteHand>& hand) {
    // The slot doubles as the place in the report, so right-hand notes come first and notes
    // without a hand last.
    if (!hand)
        return 2;
    return *hand == NoteHand::right ? 0 : 1;
}

// The reverse of handSlot; the two have to agree, or counts would be filed under the wrong hand.
std::optional<NoteHand> handOfSlot(std::size_t slot) {
    if (slot == 0)
        return NoteHand::right;
    if (slot == 1)
        return NoteHand::left;
    return std::nullopt;
}

} // namespace

const HandArrangement* ArrangementReport::find(std::optional<NoteHand> hand) const {
    // An empty `hand` is a value like the others here: it finds the entry for notes without a
    // hand. The pointer leads into `hands` and holds as long as that list isn't changed.
    const auto found = std::ranges::find(hands, hand, &HandArrangement::hand);
    return found == hands.end() ? nullptr : &*found;
}

bool ArrangementReport::dropsNotes() const {
    return std::ranges::any_of(hands, [](const HandArrangement& hand) { return hand.droppedCount() > 0; });
}

// The outer optional says whether a hand was lost, the inner one which. A filled outer with an
// empty inner means that the notes without a hand were lost. If several were lost, the first in
// report order is given.
std::optional<std::optional<NoteHand>> ArrangementReport::lostHand() const {
    for (const HandArrangement& hand : hands)
        if (hand.written > 0 && hand.kept == 0)
            return hand.hand;
    return std::nullopt;
}

DroppedReason ArrangementReports::reasonOf(const std::string& omittedReason) {
    for (const ReasonText& text : reasonTexts)
        if (std::string_view(omittedReason).starts_with(text.start))
            return text.reason;
    return DroppedReason::other;
}

ArrangementReport ArrangementReports::make(const TrackDefinition& practiceTrack,
                                           const ArrangementPreview& preview) {
    // The views in these tables point at the ids inside `preview`, so no strings are copied; the
    // tables end with the call, while the preview still lives.
    std::unordered_map<std::string_view, DroppedReason> omitted;
    // emplace keeps the entry that is there, so a note listed twice counts with its first reason.
    for (const OmittedArrangementNote& note : preview.omitted)
        omitted.emplace(note.noteID, reasonOf(note.reason));
    std::unordered_set<std::string_view> moved;
    for (const ArrangedPitchMove& move : preview.moves)
        moved.insert(move.noteID);
    std::unordered_set<std::string_view> kept;
    // Without a track nothing is kept, and every written note then counts as dropped.
    if (preview.track)
        for (const TrackNote& note : preview.track->notes)
            if (note.isPlayer())
                kept.insert(note.id);

    std::array<HandArrangement, 3> slots;
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].hand = handOfSlot(i);
    for (const TrackNote& note : practiceTrack.notes) {
        if (!note.isPlayer())
            continue;
        HandArrangement& hand = slots[handSlot(note.hand)];
        ++hand.written;
        if (kept.contains(note.id)) {
            ++hand.kept;
            // Moves are counted among the kept notes alone, so `moved` can't exceed `kept`.
            if (moved.contains(note.id))
                ++hand.moved;
        } else {
            // A missing note without a stated reason counts as `other`. That keeps the sum of
            // `dropped` equal to droppedCount(): with 10 written and 7 kept, the reasons add up to
            // 3.
            const auto reason = omitted.find(note.id);
            ++hand.dropped[reason == omitted.end() ? DroppedReason::other : reason->second];
        }
    }
    ArrangementReport report;
    for (HandArrangement& hand : slots)
        if (hand.written > 0)
            report.hands.push_back(std::move(hand));
    return report;
}

// Say the right hand kept 10 and the left 0 before, and the candidate keeps 8 and 6: the gain is
// -2 + 6 = 4, so it improves. Had it kept 0 and 16, it would be refused although the gain is 6,
// because the right hand is lost.
bool ArrangementReports::improves(const std::optional<ArrangementReport>& current,
                                  const ArrangementReport& candidate) {
    std::int64_t gained = 0;
    for (const HandArrangement& hand : candidate.hands) {
        // Without a current report, or without this hand in it, the count starts from 0 and each
        // kept note is a gain.
        const HandArrangement* before = current ? current->find(hand.hand) : nullptr;
        const std::int64_t keptBefore = before ? before->kept : 0;
        if (keptBefore > 0 && hand.kept == 0)
            return false;
        gained += hand.kept - keptBefore;
    }
    // The loop above sees the candidate's hands alone. A hand that kept notes before and has no
    // entry at all in the candidate is lost as well.
    if (current)
        for (const HandArrangement& hand : current->hands)
            if (hand.kept > 0 && !candidate.find(hand.hand))
                return false;
    return gained > 0;
}

std::optional<std::pair<std::int64_t, std::int64_t>>
ArrangementReports::fittingPassage(const TrackDefinition& practiceTrack, const ArrangementPreview& preview,
                                   const std::vector<PracticeWindow>& windows) {
    // Works in two passes: first the notes mark their bars, then a scan over the bars finds the
    // longest run without a dropped note in which both hands play.
    if (!preview.track || windows.empty())
        return std::nullopt;
    const ArrangementReport report = make(practiceTrack, preview);
    if (!report.find(NoteHand::left) || !report.find(NoteHand::right) || !report.dropsNotes())
        return std::nullopt;

    std::unordered_set<std::string_view> kept;
    for (const TrackNote& note : preview.track->notes)
        if (note.isPlayer())
            kept.insert(note.id);
    // Per bar: whether a note was dropped, and which hands keep a note there.
    struct Bar {
        bool dropped = false;
        bool right = false;
        bool left = false;
    };
    std::vector<Bar> bars(windows.size());
    for (const TrackNote& note : practiceTrack.notes) {
        if (!note.isPlayer())
            continue;
        // Finds the first window that starts after the note; the one before it is the note's bar,
        // which needs the windows sorted by start. With starts at 0, 4 and 8, a note at beat 5
        // finds the window at 8 and belongs to index 1, as does a note at exactly 4. A held note
        // counts in the bar where it starts.
        const auto window =
            std::upper_bound(windows.begin(), windows.end(), note.startBeat,
                             [](double beat, const PracticeWindow& w) { return beat < w.startBeat; });
        // The note starts before the first window and so belongs to no bar.
        if (window == windows.begin())
            continue;
        Bar& bar = bars[static_cast<std::size_t>(window - windows.begin() - 1)];
        // A dropped note spoils its bar whatever its hand. A kept note without a hand marks
        // nothing.
        if (!kept.contains(note.id))
            bar.dropped = true;
        else if (note.hand == NoteHand::right)
            bar.right = true;
        else if (note.hand == NoteHand::left)
            bar.left = true;
    }
    std::optional<std::pair<std::size_t, std::size_t>> best;
    std::size_t runStart = 0;
    bool right = false, left = false;
    // Goes one step past the last bar, so that a run reaching the end is closed by the same branch
    // as one that meets a dropped bar. The size has to be tested before bars[i] is read.
    for (std::size_t i = 0; i <= bars.size(); ++i) {
        if (i == bars.size() || bars[i].dropped) {
            // Strictly longer, so the earlier of two equal runs stays. With six bars and index 3
            // dropped, the run 0 to 2 has length 3; the run 4 to 5 has 6 - 4 = 2 and doesn't
            // replace it.
            if (right && left && i > runStart && (!best || i - runStart > best->second - best->first + 1))
                best = std::pair(runStart, i - 1);
            runStart = i + 1;
            right = left = false;
            continue;
        }
        // The hands are gathered over the whole run, so they needn't play in the same bar.
        right = right || bars[i].right;
        left = left || bars[i].left;
    }
    if (!best || (best->first == 0 && best->second + 1 == bars.size()))
        return std::nullopt;
    // Turns list positions into the bar numbers of the piece, which needn't start at the same
    // value.
    return std::pair(windows[best->first].barNumber, windows[best->second].barNumber);
}

} // namespace tonemoor
