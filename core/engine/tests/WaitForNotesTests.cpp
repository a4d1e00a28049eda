/*
 * Checks two ways of judging keys against the written notes without a clock setting the pace. A
 * WaitForNotesSession sorts the player notes into groups that start together, stays on one until
 * its pitches are matched, then moves to the next; each event handed in returns one result. A
 * NoteSequenceAttempt does the same for single notes in a row. Both remember which keys are held,
 * so a key counts again only after it is released, and both ignore simulated input.
 */
#include "core/engine/assessment/WaitForNotesSession.h"

#include "core/engine/tests/TakeFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using namespace fixtures;
using Pitches = std::vector<std::int64_t>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

MIDIInputEvent event(std::vector<std::uint8_t> bytes, MIDIInputOrigin origin = MIDIInputOrigin::hardware,
                     MIDIStream stream = MIDIStream::liveKeys) {
    // The first field stays 0: where the time of a press matters, it is passed to handle
    // separately.
    return {0, origin, stream, MIDIMessage::fromBytes(bytes)};
}
MIDIInputEvent down(std::uint8_t pitch) {
    // 0x90 is note on and 0x80 note off, both on the first MIDI channel.
    return event({0x90, pitch, 90});
}
MIDIInputEvent up(std::uint8_t pitch) {
    return event({0x80, pitch, 0});
}

TrackNote inHand(TrackNote note, std::optional<NoteHand> hand) {
    note.hand = hand;
    return note;
}

