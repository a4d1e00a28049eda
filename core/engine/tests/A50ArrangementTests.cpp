/*
 * Tests how a track's player notes are fitted to a window of keys. The protected notes decide one
 * octave shift for the whole part, and the remaining player notes are then kept or omitted under
 * the mode's limits on keys at once and on stretch. The single-note move and the playability check
 * are tested directly first, then the whole preview, mostly through the arrange helper. The tests
 * build their own tracks and share no state that changes, so their order does not matter.
 */
#include "core/engine/a50/A50Arrangement.h"
#include "core/engine/tests/PracticeTrackFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tonemoor {
namespace {

using fixtures::backingNote;
using fixtures::playerNote;
using fixtures::track;

// The defaults are Standard mode and the three-octave window 48 to 84, so a test names only what
// it changes. An ID in protectedIDs has to belong to a player note, or the preview comes back with
// an issue instead of a track.
ArrangementPreview arrange(const std::vector<TrackNote>& notes, const std::set<std::string>& protectedIDs,
                           ArrangementMode mode = ArrangementMode::standard, std::int64_t lowest = 48,
                           std::int64_t highest = 84) {
    return A50Arrangement::preview(track(notes), protectedIDs, mode, lowest, highest);
}

// Keeps the order of the arranged track, so a comparison also checks how the notes were sorted.
std::vector<std::int64_t> pitchesOf(const TrackDefinition& arranged) {
    std::vector<std::int64_t> pitches;
    for (const auto& note : arranged.notes)
        pitches.push_back(note.pitch);
    return pitches;
}

// Raw texts are matched whole: "full" finds no mode although "fullA50" begins with it. The limits
// pinned here are the ones the playability rows further down are built around, such as 14
// semitones passing and 15 failing in Standard.
TEST(A50Arrangement, ModesHaveTheirRawTextsAndLimits) {
    EXPECT_EQ(toRaw(ArrangementMode::fullA50), "fullA50");
    EXPECT_EQ(fromRaw<ArrangementMode>("standard"), ArrangementMode::standard);
    EXPECT_EQ(fromRaw<ArrangementMode>("full"), std::nullopt);
    EXPECT_EQ(A50Arrangement::simultaneousNoteLimit(ArrangementMode::easy), 1);
    EXPECT_EQ(A50Arrangement::spanLimitSemitones(ArrangementMode::standard), 14);
    EXPECT_EQ(A50Arrangement::simultaneousNoteLimit(ArrangementMode::fullA50), 4);
    EXPECT_EQ(A50Arrangement::spanLimitSemitones(ArrangementMode::fullA50), 18);
}

// movedNote takes the note, the shift and the lowest and highest key, and returns no value when
// the source note or the result is unusable. The checks below change one thing at a time from a
// note at pitch 60.
TEST(A50Arrangement, MovedNoteChecksTimingAndWindowAndKeepsSpellingOnlyForOctaves) {
    TrackNote note = playerNote("n", 60, 0, 1);
    note.spelling = "C4";
    // The pitch becomes 72 but the spelling text is not rewritten to another octave. It is dropped
    // for the semitone below because the letter C no longer names pitch 59.
    EXPECT_EQ(A50Arrangement::movedNote(note, 12, 48, 84)->spelling, "C4");
    const auto semitone = A50Arrangement::movedNote(note, -1, 48, 84);
    EXPECT_EQ(semitone->pitch, 59);
    EXPECT_EQ(semitone->spelling, std::nullopt);

    // Negative zero compares equal to zero, so it counts as a valid start. A check on the sign bit
    // would refuse it.
    TrackNote negativeZero = note;
    negativeZero.startBeat = -0.0;
    EXPECT_TRUE(A50Arrangement::movedNote(negativeZero, 0, 48, 84));

    const auto refused = [](TrackNote n, std::int64_t shift) {
        return !A50Arrangement::movedNote(n, shift, 48, 84);
    };
    // 60 + 25 = 85 is one key above the window, and 60 - 13 = 47 on the next line is one key below
    // it.
    EXPECT_TRUE(refused(note, 25));
    EXPECT_TRUE(refused(note, -13));
    // 130 - 60 = 70 lies well inside the window, so this refusal has to come from the source pitch
    // being above MIDI's 127.
    EXPECT_TRUE(refused(playerNote("n", 130, 0, 1), -60));
    // From here to the infinite duration the pitch stays at 60 with no shift, so only the timing
    // can be the cause of the refusal.
    EXPECT_TRUE(refused(playerNote("n", 60, -0.5, 1), 0));
    EXPECT_TRUE(refused(playerNote("n", 60, std::nan(""), 1), 0));
    EXPECT_TRUE(refused(playerNote("n", 60, 0, 0), 0));
    EXPECT_TRUE(refused(playerNote("n", 60, 0, INFINITY), 0));
    // A plain sum of 60 and this shift would overflow a signed integer, which is undefined
    // behaviour, so the refusal must not depend on that sum.
    EXPECT_TRUE(refused(note, std::numeric_limits<std::int64_t>::max()));
}

// Each row asks whether the candidate can join the notes already kept. The notes sounding together
// are held to the mode's key limit and span. Once both hands are present and each note names its
// hand, every hand is held to twelve semitones instead, which is how 48 and 72 pass in Standard
// with hands and fail without them.
TEST(A50Arrangement, IsPlayableChecksEveryOnsetInsideTheCandidate) {
    const auto left = NoteHand::left;
    const auto right = NoteHand::right;
    struct Case {
        const char* name;
        TrackNote candidate;
        std::vector<TrackNote> kept;
        ArrangementMode mode;
        bool playable;
    };
    // The touching rows settle how much overlap is forgiven: the rounding error of a tick sum is,
    // a millionth of a beat is not. In the row with an onset inside the candidate, k1 has ended at
    // beat 2, but the candidate, k2 and k3 make three keys against Standard's two. The failing
    // hand rows hold 13 semitones in one hand, 48 to 61 and 60 to 73, one more than a hand may
    // span.
    const Case cases[] = {
        {"alone", playerNote("c", 60, 0, 4), {}, ArrangementMode::easy, true},
        {"touching ends do not overlap",
         playerNote("c", 60, 2, 2),
         {playerNote("k", 62, 0, 2)},
         ArrangementMode::easy,
         true},
        // A file's ticks over its resolution: 14/480 + 37/480 lands just past 51/480.
        {"touching after tick rounding, candidate second",
         playerNote("c", 60, 51.0 / 480, 1),
         {playerNote("k", 62, 14.0 / 480, 37.0 / 480)},
         ArrangementMode::easy,
         true},
        {"touching after tick rounding, candidate first",
         playerNote("c", 60, 14.0 / 480, 37.0 / 480),
         {playerNote("k", 62, 51.0 / 480, 1)},
         ArrangementMode::easy,
         true},
        {"sharing a millionth of a beat",
         playerNote("c", 60, 2, 2),
         {playerNote("k", 62, 0, 2.000001)},
         ArrangementMode::easy,
         false},
        {"second voice over easy",
         playerNote("c", 60, 1, 1),
         {playerNote("k", 62, 0, 4)},
         ArrangementMode::easy,
         false},
        {"two voices in standard",
         playerNote("c", 60, 1, 1),
         {playerNote("k", 62, 0, 4)},
         ArrangementMode::standard,
         true},
        // Neither kept note sounds at the candidate's onset, but the later one starts inside it.
        {"onset inside the candidate",
         playerNote("c", 60, 0, 4),
         {playerNote("k1", 62, 1, 1), playerNote("k2", 64, 2, 1), playerNote("k3", 65, 2, 1)},
         ArrangementMode::standard,
         false},
        {"consecutive notes stay within two",
         playerNote("c", 60, 0, 4),
         {playerNote("k1", 62, 1, 1), playerNote("k2", 64, 2, 1)},
         ArrangementMode::standard,
         true},
        {"span 14 in standard",
         playerNote("c", 60, 0, 1),
         {playerNote("k", 74, 0, 1)},
         ArrangementMode::standard,
         true},
        {"span 15 in standard",
         playerNote("c", 60, 0, 1),
         {playerNote("k", 75, 0, 1)},
         ArrangementMode::standard,
         false},
        {"span 18 in full",
         playerNote("c", 60, 0, 1),
         {playerNote("k", 78, 0, 1)},
         ArrangementMode::fullA50,
         true},
        {"two hands apart",
         playerNote("c", 72, 0, 1, right),
         {playerNote("k", 48, 0, 1, left)},
         ArrangementMode::standard,
         true},
        {"no hands too wide",
         playerNote("c", 72, 0, 1),
         {playerNote("k", 48, 0, 1)},
         ArrangementMode::standard,
         false},
        {"one hand missing",
         playerNote("c", 72, 0, 1, right),
         {playerNote("k", 48, 0, 1)},
         ArrangementMode::standard,
         false},
        {"left hand over twelve",
         playerNote("c", 48, 0, 1, left),
         {playerNote("k1", 61, 0, 1, left), playerNote("k2", 72, 0, 1, right)},
         ArrangementMode::fullA50,
         false},
        {"right hand over twelve though full allows 18",
         playerNote("c", 60, 0, 1, right),
         {playerNote("k1", 73, 0, 1, right), playerNote("k2", 58, 0, 1, left)},
         ArrangementMode::fullA50,
         false},
        {"one hand alone uses the mode span",
         playerNote("c", 60, 0, 1, right),
         {playerNote("k", 76, 0, 1, right)},
         ArrangementMode::fullA50,
         true},
    };
    // The rows share this one line, so the name is what tells a failing row from the others.
    for (const auto& c : cases)
        EXPECT_EQ(A50Arrangement::isPlayable(c.candidate, c.kept, c.mode), c.playable) << c.name;
}

// The shift is a whole number of octaves worked out from the protected notes alone. The other
// player notes then move by the same amount, so the intervals between melody and accompaniment
// survive.
TEST(A50Arrangement, ChoosesTheSmallestOctaveShiftThatFitsTheMelody) {
    // Both pitches lie inside 48 to 84 already. With a shift of zero no moves are listed.
    const auto inRange = arrange({playerNote("m1", 60, 0, 1), playerNote("m2", 72, 1, 1)}, {"m1", "m2"});
    EXPECT_EQ(inRange.uniformShiftSemitones, 0);
    EXPECT_TRUE(inRange.moves.empty());

    // +12 and +24 both fit; every kept note moves up one octave.
    TrackNote spelled = playerNote("x", 40, 2, 1);
    spelled.spelling = "E2";
    const auto low = arrange({playerNote("m2", 50, 1, 1), playerNote("m1", 36, 0, 1), spelled}, {"m1", "m2"});
    EXPECT_EQ(low.uniformShiftSemitones, 12);
    // The notes went in as m2, m1, x, but the moves come out by onset with m1 first. The lowest
    // protected pitch, 36, sets the shift, since it needs 12 to reach the window's bottom at 48.
    EXPECT_EQ(low.moves, (std::vector<ArrangedPitchMove>{{"m1", 36, 48}, {"m2", 50, 62}, {"x", 40, 52}}));
    EXPECT_EQ(pitchesOf(*low.track), (std::vector<std::int64_t>{48, 62, 52}));
    EXPECT_EQ(low.track->notes[2].spelling, "E2");

    // 48 and 72 would also lie inside 42 to 78, so zero has to win as the smallest shift and not
    // merely as the only one.
    const auto wideWindow = arrange({playerNote("m", 60, 0, 1)}, {"m"}, ArrangementMode::standard, 42, 78);
    EXPECT_EQ(wideWindow.uniformShiftSemitones, 0);
    // 66 is above the top key 60, and -12 gives 54. Another octave down would be 42, below the
    // window, so there is just one answer.
    const auto down = arrange({playerNote("m", 66, 0, 1)}, {"m"}, ArrangementMode::standard, 48, 60);
    EXPECT_EQ(down.uniformShiftSemitones, -12);
    EXPECT_EQ(down.moves, (std::vector<ArrangedPitchMove>{{"m", 66, 54}}));
}

// Each row pairs one request with the full text expected for it. A changed word in a message fails
// here, as does a failure reported for a different reason.
TEST(A50Arrangement, FailsWithTheTextsThatExplainWhy) {
    const std::string span =
        ", too wide for one A50 layout without a panel change. Choose a shorter passage or a "
        "simpler reviewed arrangement.";
    // One text answers several unusable requests: a protected ID that is a backing note or
    // unknown, no protected IDs, a window whose ends are equal, a track without player notes, and
    // too many of them.
    const std::string choose = "Choose a main part; an A50 version takes at most 5,000 notes to play.";
    std::vector<TrackNote> tooMany;
    // 5,001 is one over the limit. The notes share one pitch and sit a beat apart, so neither
    // range nor overlap can be what refuses them.
    for (int i = 0; i < 5001; ++i)
        tooMany.push_back(playerNote("n" + std::to_string(i), 60, i, 1));
    struct Case {
        std::vector<TrackNote> notes;
        std::set<std::string> protectedIDs;
        ArrangementMode mode;
        std::int64_t lowest, highest;
        std::string issue;
    };
    const auto standard = ArrangementMode::standard;
    // The first row spans 40 semitones where 48 to 84 holds 36. The second would fit 0 to 127
    // after a shift of -12, yet 130 is no valid source pitch. In the fourth, a, b and c all sound
    // at beat 1, three keys against Standard's two. Beats count from zero in the notes and from
    // one in the texts, so that onset reads as beat 2.
    const Case cases[] = {
        {{playerNote("a", 40, 0, 1), playerNote("b", 80, 1, 1)},
         {"a", "b"},
         standard,
         48,
         84,
         "The main part spans MIDI 40\u201380" + span},
        {{playerNote("a", 60, 0, 1), playerNote("b", 130, 1, 1)},
         {"a", "b"},
         standard,
         0,
         127,
         "The main part spans MIDI 60\u2013130" + span},
        {{playerNote("a", 60, 0, 1), playerNote("b", 64, 0, 1)},
         {"a", "b"},
         ArrangementMode::easy,
         48,
         84,
         "The main part needs more keys at once, or a wider stretch, than Easy allows near bar 1, beat 1."},
        {{playerNote("a", 60, 0, 4), playerNote("b", 64, 0.5, 1), playerNote("c", 67, 1, 1)},
         {"a", "b", "c"},
         standard,
         48,
         84,
         "The main part needs more keys at once, or a wider stretch, than Standard allows near bar 1, beat "
         "2."},
        {{playerNote("a", 60, 0, 1), playerNote("b", 62, 1, 0)},
         {"a", "b"},
         standard,
         48,
         84,
         "The main part's note at bar 1, beat 2 cannot fit the A50's keys."},
        {{playerNote("a", 60, 0, 1), backingNote("b", 60, 0, 1)}, {"a", "b"}, standard, 48, 84, choose},
        {{playerNote("a", 60, 0, 1)}, {"a", "zzz"}, standard, 48, 84, choose},
        {{playerNote("a", 60, 0, 1)}, {}, standard, 48, 84, choose},
        {{playerNote("a", 60, 0, 1)}, {"a"}, standard, 60, 60, choose},
        {{backingNote("a", 60, 0, 1)}, {}, standard, 48, 84, choose},
        {tooMany, {"n0"}, standard, 48, 84, choose},
    };
    for (const auto& c : cases) {
        const auto preview =
            A50Arrangement::preview(track(c.notes), c.protectedIDs, c.mode, c.lowest, c.highest);
        EXPECT_EQ(preview.issue, c.issue);
        // The mode is reported on failure too, while the shift and the omitted list stay empty for
        // these rows.
        EXPECT_EQ(preview.mode, c.mode);
        EXPECT_FALSE(preview.succeeded());
        EXPECT_EQ(preview.uniformShiftSemitones, std::nullopt);
        EXPECT_TRUE(preview.omitted.empty());
    }
}

TEST(A50Arrangement, AMelodyOfTouchingNotesFromAFileFitsEasyMode) {
    // Starts and durations as a file's ticks give them at 480 per beat, far into the piece,
    // with lengths picked so that start plus duration passes the next start where it can.
    std::vector<TrackNote> notes;
    std::set<std::string> ids;
    // A tick count that is not a multiple of 15 has no exact binary value once divided by 480,
    // which is where the rounding comes from.
    const auto beats = [](std::uint64_t ticks) { return static_cast<double>(ticks) / 480; };
    // 750 beats and two ticks. Doubles are spaced more coarsely at larger values, so sums this far
    // in round by more than sums near beat zero.
    std::uint64_t tick = 480 * 750 + 2;
    for (int i = 0; i < 40; ++i) {
        // The length used when no candidate rounds upward from this start.
        std::uint64_t length = 37;
        // Picks the first length whose start and duration, converted separately, add up to more
        // than the converted end tick.
        for (const std::uint64_t candidate : {37u, 50u, 63u, 76u, 89u})
            if (beats(tick) + beats(candidate) > beats(tick + candidate)) {
                length = candidate;
                break;
            }
        const std::string id = "midi_" + std::to_string(i);
        notes.push_back(playerNote(id, 60 + i % 7, beats(tick), beats(length)));
        ids.insert(id);
        // Ticks add up exactly as integers, so the notes touch without overlapping in ticks even
        // where their beats seem to overlap.
        tick += length;
    }
    bool rounded = false;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
        rounded = rounded || notes[i].startBeat + notes[i].durationBeats > notes[i + 1].startBeat;
    // If no pair overlapped by rounding, the preview below would pass without putting the
    // tolerance to use.
    ASSERT_TRUE(rounded);
    // Easy allows one key at a time, so a single pair wrongly taken as overlapping would turn the
    // preview into a failure.
    const auto preview = arrange(notes, ids, ArrangementMode::easy);
    EXPECT_EQ(preview.issue, std::nullopt);
    EXPECT_TRUE(preview.succeeded());
}

// Protected notes are placed by onset, here a, b, c, whatever order they arrive in. When c enters
// at beat 1.5, a still sounds until 4 and b until 2, so c is the third key and placing stops
// there.
TEST(A50Arrangement, AFailingProtectedNoteKeepsTheMovesMadeBeforeIt) {
    const auto preview = arrange(
        {playerNote("b", 38, 1, 1), playerNote("a", 36, 0, 4), playerNote("c", 40, 1.5, 1)}, {"a", "b", "c"});
    EXPECT_EQ(preview.issue, "The main part needs more keys at once, or a wider stretch, than Standard "
                             "allows near bar 1, beat 2.5.");
    // Both moves made before the failure stay listed, and c's is not among them. The track is
    // absent, so these moves describe no finished arrangement.
    EXPECT_EQ(preview.moves, (std::vector<ArrangedPitchMove>{{"a", 36, 48}, {"b", 38, 50}}));
    EXPECT_EQ(preview.track, std::nullopt);
}

// One set of notes goes through the three modes, so differences in the results come from the mode
// alone. The bass at 36 lies below the window and is kept all the same, because backing notes are
// not fitted to the keys.
TEST(A50Arrangement, KeepsWhatTheModeAllowsAndSaysWhyTheRestIsOmitted) {
    const std::vector<TrackNote> notes = {
        playerNote("m1", 72, 0, 2),    playerNote("m2", 74, 2, 2),
        backingNote("bass", 36, 0, 4), playerNote("h1", 64, 0, 2), // kept beside m1 in standard
        playerNote("h2", 67, 0, 2),   // third voice: limit in standard, kept in fullA50
        playerNote("dup", 72, 0, 2),  // same as m1
        playerNote("far", 100, 2, 1), // beyond the window
        playerNote("wide", 50, 2, 1), // 24 below m2
        playerNote("late", 60, -1, 1),
    };
    const std::set<std::string> melody{"m1", "m2"};

    const auto standard = arrange(notes, melody, ArrangementMode::standard);
    ASSERT_TRUE(standard.succeeded());
    EXPECT_EQ(standard.track->id, "etude_standard");
    EXPECT_EQ(standard.uniformShiftSemitones, 0);
    // Listed by ID, not by onset. The note starting at beat -1 fails the move check, as the one at
    // 100 does, so they share a reason.
    EXPECT_EQ(standard.omitted, (std::vector<OmittedArrangementNote>{
                                    {"dup", "Duplicates another selected note"},
                                    {"far", "Cannot fit with the protected melody's octave shift"},
                                    {"h2", "Exceeds the simultaneous-note or hand-span limit"},
                                    {"late", "Cannot fit with the protected melody's octave shift"},
                                    {"wide", "Exceeds the simultaneous-note or hand-span limit"},
                                }));
    // Kept notes by onset then ID, then the backing notes.
    std::vector<std::string> ids;
    for (const auto& note : standard.track->notes)
        ids.push_back(note.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"h1", "m1", "m2", "bass"}));
    EXPECT_EQ(standard.track->tempoMap, track(notes).tempoMap);

    const auto full = arrange(notes, melody, ArrangementMode::fullA50);
    // h2 now fits as a third key, which leaves dup, far, late and wide omitted. The last is 24
    // semitones from m2, past even the 18 allowed here. The five notes kept are m1, m2, h1, h2 and
    // the bass.
    EXPECT_EQ(full.omitted.size(), 4u);
    EXPECT_EQ(full.track->notes.size(), 5u);

    const auto easy = arrange(notes, melody, ArrangementMode::easy);
    // Easy gives its single reason to all six player notes outside the melody, even dup and far,
    // which the other modes explain differently.
    EXPECT_EQ(easy.omitted.size(), 6u);
    for (const auto& omission : easy.omitted)
        EXPECT_EQ(omission.reason, "Easy mode keeps the selected melody");
    EXPECT_EQ(easy.track->id, "etude_easy");
}

