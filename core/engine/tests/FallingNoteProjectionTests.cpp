/*
 * Checks how a track's player notes become blocks and beat lines on a falling-note display. The
 * indexed form is made once from a track, which it may refuse, and is then asked for frames,
 * upcoming notes or sounding pitches at a position in seconds; the direct form takes the track
 * with each call. Heights run from 1 at the current position to 0 at the lookahead, so an event at
 * time t sits at 1 - (t - position) / lookahead. When looping, the track repeats with its cycle
 * length as the period. Later tests compare both forms and show where their limits differ.
 */
#include "core/engine/playback/FallingNoteProjection.h"
#include "core/engine/tests/PracticeTrackFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

using fixtures::backingNote;
using fixtures::playerNote;

constexpr double inf = std::numeric_limits<double>::infinity();

// One beat a second in 4/4, so seconds and beats coincide.
TrackDefinition slowTrack(std::vector<TrackNote> notes, std::vector<TrackSection> sections = {}) {
    // The fixture's tempo map is replaced after the track is built. At 60 bpm the expected values
    // below can be read as beats or as seconds.
    TrackDefinition track = fixtures::track(std::move(notes), std::move(sections));
    track.tempoMap = {{0, 60}};
    return track;
}

IndexedFallingNoteProjection projectionOf(const TrackDefinition& track) {
    auto projection = IndexedFallingNoteProjection::make(track);
    EXPECT_TRUE(projection);
    return std::move(*projection);
}

// Keeps the order of the frame, which puts the latest beat first, so expected lists count down.
std::vector<std::int64_t> guideBeats(const FallingNoteFrame& frame, bool barsOnly = false) {
    std::vector<std::int64_t> beats;
    for (const auto& guide : frame.guides)
        if (!barsOnly || guide.isBar)
            beats.push_back(guide.beat);
    return beats;
}

TEST(IndexedFallingNoteProjection, ConvertsPlayerNotesToSecondsInOnsetOrder) {
    TrackDefinition track = fixtures::track({playerNote("b", 62, 2, 2), backingNote("bass", 36, 0, 16),
                                             playerNote("a", 60, 2, 1), playerNote("c", 64, 0, 0.5)});
    // Beats 0 to 2 take one second, and each later beat takes a whole second. Notes at beat 2
    // therefore start at 1 s, and the backing note ends at 1 + 14 = 15 s. Backing notes are left
    // out of the list but still stretch the cycle. Notes with the same onset are in ID order,
    // although "b" comes first in the track.
    track.tempoMap = {{0, 120}, {2, 60}};
    const auto projection = projectionOf(track);
    EXPECT_EQ(projection.notes(), (std::vector<IndexedFallingNoteProjection::TimedNote>{
                                      {"c", 64, 0, 0.25}, {"a", 60, 1, 2}, {"b", 62, 1, 3}}));
    EXPECT_EQ(projection.maximumDuration(), 2);
    EXPECT_EQ(projection.cycleLength(), 15); // the backing note ends at beat 16
    EXPECT_EQ(projection.meterMap(), track.meterMap);
}

TEST(IndexedFallingNoteProjection, NeedsUsableTimingAndAContentEnd) {
    // Each track breaks one need: a note of no length, no content at all, a start before beat 0, a
    // NaN length, a section with a NaN bound, and further down an empty tempo map.
    EXPECT_FALSE(IndexedFallingNoteProjection::make(slowTrack({playerNote("n", 60, 0, 0)})));
    EXPECT_FALSE(IndexedFallingNoteProjection::make(slowTrack({})));
    EXPECT_FALSE(IndexedFallingNoteProjection::make(slowTrack({playerNote("n", 60, -1, 2)})));
    EXPECT_FALSE(IndexedFallingNoteProjection::make(slowTrack({playerNote("n", 60, 0, std::nan(""))})));
    EXPECT_FALSE(
        IndexedFallingNoteProjection::make(slowTrack({playerNote("n", 60, 0, 1)}, {{"s", 0, std::nan("")}})));
    TrackDefinition noTempo = slowTrack({playerNote("n", 60, 0, 1)});
    noTempo.tempoMap.clear();
    EXPECT_FALSE(IndexedFallingNoteProjection::make(noTempo));

    // A bad backing note does not matter, and sections or cues alone give a cycle.
    EXPECT_TRUE(IndexedFallingNoteProjection::make(slowTrack({backingNote("b", 60, 1, 0)}, {{"s", 0, 4}})));
    // The cue reaches beat 8, which is 8 seconds here. There are no player notes, yet the track is
    // accepted because the cycle has a length.
    TrackDefinition cueOnly = slowTrack({});
    cueOnly.backingAudio = {{"cue", "audio", 0, 8, 0, 1}};
    EXPECT_EQ(projectionOf(cueOnly).cycleLength(), 8);
}

