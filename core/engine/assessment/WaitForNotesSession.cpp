/*
 * Follows live key presses against a track's player notes, either group by group, where notes
 * starting together form a chord pressed in any order, or as a strict line of single pitches. Both
 * ways select and order the notes first and refuse a track they cannot use. Each event then passes
 * one shared key filter that keeps the held keys up to date, so a key counts again only after its
 * release. A wrong key leaves the progress as it was.
 */
#include "core/engine/assessment/WaitForNotesSession.h"

#include "core/engine/assessment/PerformanceCapture.h"
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

constexpr double sameStartBeats = 1e-9;

bool isMIDIPitch(std::int64_t pitch) {
    return pitch >= 0 && pitch <= 127;
}

// The player notes in playing order, or none when a start beat could not be ordered.
std::optional<std::vector<TrackNote>> playerNotesInOrder(const TrackDefinition& track,
                                                         std::optional<NoteHand> hand) {
    std::vector<TrackNote> notes;
    // Without a hand, every player note is taken. Only a selected note's start can spoil the
    // result, so a non-finite beat in the other hand does no harm.
    for (const TrackNote& note : track.notes)
        if (note.isPlayer() && (!hand || note.hand == hand)) {
            if (!std::isfinite(note.startBeat))
                return std::nullopt;
            notes.push_back(note);
        }
    std::stable_sort(notes.begin(), notes.end(), PerformanceEvaluator::precedesInTargetOrder);
    return notes;
}

// The pitch of a live key going down. A live key coming up is taken out of `held`.
std::optional<std::uint8_t> keyPressed(const MIDIInputEvent& event, std::set<std::uint8_t>& held) {
    // The dereference below relies on isLiveKeyNote passing only messages that carry data1. A
    // press is returned without being added to `held`; the callers insert it themselves, because a
    // failed insertion tells them the key was already down.
    if (!isLiveKeyNote(event))
        return std::nullopt;
    const std::uint8_t pitch = *event.message.data1;
    if (event.message.kind == MIDIMessageKind::noteOn)
        return pitch;
    held.erase(pitch);
    return std::nullopt;
}

} // namespace

std::optional<WaitForNotesSession>
WaitForNotesSession::make(const TrackDefinition& track, std::optional<NoteHand> hand, ChordPitchPolicy policy,
                          std::optional<double> maximumChordSpreadSeconds) {
    const auto notes = playerNotesInOrder(track, hand);
    if (!notes || notes->empty())
        return std::nullopt;
    if (!std::all_of(notes->begin(), notes->end(),
                     [](const TrackNote& n) { return isMIDIPitch(n.pitch) && n.startBeat >= 0; }))
        return std::nullopt;
    if (maximumChordSpreadSeconds &&
        !(std::isfinite(*maximumChordSpreadSeconds) && *maximumChordSpreadSeconds >= 0))
        return std::nullopt;

    WaitForNotesSession session;
    for (const TrackNote& note : *notes) {
        // Each note is compared with the group's first note, not with the one before it, so tiny
        // gaps cannot add up: starts of 0, 0.6e-9 and 1.2e-9 give two groups, the third note
        // opening the second.
        if (session.groups.empty() ||
            !(std::abs(note.startBeat - session.groups.back().front().startBeat) < sameStartBeats))
            session.groups.emplace_back();
        auto& group = session.groups.back();
        if (std::any_of(group.begin(), group.end(),
                        [&](const TrackNote& other) { return other.pitch == note.pitch; }))
            return std::nullopt;
        group.push_back(note);
    }
    session.policy = policy;
    session.maximumChordSpreadSeconds = maximumChordSpreadSeconds;
    return session;
}

bool WaitForNotesSession::isComplete() const {
    return completedGroups == static_cast<std::int64_t>(groups.size());
}

const std::vector<TrackNote>* WaitForNotesSession::currentGroup() const {
    if (completedGroups < 0 || completedGroups >= static_cast<std::int64_t>(groups.size()))
        return nullptr;
    return &groups[static_cast<std::size_t>(completedGroups)];
}

std::optional<double> WaitForNotesSession::currentGroupStartBeat() const {
    const auto* group = currentGroup();
    if (!group)
        return std::nullopt;
    return group->front().startBeat;
}

std::vector<std::int64_t> WaitForNotesSession::missingPitches() const {
    std::vector<std::int64_t> missing;
    const auto* group = currentGroup();
    if (!group)
        return missing;
    for (const TrackNote& note : *group)
        if (!matchedIDs.contains(note.id))
            missing.push_back(note.pitch);
    std::sort(missing.begin(), missing.end());
    return missing;
}