// The source holds one note of each kind: player, backing and a part that is neither. Its other
// lists are filled so that a field lost while building the arrangement would show.
TEST(A50Arrangement, DropsNotesOfOtherPartsAndKeepsTheRestOfTheTrack) {
    TrackDefinition source =
        track({playerNote("m", 60, 0, 1), backingNote("b", 40, 0, 1)}, {{"whole", 0, 4}});
    TrackNote guide = playerNote("g", 62, 0, 1);
    guide.part = "guide";
    source.notes.push_back(guide);
    source.backingAudio = {{"cue", "audio", 0, 4, 0, 1}};
    source.panelActions = {{"act", "voice", 0.0, "12", std::nullopt, 1, A50ActionObservation::display}};
    const auto preview = A50Arrangement::preview(source, {"m"}, ArrangementMode::fullA50, 48, 84);
    ASSERT_TRUE(preview.succeeded());
    // m and b remain. The guide note g is left out although its pitch and timing would fit.
    EXPECT_EQ(preview.track->notes.size(), 2u);
    EXPECT_EQ(preview.track->sections, source.sections);
    EXPECT_EQ(preview.track->backingAudio, source.backingAudio);
    EXPECT_EQ(preview.track->panelActions, source.panelActions);
    EXPECT_EQ(preview.issue, std::nullopt);
}

} // namespace
} // namespace tonemoor