TEST(IndexedFallingNoteProjection, RefusesUnusableFrameRequests) {
    const auto projection = projectionOf(slowTrack({playerNote("n", 60, 0, 1)}, {{"s", 0, 8}}));
    EXPECT_TRUE(projection.frame(0, 0, false, 0, 20));
    // A lookahead of exactly 20 seconds is accepted and the slightest excess is not. It must also
    // be above zero, since heights are divided by it. Position has no such range, as the count-in
    // test asks for -1, but it must be finite.
    const std::pair<double, double> refused[] = {{0, 20.000001},    {0, 0},   {0, -1},          {0, inf},
                                                 {0, std::nan("")}, {inf, 4}, {std::nan(""), 4}};
    for (const auto& [position, lookahead] : refused) {
        EXPECT_FALSE(projection.frame(0, 0, false, position, lookahead)) << position << " " << lookahead;
        EXPECT_FALSE(FallingNoteProjection::frame(slowTrack({playerNote("n", 60, 0, 1)}, {{"s", 0, 8}}), 0, 0,
                                                  false, position, lookahead));
    }
}

TEST(IndexedFallingNoteProjection, PlacesBlocksBetweenNowAndTheLookahead) {
    // The window is 2 s to 6 s. A note needs to end after the start of the window and begin before
    // its end, so "ended" and "horizon" are both left out.
    const auto projection = projectionOf(slowTrack({
        playerNote("ended", 60, 0, 2),                                 // released exactly now
        playerNote("held", 62, 1, 3),                                  // sounding across now
        playerNote("now", 64, 2, 1),                                   // starts now
        playerNote("chordB", 67, 3, 1),                                // a chord, listed by ID
        playerNote("chordA", 72, 3, 1), playerNote("long", 65, 5, 10), // reaches past the lookahead
        playerNote("horizon", 66, 6, 1),                               // starts on the horizon
    }));
    const auto frame = projection.frame(0, 0, false, 2, 4);
    ASSERT_TRUE(frame);
    // Blocks run from the latest onset to the earliest, with notes of one onset in ID order.
    // Heights are not clipped to the range 0 to 1: "held" began a second ago, so its bottom is 1 +
    // 1/4, and "long" ends at 15 s, so its top is 1 - 13/4 = -2.25.
    EXPECT_EQ(frame->blocks, (std::vector<FallingNoteBlock>{
                                 {"long", 65, 17, -2.25, 0.25},
                                 {"chordA", 72, 24, 0.5, 0.75},
                                 {"chordB", 67, 19, 0.5, 0.75},
                                 {"now", 64, 16, 0.75, 1},
                                 {"held", 62, 14, 0.5, 1.25},
                             }));
    EXPECT_TRUE(frame->unmappedNoteIDs.empty());
}