WaitForNotesResult WaitForNotesSession::handle(const MIDIInputEvent& event, std::optional<double> seconds) {
    const auto pressed = keyPressed(event, heldPitches);
    const auto* current = currentGroup();
    // A release has already left the held set by this point, even when the event is ignored. The
    // insertion comes last, so a press after the final group is not recorded as held.
    if (!pressed || !current || !heldPitches.insert(*pressed).second)
        return WaitForNotesIgnored{};
    const std::uint8_t pitch = *pressed;

    const auto& group = *current;
    // Pitch classes apply to chords only: there a press of 72 can match a written 60, as both
    // leave 0 when divided by 12, while a single note needs its exact key. If several unmatched
    // notes fit, the first in group order is taken.
    const bool byPitchClass = policy == ChordPitchPolicy::pitchClass && group.size() >= 2;
    const auto candidate = std::find_if(group.begin(), group.end(), [&](const TrackNote& note) {
        if (matchedIDs.contains(note.id))
            return false;
        return byPitchClass ? note.pitch % 12 == pitch % 12 : note.pitch == pitch;
    });
    if (candidate == group.end())
        return WaitForNotesWrong{pitch, missingPitches()};

    // A press whose time is missing or not finite can still match, but it takes no part in the
    // spread check.
    const bool timed = seconds && std::isfinite(*seconds);
    if (maximumChordSpreadSeconds && group.size() >= 2 && timed && !matchedAtSeconds.empty()) {
        const auto first = std::min_element(matchedAtSeconds.begin(), matchedAtSeconds.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
        // With a spread of 0.5 s, a first key at 10.0 and this one at 10.6 are too far apart, so
        // the earlier matches are dropped and this key becomes the chord's first. Dropped keys
        // that are still down must be released before they can count again.
        if (*seconds - first->second > *maximumChordSpreadSeconds) {
            matchedIDs = {candidate->id};
            matchedAtSeconds = {{candidate->id, *seconds}};
            return WaitForNotesChordTooSpread{missingPitches()};
        }
    }
    matchedIDs.insert(candidate->id);
    if (timed)
        matchedAtSeconds[candidate->id] = *seconds;
    if (matchedIDs.size() < group.size())
        return WaitForNotesMatched{missingPitches()};

    ++completedGroups;
    matchedIDs.clear();
    matchedAtSeconds.clear();
    if (isComplete())
        return WaitForNotesComplete{};
    return WaitForNotesAdvanced{completedGroups, static_cast<std::int64_t>(groups.size())};
}

std::optional<NoteSequenceAttempt> NoteSequenceAttempt::make(const TrackDefinition& track) {
    const auto notes = playerNotesInOrder(track, std::nullopt);
    if (!notes || notes->empty())
        return std::nullopt;
    NoteSequenceAttempt attempt;
    for (std::size_t i = 0; i < notes->size(); ++i) {
        const TrackNote& note = (*notes)[i];
        if (note.chordGroupID || !isMIDIPitch(note.pitch))
            return std::nullopt;
        // Starts are compared exactly here, without the tolerance used for groups, so two notes
        // both on beat 1 give no attempt.
        if (i > 0 && !((*notes)[i - 1].startBeat < note.startBeat))
            return std::nullopt;
        attempt.targetPitches.push_back(static_cast<std::uint8_t>(note.pitch));
    }
    return attempt;
}

bool NoteSequenceAttempt::isComplete() const {
    return acceptedCount == static_cast<std::int64_t>(targetPitches.size());
}

NoteSequenceAttempt::Result NoteSequenceAttempt::accept(const MIDIInputEvent& event) {
    const auto pressed = keyPressed(event, heldPitches);
    const bool waiting =
        acceptedCount >= 0 && acceptedCount < static_cast<std::int64_t>(targetPitches.size());
    // A target of 60, 60 needs a release in between, since the second press is ignored while the
    // key is down. Wrong keys are held too.
    if (!pressed || !waiting || !heldPitches.insert(*pressed).second)
        return Ignored{};
    const std::uint8_t pitch = *pressed;
    const std::uint8_t expected = targetPitches[static_cast<std::size_t>(acceptedCount)];
    if (pitch != expected)
        return Incorrect{expected, pitch};
    ++acceptedCount;
    return Correct{acceptedCount, static_cast<std::int64_t>(targetPitches.size())};
}

} // namespace tonemoor