TEST(WaitForNotesSession, RefusesTracksItCannotWaitOn) {
    struct Case {
        std::string name;
        std::vector<TrackNote> notes;
        std::optional<double> spread = std::nullopt;
        std::optional<NoteHand> hand = std::nullopt;
    };
    // A hand filter leaves out notes without a hand too, so nothing remains for the right hand. In
    // the last case the starts differ by 5e-10 beats, which puts both notes in one group, where a
    // second 60 could not be told from the first.
    const Case cases[] = {
        {"no player note", {backing("x", 60, 0)}},
        {"only the other hand or none",
         {inHand(target("a", 60, 0), NoteHand::left), target("b", 62, 1)},
         std::nullopt,
         NoteHand::right},
        {"pitch 128", {target("a", 128, 0)}},
        {"negative pitch", {target("a", -1, 0)}},
        {"negative start", {target("a", 60, -0.5)}},
        {"start not a number", {target("a", 60, 0), target("b", 62, nan)}},
        {"negative spread", {target("a", 60, 0)}, -0.1},
        {"spread not a number", {target("a", 60, 0)}, nan},
        {"one pitch twice in a group", {target("a", 60, 4), target("b", 60, 4.0000000005)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaitForNotesSession::make(track(c.notes), c.hand, ChordPitchPolicy::exactVoicing, c.spread),
                  std::nullopt)
            << c.name;
}

TEST(WaitForNotesSession, GroupsNotesThatStartTogether) {
    // The notes are given in reverse. "c" starts 5e-10 beats after "b" and joins it; "d" starts
    // 2e-9 after and gets a group of its own.
    const auto session =
        WaitForNotesSession::make(track({target("d", 67, 4.000000002), target("c", 64, 4.0000000005),
                                         target("b", 60, 4), backing("x", 40, 4), target("a", 48, 0)}),
                                  std::nullopt, ChordPitchPolicy::exactVoicing, std::nullopt);
    ASSERT_TRUE(session.has_value());
    std::vector<std::vector<std::string>> ids;
    for (const auto& group : session->groups) {
        ids.emplace_back();
        for (const auto& note : group)
            ids.back().push_back(note.id);
    }
    EXPECT_EQ(ids, (std::vector<std::vector<std::string>>{{"a"}, {"b", "c"}, {"d"}}));
    EXPECT_EQ(session->completedGroups, 0);
    EXPECT_EQ(session->currentGroupStartBeat(), 0.0);
    EXPECT_EQ(session->missingPitches(), Pitches{48});

    // A hand filter drops the notes of the other hand and those without one.
    const auto right =
        WaitForNotesSession::make(track({inHand(target("a", 60, 0), NoteHand::right),
                                         inHand(target("b", 48, 0), NoteHand::left), target("c", 50, 1)}),
                                  NoteHand::right, ChordPitchPolicy::exactVoicing, std::nullopt);
    ASSERT_TRUE(right.has_value());
    ASSERT_EQ(right->groups.size(), 1u);
    EXPECT_EQ(right->groups[0].size(), 1u);
}

struct Step {
    MIDIInputEvent event;
    std::optional<double> seconds;
    WaitForNotesResult result;
};

TEST(WaitForNotesSession, WaitsForEachGroupInTurn) {
    // The notes of the chord share a group ID, which lets the pitch-class policy accept other
    // octaves: 72, 52 and 79 are C, E and G like 60, 64 and 67. "z" has no such ID, so it needs 60
    // itself and 72 is wrong.
    const std::vector<TrackNote> chordThenC{target("c", 60, 0, 1, "cmaj"), target("e", 64, 0, 1, "cmaj"),
                                            target("g", 67, 0, 1, "cmaj"), target("z", 60, 1)};
    // Two groups with the same pitch, so a key still down from the first must not complete the
    // second.
    const std::vector<TrackNote> twoCs{target("a", 60, 0), target("b", 60, 1)};
    // The spread is the time between the keys of one chord. With a maximum of 0.1 s, 64 at 10.15
    // comes 0.15 s after 60 and starts the chord afresh; 60 must be released and struck again, and
    // at 10.2 it is 0.05 s after 64.
    const std::vector<TrackNote> dyad{target("c", 60, 0), target("e", 64, 0)};
    struct Case {
        std::string name;
        std::vector<TrackNote> notes;
        ChordPitchPolicy policy;
        std::optional<double> spread;
        std::vector<Step> steps;
    };
    // Input that does not count must not mark the key as held either: after three such presses of
    // 60, the live one is still matched. 0.25, 0.5 and 0.75 are exact in binary, so the spread in
    // that case equals the maximum to the last bit.
    const Case cases[] = {
        {"any voicing of the chord, then only the written single note",
         chordThenC,
         ChordPitchPolicy::pitchClass,
         std::nullopt,
         {{down(72), 1, WaitForNotesMatched{{64, 67}}},
          {down(52), 2, WaitForNotesMatched{{67}}},
          {down(79), 3, WaitForNotesAdvanced{1, 2}},
          {up(72), 4, WaitForNotesIgnored{}},
          {down(72), 5, WaitForNotesWrong{72, {60}}},
          {down(60), 6, WaitForNotesComplete{}},
          {down(62), 7, WaitForNotesIgnored{}},
          {up(60), 8, WaitForNotesIgnored{}}}},
        {"exact voicing needs the written keys",
         chordThenC,
         ChordPitchPolicy::exactVoicing,
         std::nullopt,
         {{down(72), 1, WaitForNotesWrong{72, {60, 64, 67}}}, {down(64), 2, WaitForNotesMatched{{60, 67}}}}},
        {"keys within the spread complete the chord",
         dyad,
         ChordPitchPolicy::exactVoicing,
         0.1,
         {{down(60), 10.00, WaitForNotesMatched{{64}}}, {down(64), 10.10, WaitForNotesComplete{}}}},
        {"a spread equal to the maximum passes",
         dyad,
         ChordPitchPolicy::exactVoicing,
         0.25,
         {{down(60), 0.5, WaitForNotesMatched{{64}}}, {down(64), 0.75, WaitForNotesComplete{}}}},
        {"a late key restarts the chord from itself",
         dyad,
         ChordPitchPolicy::exactVoicing,
         0.1,
         {{down(60), 10.00, WaitForNotesMatched{{64}}},
          {down(64), 10.15, WaitForNotesChordTooSpread{{60}}},
          {up(60), 10.16, WaitForNotesIgnored{}},
          {down(60), 10.2, WaitForNotesComplete{}}}},
        {"presses without a time are never too spread",
         dyad,
         ChordPitchPolicy::exactVoicing,
         0.1,
         {{down(60), std::nullopt, WaitForNotesMatched{{64}}}, {down(64), 50, WaitForNotesComplete{}}}},
        {"a held key is pressed once; it stays held into the next group",
         twoCs,
         ChordPitchPolicy::exactVoicing,
         std::nullopt,
         {{down(60), 1, WaitForNotesAdvanced{1, 2}},
          {down(60), 2, WaitForNotesIgnored{}},
          {up(60), 3, WaitForNotesIgnored{}},
          {down(60), 4, WaitForNotesComplete{}}}},
        {"a second press of a held chord key is ignored",
         dyad,
         ChordPitchPolicy::exactVoicing,
         std::nullopt,
         {{down(60), 1, WaitForNotesMatched{{64}}}, {down(60), 2, WaitForNotesIgnored{}}}},
        {"input that is not a live key does not count",
         dyad,
         ChordPitchPolicy::exactVoicing,
         std::nullopt,
         {{event({0x90, 60, 90}, MIDIInputOrigin::hardware, MIDIStream::arpeggio), 1, WaitForNotesIgnored{}},
          {event({0x90, 60, 90}, MIDIInputOrigin::hardware, MIDIStream::recordedKeys), 1,
           WaitForNotesIgnored{}},
          {event({0x90, 60, 90}, MIDIInputOrigin::simulation), 1, WaitForNotesIgnored{}},
          {event({0xB0, 64, 127}), 1, WaitForNotesIgnored{}},
          {down(60), 2, WaitForNotesMatched{{64}}}}},
    };
    for (const auto& c : cases) {
        // Handling an event changes the session, so each case starts with a fresh one.
        auto session = WaitForNotesSession::make(track(c.notes), std::nullopt, c.policy, c.spread);
        ASSERT_TRUE(session.has_value()) << c.name;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(session->handle(c.steps[i].event, c.steps[i].seconds), c.steps[i].result)
                << c.name << ", step " << i;
    }
}

TEST(WaitForNotesSession, ReportsProgress) {
    auto session =
        WaitForNotesSession::make(track({target("a", 60, 2), target("b", 64, 2), target("c", 62, 3)}),
                                  std::nullopt, ChordPitchPolicy::exactVoicing, std::nullopt);
    ASSERT_TRUE(session.has_value());
    session->handle(down(64), 0);
    EXPECT_EQ(session->missingPitches(), Pitches{60});
    EXPECT_EQ(session->heldPitches, (std::set<std::uint8_t>{64}));
    session->handle(down(60), 0);
    EXPECT_EQ(session->currentGroupStartBeat(), 3.0);
    EXPECT_FALSE(session->isComplete());
    // Finishing a group clears its matched IDs but not the held keys, as the last check shows.
    EXPECT_EQ(session->matchedIDs, std::set<std::string>{});
    session->handle(down(62), std::nullopt);
    EXPECT_TRUE(session->isComplete());
    EXPECT_EQ(session->currentGroupStartBeat(), std::nullopt);
    EXPECT_EQ(session->missingPitches(), Pitches{});
    EXPECT_EQ(session->heldPitches, (std::set<std::uint8_t>{60, 62, 64}));
}

TEST(NoteSequenceAttempt, RefusesAnythingButSingleNotesInTurn) {
    // Refused are a track without player notes, a note in a chord group, two notes starting
    // together, a pitch beyond 127 and a start that is not a number.
    const std::vector<TrackNote> refused[] = {
        {backing("x", 60, 0)},
        {target("a", 60, 0), target("b", 64, 1, 1, "g")},
        {target("a", 60, 1), target("b", 62, 1)},
        {target("a", 128, 0)},
        {target("a", 60, nan)},
    };
    for (const auto& notes : refused)
        EXPECT_EQ(NoteSequenceAttempt::make(track(notes)), std::nullopt) << notes.size();
}

TEST(NoteSequenceAttempt, AcceptsThePitchesInOrder) {
    // Targets are sorted by start, and one before beat zero is accepted here, unlike in the
    // waiting session.
    auto attempt = NoteSequenceAttempt::make(
        track({target("c", 64, 2), backing("x", 40, 0), target("a", 60, -1), target("b", 62, 1)}));
    ASSERT_TRUE(attempt.has_value());
    EXPECT_EQ(attempt->targetPitches, (std::vector<std::uint8_t>{60, 62, 64}));
    using A = NoteSequenceAttempt;
    // An incorrect result gives the wanted pitch, then the played one, and the attempt stays where
    // it was; a correct one gives the notes done and the total. The simulated press leaves 60
    // free, so the live one right after it counts.
    const std::pair<MIDIInputEvent, A::Result> steps[] = {
        {down(61), A::Incorrect{60, 61}},
        {up(61), A::Ignored{}},
        {event({0x90, 60, 90}, MIDIInputOrigin::simulation), A::Ignored{}},
        {down(60), A::Correct{1, 3}},
        {down(60), A::Ignored{}},
        {down(62), A::Correct{2, 3}},
        {down(64), A::Correct{3, 3}},
        {down(65), A::Ignored{}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(attempt->accept(steps[i].first), steps[i].second) << "step " << i;
    EXPECT_TRUE(attempt->isComplete());
    // 61 was released, and 65 is absent because a press after completion is not recorded.
    EXPECT_EQ(attempt->heldPitches, (std::set<std::uint8_t>{60, 62, 64}));
}

} // namespace
} // namespace tonemoor