TEST(IndexedFallingNoteProjection, ListsNotesWithoutAKeyUnderTheSetting) {
    const auto projection = projectionOf(
        slowTrack({playerNote("low", 48, 0, 1), playerNote("c4", 60, 0, 1), playerNote("high", 97, 1, 1)}));
    // With both settings at 0, pitch 48 is key 0 and pitch 60 is key 12. A first setting of 1
    // moves the keys up by 12 pitches: 60 becomes key 0, 48 falls below the keyboard and 97 is
    // still above it.
    const auto up = projection.frame(1, 0, false, 0, 4);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->unmappedNoteIDs, (std::vector<std::string>{"high", "low"}));
    ASSERT_EQ(up->blocks.size(), 1u);
    EXPECT_EQ(up->blocks[0].physicalKeyIndex, 0);
    EXPECT_EQ(up->blocks[0].pitch, 60);

    // A second setting of -1 moves the keys down by one pitch, so 48 has a key with one to spare,
    // and only "high" is left over.
    const auto transposed = projection.frame(0, -1, false, 0, 4);
    EXPECT_EQ(transposed->unmappedNoteIDs, (std::vector<std::string>{"high"}));

    // The setting is not checked, and its arithmetic cannot overflow.
    const auto extreme = projection.frame(std::numeric_limits<std::int64_t>::max(),
                                          std::numeric_limits<std::int64_t>::min(), false, 0, 4);
    EXPECT_EQ(extreme->unmappedNoteIDs, (std::vector<std::string>{"c4", "high", "low"}));
    EXPECT_TRUE(extreme->blocks.empty());
}

TEST(IndexedFallingNoteProjection, MarksBarsFromTheMeterMap) {
    struct Case {
        const char* name;
        std::vector<MeterChange> meterMap;
        std::vector<std::int64_t> bars;
    };
    // Bars are counted from the beat of the latest meter change, in quarter-note beats: 6/8 is 6 *
    // 4 / 8 = 3 beats long, so from beat 3 its bars start at 3, 6 and 9. Without a map a bar has 4
    // beats. In the last case the change at beat 4 ends the 4/4 bars, so beat 4 is not marked
    // either.
    const Case cases[] = {
        {"3/4", {{0, 3, 4}}, {0, 3, 6, 9}},
        {"no meter map", {}, {0, 4, 8}},
        {"6/8 from beat 3", {{0, 3, 4}, {3, 6, 8}}, {0, 3, 6, 9}},
        {"2/4 from beat 8", {{0, 4, 4}, {8, 2, 4}}, {0, 4, 8, 10}},
        {"a zero numerator has no bars", {{0, 4, 4}, {4, 0, 4}}, {0}},
    };
    for (const auto& c : cases) {
        TrackDefinition track = slowTrack({playerNote("n", 60, 0, 1)}, {{"s", 0, 12}});
        track.meterMap = c.meterMap;
        const auto frame = projectionOf(track).frame(0, 0, false, 0, 10.5);
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(guideBeats(*frame), (std::vector<std::int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}))
            << c.name;
        // The cases list bars in rising order and guides come latest first, hence the reversed
        // copy.
        EXPECT_EQ(guideBeats(*frame, true), (std::vector<std::int64_t>(c.bars.rbegin(), c.bars.rend())))
            << c.name;
    }
}

TEST(IndexedFallingNoteProjection, GuidesStayInsideTheTrackAndAtMost65APass) {
    // A count-in: nothing before beat 0.
    const auto countIn =
        projectionOf(slowTrack({playerNote("n", 60, 0, 1)}, {{"s", 0, 2}})).frame(0, 0, false, -1, 4);
    // The window reaches 3 s but the track ends at beat 2, which still gets a line of its own.
    // Beat 0 is one second away, so its height is 1 - 1/4 = 0.75.
    EXPECT_EQ(guideBeats(*countIn), (std::vector<std::int64_t>{2, 1, 0}));
    EXPECT_EQ(countIn->guides.back(), (FallingBeatGuide{0, 0.75, true}));
    EXPECT_EQ(countIn->blocks, (std::vector<FallingNoteBlock>{{"n", 60, 12, 0.5, 0.75}}));

    TrackDefinition fast = slowTrack({playerNote("n", 60, 0, 1)}, {{"s", 0, 1000}});
    // At 280 bpm, 20 seconds span about 93 beats, and the section is far longer, so only the cap
    // limits the list. The beats nearest the current position are kept.
    fast.tempoMap = {{0, 280}};
    const auto frame = projectionOf(fast).frame(0, 0, false, 0, 20);
    ASSERT_EQ(frame->guides.size(), 65u);
    EXPECT_EQ(frame->guides.front().beat, 64);
    EXPECT_EQ(frame->guides.back().beat, 0);
}

