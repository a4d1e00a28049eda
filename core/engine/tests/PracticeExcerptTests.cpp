/*
 * Checks how a track is divided into bars and how a range of beats is cut out as a track of its
 * own. The bar grid follows the meter map up to the end of the sections, numbers bars from 1 and
 * can compute a single window without listing the others. An excerpt moves the range to beat 0 and
 * trims backing notes and audio to it, but refuses a range that would cut a player note short.
 * Ends are compared with a small tolerance, so rounding adds no sliver of a bar.
 */
#include "core/engine/tests/PracticeTrackFixtures.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

using fixtures::backingNote;
using fixtures::playerNote;
using fixtures::track;

// The single note ends at beat 1, so the sections, split at the middle, are what sets the end of
// the bar grid.
TrackDefinition sectioned(std::vector<MeterChange> meterMap, double end) {
    TrackDefinition result = track({playerNote("n", 60, 0, 1)}, {{"a", 0, end / 2}, {"b", end / 2, end}});
    result.meterMap = std::move(meterMap);
    return result;
}

TEST(PracticeExcerpt, CutsTheBarGridIntoWindows) {
    using Windows = std::vector<PracticeWindow>;
    struct Case {
        const char* name;
        TrackDefinition track;
        std::int64_t maximumCount;
        Windows windows;
    };
    // Each window holds start, end and bar number. A 6/8 bar is 6 * 4 / 8 = 3 beats long. The
    // broken map changes meter at beat 6, in the middle of the bar from 4 to 8, and so has no grid
    // at all.
    const Case cases[] = {
        {"4/4 to beat 10", sectioned({{0, 4, 4}}, 10), 10, {{0, 4, 1}, {4, 8, 2}, {8, 10, 3}}},
        {"at most two", sectioned({{0, 4, 4}}, 10), 2, {{0, 4, 1}, {4, 8, 2}}},
        {"3/4 from beat 8",
         sectioned({{0, 4, 4}, {8, 3, 4}}, 14),
         10,
         {{0, 4, 1}, {4, 8, 2}, {8, 11, 3}, {11, 14, 4}}},
        {"6/8", sectioned({{0, 6, 8}}, 6), 10, {{0, 3, 1}, {3, 6, 2}}},
        // No sliver of a window within a billionth of a beat of the end.
        {"end a hair after a bar line", sectioned({{0, 4, 4}}, 8 + 1e-10), 10, {{0, 4, 1}, {4, 8, 2}}},
        {"end inside the first bar", sectioned({{0, 4, 4}}, 1.5), 10, {{0, 1.5, 1}}},
        {"no sections", track({playerNote("n", 60, 0, 1)}), 10, {}},
        {"no count", sectioned({{0, 4, 4}}, 10), 0, {}},
        {"end at 0", sectioned({{0, 4, 4}}, 0), 10, {}},
        {"infinite end", sectioned({{0, 4, 4}}, std::numeric_limits<double>::infinity()), 10, {}},
        {"NaN end", sectioned({{0, 4, 4}}, std::nan("")), 10, {}},
        {"broken meter map", sectioned({{0, 4, 4}, {6, 3, 4}}, 10), 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PracticeExcerpt::barWindows(c.track, c.maximumCount), c.windows) << c.name;
}

// A file of a few notes may span a billion bars: any one is found by its number, none listed.
TEST(PracticeExcerpt, FindsAnyBarOfAVeryLongTrackByItsNumber) {
    using Window = std::optional<PracticeWindow>;
    // Two 4/4 bars reach beat 8. The remaining 3e9 - 1 beats hold 999,999,999 full 3/4 bars and
    // one of two beats, which makes 1,000,000,002 in all.
    const PracticeExcerpt::BarGrid grid(sectioned({{0, 4, 4}, {8, 3, 4}}, 3e9 + 8 - 1));
    const std::int64_t last = 1'000'000'002;
    EXPECT_EQ(grid.count(), last);
    EXPECT_EQ(grid.window(2), (Window{{4, 8, 2}}));
    EXPECT_EQ(grid.window(3), (Window{{8, 11, 3}}));
    EXPECT_EQ(grid.window(last - 1), (Window{{3e9 + 2, 3e9 + 5, last - 1}}));
    EXPECT_EQ(grid.window(last), (Window{{3e9 + 5, 3e9 + 7, last}})) << "cut at the end";
    EXPECT_EQ(grid.window(0), std::nullopt);
    EXPECT_EQ(grid.window(last + 1), std::nullopt);

    // A quarter of 1e300 does not fit a 64-bit integer, so the count stops at the largest value
    // instead of overflowing. Bar 5 still starts at 4 * 4 = 16.
    const PracticeExcerpt::BarGrid endless(sectioned({{0, 4, 4}}, 1e300));
    EXPECT_EQ(endless.count(), std::numeric_limits<std::int64_t>::max()) << "more bars than a count holds";
    EXPECT_EQ(endless.window(5), (Window{{16, 20, 5}}));
    EXPECT_EQ(PracticeExcerpt::BarGrid(sectioned({{0, 4, 4}, {6, 3, 4}}, 10)).count(), 0) << "no bar grid";
}

TEST(PracticeExcerpt, SaysWhichHeldNoteARangeWouldCut) {
    const TrackDefinition source =
        track({backingNote("pad", 40, 3, 4), playerNote("ok", 60, 2, 2), playerNote("tied", 62, 3, 2),
               playerNote("later", 64, 3.5, 3), playerNote("almost", 65, 7, 1 + 5e-10)});
    // "pad" also sounds past beat 4 but is a backing note, "ok" ends on the line, and of "tied"
    // and "later" the earlier is named.
    EXPECT_EQ(PracticeExcerpt::heldPastEndMessage(source, 0, 4),
              "The note tied must be held past this range. Include the next bar to score it.");
    // From 3.5 on, "tied" has already started and no longer belongs to the range.
    EXPECT_EQ(PracticeExcerpt::heldPastEndMessage(source, 3.5, 4),
              "The note later must be held past this range. Include the next bar to score it.");
    // "almost" ends 5e-10 beats late, which still counts as ending at 8.
    EXPECT_EQ(PracticeExcerpt::heldPastEndMessage(source, 4, 8), std::nullopt);
    EXPECT_EQ(PracticeExcerpt::excerpt(source, 1, false, 0, 4, 1), std::nullopt);
}

TEST(PracticeExcerpt, CutsARangeIntoATrackOfItsOwn) {
    TrackDefinition source = track({
        playerNote("before", 60, 0, 4),
        backingNote("pad", 40, 2, 4),                              // sounding at the start: cut to the range
        playerNote("p1", 62, 4, 2), backingNote("tail", 43, 6, 4), // starts inside, runs past the end
        playerNote("p2", 64, 7, 1), playerNote("after", 65, 8, 1),
        playerNote("held", 67, 2, 4), // a player note already sounding is not part of it
    });
    source.id = "song";
    // The tempo in force at beat 4 becomes the first entry of the excerpt, the change at 6 moves
    // to 2, and the one at 8 falls away because the end is exclusive.
    source.tempoMap = {{0, 100}, {6, 80}, {8, 120}};
    source.meterMap = {{0, 4, 4}, {4, 2, 4}, {8, 4, 4}};
    source.sections = {{"whole", 0, 12}};
    source.backingAudio = {
        {"early", "drums", 0, 5, 1.0, 0.8},   // cut at the front: 4 beats at 100 bpm skipped
        {"inside", "keys", 5, 2, 0.5, 1.0},   // kept whole
        {"late", "bass", 6, 6, 0, 1.0},       // cut at the back
        {"gone", "bass", 9, 1, 0, 1.0},       // after the range
        {"negative", "bass", -1, 20, 0, 1.0}, // no usable start
    };
    // An action without a beat stays as it is. One from before the range is kept but loses its
    // beat, so it applies from the start; the one at 6 moves to 2 and the one at 8 is dropped.
    source.panelActions = {
        {"voice", "voice", std::nullopt, "12", std::nullopt, 1, A50ActionObservation::display},
        {"tempo", "tempo", 2.0, "90", "100", 1, A50ActionObservation::display},
        {"style", "style", 6.0, "3", std::nullopt, 2, A50ActionObservation::listen},
        {"octave", "octave", 8.0, "+1", std::nullopt, 1, A50ActionObservation::display},
    };

    const auto excerpt = PracticeExcerpt::excerpt(source, 2, false, 4, 8, 0.75);
    ASSERT_TRUE(excerpt);
    EXPECT_EQ(excerpt->id, "song_bar2_0.75");
    // The scale of 0.75 goes into the ID, while the tempos stay as written.
    EXPECT_EQ(excerpt->tempoMap, (std::vector<TempoChange>{{0, 100}, {2, 80}}));
    EXPECT_EQ(excerpt->meterMap, (std::vector<MeterChange>{{0, 2, 4}}));
    EXPECT_EQ(excerpt->sections, (std::vector<TrackSection>{{"bar2", 0, 4}}));

    std::vector<TrackNote> expectedNotes = {backingNote("pad", 40, 0, 2), playerNote("p1", 62, 0, 2),
                                            backingNote("tail", 43, 2, 2), playerNote("p2", 64, 3, 1)};
    EXPECT_EQ(excerpt->notes, expectedNotes);

    ASSERT_EQ(excerpt->backingAudio.size(), 3u);
    EXPECT_EQ(excerpt->backingAudio[0].id, "early");
    EXPECT_EQ(excerpt->backingAudio[0].startBeat, 0);
    EXPECT_EQ(excerpt->backingAudio[0].durationBeats, 1);
    EXPECT_DOUBLE_EQ(excerpt->backingAudio[0].sourceOffsetSeconds, 1.0 + 4 * 60.0 / 100);
    EXPECT_EQ(excerpt->backingAudio[0].gain, 0.8);
    EXPECT_EQ(excerpt->backingAudio[1], (BackingAudioCue{"inside", "keys", 1, 2, 0.5, 1.0}));
    EXPECT_EQ(excerpt->backingAudio[2], (BackingAudioCue{"late", "bass", 2, 2, 0, 1.0}));

    EXPECT_EQ(excerpt->panelActions,
              (std::vector<A50PanelAction>{
                  {"voice", "voice", std::nullopt, "12", std::nullopt, 1, A50ActionObservation::display},
                  {"tempo", "tempo", std::nullopt, "90", "100", 1, A50ActionObservation::display},
                  {"style", "style", 2.0, "3", std::nullopt, 2, A50ActionObservation::listen},
              }));
}

TEST(PracticeExcerpt, NamesTheExcerptByBarAndTempoScale) {
    const TrackDefinition source = track({playerNote("n", 60, 0, 1)}, {{"whole", 0, 4}});
    EXPECT_EQ(PracticeExcerpt::excerpt(source, 1, false, 0, 4, 1)->id, "etude_bar1_1.0");
    EXPECT_EQ(PracticeExcerpt::excerpt(source, 3, false, 0, 4, 0.5)->id, "etude_bar3_0.5");
    EXPECT_EQ(PracticeExcerpt::excerpt(source, 12, false, 0, 4, 1.25)->id, "etude_bar12_1.25");
    // The scale is written with as many digits as it takes to read the same double back, so the
    // rounding error of the sum shows.
    EXPECT_EQ(PracticeExcerpt::excerpt(source, 1, false, 0, 4, 0.1 + 0.7)->id,
              "etude_bar1_0.7999999999999999");
}

TEST(PracticeExcerpt, RefusesRangesItCannotCut) {
    TrackDefinition source =
        track({playerNote("n", 60, 0, 1), playerNote("m", 62, 5, 0.5), backingNote("b", 40, 9, 1)},
              {{"whole", 0, 12}});
    struct Case {
        const char* name;
        bool allowsOffBarStart;
        double start, end, scale;
        bool cut;
    };
    // Scales 0.5 and 1.25 are accepted above, so 0.49 and 1.3 lie just outside. From 8 to 12 only
    // the backing note at 9 sounds, and an excerpt needs a player note. The negative start is
    // refused even with off-bar starts allowed.
    const Case cases[] = {
        {"whole bars", false, 4, 8, 1, true},
        {"off the bar line", false, 1.5, 8, 1, false},
        {"off the bar line when allowed", true, 1.5, 8, 1, true},
        {"scale 1.3", false, 4, 8, 1.3, false},
        {"scale 0.49", false, 4, 8, 0.49, false},
        {"scale NaN", false, 4, 8, std::nan(""), false},
        {"no player note", false, 8, 12, 1, false},
        {"empty range", false, 4, 4, 1, false},
        {"backwards", false, 8, 4, 1, false},
        {"negative start", true, -1, 4, 1, false},
        {"infinite end", false, 4, std::numeric_limits<double>::infinity(), 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            PracticeExcerpt::excerpt(source, 1, c.allowsOffBarStart, c.start, c.end, c.scale).has_value(),
            c.cut)
            << c.name;

    // Off the bar line, a later meter change no longer falls a whole bar from the start.
    source.meterMap = {{0, 4, 4}, {8, 3, 4}};
    // The change at 8 lies 6.5 beats after 1.5, which is not a multiple of 4. Ending at 8 leaves
    // it out, and starting at 4 puts it one whole bar in.
    EXPECT_FALSE(PracticeExcerpt::excerpt(source, 1, true, 1.5, 12, 1));
    EXPECT_TRUE(PracticeExcerpt::excerpt(source, 1, true, 1.5, 8, 1));
    EXPECT_TRUE(PracticeExcerpt::excerpt(source, 1, false, 4, 12, 1));

    source.tempoMap = {{0, 300}};
    // Beats 4 to 8 at scale 1 are cut above at 120 bpm, so the tempo of 300 is what refuses them.
    EXPECT_FALSE(PracticeExcerpt::excerpt(source, 1, false, 4, 8, 1));
}

} // namespace
} // namespace tonemoor