TEST(IndexedFallingNoteProjection, ShowsTheNextPassAboveTheEndOfALoop) {
    // A cycle of 2 seconds.
    const auto projection = projectionOf(slowTrack({playerNote("a", 60, 0, 1), playerNote("b", 62, 1, 1)}));
    const auto frame = projection.frame(0, 0, true, 0.5, 2);
    ASSERT_TRUE(frame);
    // The window is 0.5 s to 2.5 s. The second "a" starts at 2 s, at height 1 - 1.5/2 = 0.25, and
    // runs off the top.
    EXPECT_EQ(frame->blocks, (std::vector<FallingNoteBlock>{
                                 {"a", 60, 12, -0.25, 0.25},
                                 {"b", 62, 14, 0.25, 0.75},
                                 {"a", 60, 12, 0.75, 1.25},
                             }));
    // At the seam two lines share one height: beat 0 of the next pass, which is a bar, and then
    // beat 2, the end of the current one.
    EXPECT_EQ(frame->guides,
              (std::vector<FallingBeatGuide>{{0, 0.25, true}, {2, 0.25, false}, {1, 0.75, false}}));

    const auto once = projection.frame(0, 0, false, 0.5, 2);
    EXPECT_EQ(once->blocks.size(), 2u);

    // Far into looped playback the frame is the same as in the first pass.
    const auto later = projection.frame(0, 0, true, 0.5 + 2 * 1000, 2);
    // Heights are compared with a tolerance because the large position goes through more rounding,
    // while IDs and the order of blocks must match exactly.
    ASSERT_TRUE(later);
    ASSERT_EQ(later->blocks.size(), frame->blocks.size());
    for (std::size_t i = 0; i < later->blocks.size(); ++i) {
        EXPECT_EQ(later->blocks[i].noteID, frame->blocks[i].noteID);
        EXPECT_NEAR(later->blocks[i].top, frame->blocks[i].top, 1e-9);
        EXPECT_NEAR(later->blocks[i].bottom, frame->blocks[i].bottom, 1e-9);
    }
    EXPECT_EQ(guideBeats(*later), guideBeats(*frame));
}

TEST(IndexedFallingNoteProjection, LoopedWindowsStopAt65Passes) {
    // Each pass lasts a quarter of a second.
    const auto projection = projectionOf(slowTrack({playerNote("n", 60, 0, 0.25)}));
    // Passes 39 to 103: the 64 notes from pass 40 on are on screen, pass 39's has ended.
    const auto widest = projection.frame(0, 0, true, 10, 15.99);
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->blocks.size(), 64u);
    EXPECT_EQ(widest->guides.size(), 64u);
    EXPECT_EQ(widest->blocks.back().bottom, 1);

    EXPECT_FALSE(projection.frame(0, 0, true, 10, 16)); // passes 39 to 104
    EXPECT_TRUE(projection.frame(0, 0, false, 10, 16));
    EXPECT_FALSE(projection.frame(0, 0, true, 1e308, 4)); // passes too far out to count
}

TEST(IndexedFallingNoteProjection, FillsTheCallersBuffersWithoutGrowingThemAgain) {
    // Pitches run from 40 to 99, so some notes have no key and the list of unmapped IDs is filled
    // as well as the blocks.
    std::vector<TrackNote> notes;
    for (int i = 0; i < 200; ++i)
        notes.push_back(
            playerNote("a-rather-long-note-identifier-" + std::to_string(i), 40 + i % 60, i * 0.5, 1));
    const auto projection = projectionOf(slowTrack(notes));

    FallingNoteFrameBuffers buffers;
    ASSERT_TRUE(projection.frame(0, 0, true, 10, 8, buffers));
    EXPECT_EQ(buffers.frame(), *projection.frame(0, 0, true, 10, 8));
    const auto* blocks = buffers.blocks.data();
    const auto* guides = buffers.guides.data();
    const auto* unmapped = buffers.unmappedNoteIDs.data();
    for (double position = 10; position < 11; position += 0.1)
        ASSERT_TRUE(projection.frame(0, 0, true, position, 8, buffers));
    // Unchanged data pointers show that the vectors kept their storage over all the frames, so a
    // caller can reuse one set of buffers frame after frame.
    EXPECT_EQ(buffers.blocks.data(), blocks);
    EXPECT_EQ(buffers.guides.data(), guides);
    EXPECT_EQ(buffers.unmappedNoteIDs.data(), unmapped);

    EXPECT_FALSE(projection.frame(0, 0, true, 10, 0, buffers));
    // A refused request empties these lists, so the previous frame cannot be drawn by mistake.
    EXPECT_TRUE(buffers.blocks.empty());
    EXPECT_TRUE(buffers.guides.empty());
}

TEST(IndexedFallingNoteProjection, NamesTheNotesThatComeNext) {
    const auto projection = projectionOf(slowTrack({playerNote("a", 60, 0, 1), playerNote("b", 62, 1, 1),
                                                    playerNote("c", 64, 2, 1), playerNote("d", 65, 3, 1)},
                                                   {{"s", 0, 6}}));
    using Ids = std::vector<std::string>;
    // A note counts as upcoming while it still sounds, so "b", from 1 s to 2 s, leads at 1.5 s. By
    // 2.02 s it is gone.
    EXPECT_EQ(projection.upcomingNoteIDs(2, false, 1.5), (Ids{"b", "c"}));
    EXPECT_EQ(projection.upcomingNoteIDs(8, false, 1.995), (Ids{"b", "c", "d"})); // b ended within 0.01 s
    EXPECT_EQ(projection.upcomingNoteIDs(8, false, 2.02), (Ids{"c", "d"}));
    EXPECT_EQ(projection.upcomingNoteIDs(3, true, 5), (Ids{"a", "b", "c"}));
    // The cycle is 6 seconds, so 8.5 s is 2.5 s into the second pass, and the list goes on into
    // the next one.
    EXPECT_EQ(projection.upcomingNoteIDs(3, true, 6 + 2.5), (Ids{"c", "d", "a"}));
    // Looping looks no further than the end of the following pass: "d" and four more make 5,
    // although 6 were asked for. From 0 that gives 8 at the very most, however large the limit.
    EXPECT_EQ(projection.upcomingNoteIDs(6, true, 3.5), (Ids{"d", "a", "b", "c", "d"}));
    EXPECT_EQ(projection.upcomingNoteIDs(4, true, -3), (Ids{"a", "b", "c", "d"}));
    EXPECT_EQ(projection.upcomingNoteIDs(std::numeric_limits<std::int64_t>::max(), true, 0).size(), 8u);
    EXPECT_TRUE(projection.upcomingNoteIDs(0, false, 0).empty());
    EXPECT_TRUE(projection.upcomingNoteIDs(4, true, std::nan("")).empty());
    EXPECT_TRUE(projectionOf(slowTrack({}, {{"s", 0, 4}})).upcomingNoteIDs(4, true, 0).empty());

    // From a position reached: the note still sounding there is behind.
    EXPECT_EQ(projection.startingNoteIDs(8, false, 1), (Ids{"b", "c", "d"}));
    EXPECT_EQ(projection.startingNoteIDs(8, false, 1.5), (Ids{"c", "d"}));
    EXPECT_EQ(projection.startingNoteIDs(8, false, 2.005), (Ids{"c", "d"})); // c began within 0.01 s
    EXPECT_EQ(projection.startingNoteIDs(3, true, 6 + 3), (Ids{"d", "a", "b"}));
    EXPECT_EQ(projection.startingNoteIDs(3, true, 3.5), (Ids{"a", "b", "c"}));
    EXPECT_TRUE(projection.startingNoteIDs(4, true, std::nan("")).empty());
}

TEST(IndexedFallingNoteProjection, NamesThePitchesOnTheHitLine) {
    // A long low note under a line, and a chord of two notes of one pitch.
    const auto projection = projectionOf(
        slowTrack({playerNote("low", 48, 0, 3), playerNote("a", 60, 0, 1), playerNote("b", 62, 1, 1),
                   playerNote("c", 64, 2, 1), playerNote("c2", 64, 2, 0.5)},
                  {{"s", 0, 4}}));
    using Pitches = std::vector<std::int64_t>;
    struct Case {
        bool looping;
        double position;
        Pitches pitches;
    };
    // A note sounds from its start up to but not including its end: at 1 s "a" gives way to "b",
    // and at 3 s nothing is left. "c" and "c2" overlap at 2.25 s, yet pitch 64 is listed once.
    const Case cases[] = {
        {false, 0, {48, 60}},      {false, 0.999, {48, 60}}, {false, 1, {48, 62}},
        {false, 2.25, {48, 64}},   {false, 3, {}},           {false, 3.5, {}},
        {false, -0.5, {}},         {true, -0.5, {}},         {true, 4 + 1.5, {48, 62}},
        {false, std::nan(""), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(projection.soundingPitches(c.looping, c.position), c.pitches)
            << c.looping << " " << c.position;
}

TEST(FallingNoteProjection, MatchesTheIndexedFormWithinItsPasses) {
    TrackDefinition track =
        slowTrack({playerNote("a", 60, 0, 1.5), playerNote("b", 64, 0.5, 0.5), playerNote("c", 67, 2, 1),
                   playerNote("d", 72, 2.5, 0.25), backingNote("bass", 36, 0, 4)});
    // Two beats at 90 bpm and two at 150 bpm make a cycle of about 2.13 seconds, set by the bass
    // note, since the player notes end at beat 3. Position 7.7 is thus in the fourth pass when
    // looping and past the end when not.
    track.tempoMap = {{0, 90}, {2, 150}};
    track.meterMap = {{0, 3, 4}};
    const auto projection = projectionOf(track);
    for (const bool looping : {false, true})
        for (const double position : {-1.0, 0.0, 0.4, 1.3, 2.1, 7.7})
            for (const double lookahead : {0.5, 3.0}) {
                const auto direct = FallingNoteProjection::frame(track, 0, 0, looping, position, lookahead);
                const auto indexed = projection.frame(0, 0, looping, position, lookahead);
                ASSERT_TRUE(direct && indexed);
                // The comparison has no tolerance, so both forms must round their times and
                // heights in the same way.
                EXPECT_EQ(*direct, *indexed) << looping << " " << position << " " << lookahead;
            }
}

TEST(FallingNoteProjection, DiffersFromTheIndexedFormInItsLimits) {
    const TrackDefinition track = slowTrack({playerNote("n", 60, 4, 1), playerNote("low", 30, 7, 1)});
    // An unmapped note is listed whatever its time.
    EXPECT_EQ(FallingNoteProjection::frame(track, 0, 0, false, 0, 1)->unmappedNoteIDs,
              (std::vector<std::string>{"low"}));
    EXPECT_TRUE(projectionOf(track).frame(0, 0, false, 0, 1)->unmappedNoteIDs.empty());

    // Passes are counted from the track's start: 8-second passes, 64 of them at most.
    EXPECT_TRUE(FallingNoteProjection::frame(track, 0, 0, true, 8 * 63, 4));
    EXPECT_FALSE(FallingNoteProjection::frame(track, 0, 0, true, 8 * 64, 4));
    EXPECT_TRUE(projectionOf(track).frame(0, 0, true, 8 * 64, 4));

    // A mapped note with unusable timing spoils the frame; an unmapped one does not.
    EXPECT_FALSE(FallingNoteProjection::frame(slowTrack({playerNote("n", 60, -1, 4)}), 0, 0, false, 0, 1));
    // Pitch 20 has no key, so its start before beat 0 is never placed on the display.
    EXPECT_TRUE(FallingNoteProjection::frame(slowTrack({playerNote("n", 20, -1, 4)}), 0, 0, false, 0, 1));
    EXPECT_FALSE(FallingNoteProjection::frame(slowTrack({}), 0, 0, false, 0, 1));
}

} // namespace
} // namespace tonemoor
