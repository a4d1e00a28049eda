/*
 * Checks the two timelines that turn a track's maps into time: tempo changes into seconds, meter
 * changes into bar numbers. Both are built by make, which gives no value for a malformed map
 * instead of repairing it. Conversions and bar positions are optional as well, and stay empty when
 * the input has no finite or countable answer. Beats are quarter notes counted from 0, so a 6/8
 * bar is 3 beats long.
 */
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/TempoTimeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(TempoTimeline, RefusesMalformedMaps) {
    // An accepted map starts at beat 0, keeps its tempos within 11 to 280 and puts its changes at
    // finite, strictly increasing beats. In the last map, beat 1e308 at 60/11 seconds a beat would
    // start near 5.5e308 seconds, past the largest double of about 1.8e308.
    const std::vector<TempoChange> refused[] = {
        {},
        {{0.5, 120}},
        {{0, 10.99}},
        {{0, 280.01}},
        {{0, inf}},
        {{0, nan}},
        {{0, 120}, {4, 120}, {4, 90}},
        {{0, 120}, {4, 120}, {2, 90}},
        {{0, 120}, {nan, 90}},
        {{0, 120}, {inf, 90}},
        {{0, 11}, {1e307, 11}, {1e308, 11}}, // the start time overflows
    };
    for (const auto& map : refused)
        EXPECT_FALSE(TempoTimeline::make(map).has_value()) << map.size();

    const auto bounds = TempoTimeline::make({{0, 11}, {1, 280}});
    ASSERT_TRUE(bounds.has_value());
    // Both limits are themselves allowed. A segment holds start beat, start second and tempo; one
    // beat at 11 bpm puts the second start at 60/11, about 5.45 seconds.
    EXPECT_EQ(bounds->segments(), (std::vector<TempoTimeline::Segment>{{0, 0, 11}, {1, 60.0 / 11, 280}}));
}

// A MIDI file gives its tempo in whole microseconds per beat; 60,000,000 over a limit is no
// whole number, so a sequencer writes the nearest one on either side.
TEST(TempoTimeline, TakesATempoRoundedToWholeMicrosecondsAtALimitAsTheLimit) {
    // 60,000,000 / 280 is about 214,285.7, so 214,286 and 214,285 are the neighbours that must
    // pass and 214,284 is one step too far. At the low end 60,000,000 / 11 is about 5,454,545.5,
    // which makes 5,454,547 the first refused.
    const struct {
        double microseconds;
        bool practisable;
    } cases[] = {
        {214'286, true},    // 279.9993
        {214'285, true},    // 280.0009
        {214'284, false},   // 280.0022
        {5'454'545, true},  // 11.000000
        {5'454'546, true},  // 10.999998
        {5'454'547, false}, // 10.999996
    };
    for (const auto& c : cases) {
        const double bpm = 60'000'000 / c.microseconds;
        EXPECT_EQ(TempoTimeline::isPractisableBPM(bpm), c.practisable) << c.microseconds;
        EXPECT_EQ(TempoTimeline::make({{0, 120}, {4, bpm}}).has_value(), c.practisable) << c.microseconds;
    }
    for (const double bpm : {0.0, -280.0, nan, inf, 10.99, 280.01})
        EXPECT_FALSE(TempoTimeline::isPractisableBPM(bpm)) << bpm;
}

TEST(TempoTimeline, ConvertsAcrossTempoChanges) {
    // Beat 4 falls at 2 seconds, and from there a beat lasts one second: beat 100 is 2 + 96 = 98.
    // These values are exact in binary, so both directions can be compared without a tolerance.
    const auto timeline = TempoTimeline::make({{0, 120}, {4, 60}});
    ASSERT_TRUE(timeline.has_value());
    const struct {
        double beat;
        double seconds;
    } pairs[] = {{0, 0}, {2, 1}, {4, 2}, {6, 4}, {100, 98}};
    for (const auto& p : pairs) {
        EXPECT_EQ(timeline->seconds(p.beat), p.seconds) << p.beat;
        EXPECT_EQ(timeline->beat(p.seconds), p.beat) << p.seconds;
    }
    EXPECT_EQ(timeline->beat(3), 5);
    // Negative zero passes the check for negative beats, but its sign must not leak into the
    // result. Since -0.0 == 0 holds, only signbit can tell the two apart.
    const auto zero = timeline->seconds(-0.0);
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(*zero, 0);
    EXPECT_FALSE(std::signbit(*zero));
}

TEST(TempoTimeline, QueriesWithoutAMeaningfulNumberGiveNoValue) {
    const auto timeline = TempoTimeline::make({{0, 11}, {4, 280}});
    ASSERT_TRUE(timeline.has_value());
    // No slack is given below zero: even -1e-300 is refused.
    for (const double bad : {-1.0, -1e-300, inf, -inf, nan}) {
        EXPECT_FALSE(timeline->seconds(bad).has_value()) << bad;
        EXPECT_FALSE(timeline->beat(bad).has_value()) << bad;
    }
    EXPECT_FALSE(timeline->seconds(1e308).has_value()); // overflows to infinity
    // At 280 bpm this would be about 4.7e308 beats, more than a double can hold.
    EXPECT_FALSE(timeline->beat(1e308).has_value());

    // A span must run forwards; an empty span is valid and lasts 0 seconds.
    EXPECT_FALSE(timeline->secondsBetween(4, 2).has_value());
    EXPECT_EQ(timeline->secondsBetween(2, 2), 0);
    EXPECT_FALSE(timeline->secondsBetween(-1, 2).has_value());
    EXPECT_FALSE(timeline->secondsBetween(2, nan).has_value());
    EXPECT_FALSE(timeline->secondsBetween(0, 1e308).has_value());
    // Beats 2 to 4 run at 11 bpm and beat 4 to 5 at 280, about 11.12 seconds together. The
    // comparison allows for rounding in the sums.
    EXPECT_DOUBLE_EQ(*timeline->secondsBetween(2, 5), 2 * 60.0 / 11 + 60.0 / 280);
}

TEST(TempoTimeline, SegmentLookupTakesTheLastSegmentAtOrBeforeTheValue) {
    // At 60 bpm a beat lasts one second, so each segment starts at the same number of beats and
    // seconds. That lets one table check the lookup through either member.
    const auto timeline = TempoTimeline::make({{0, 60}, {1, 60}, {2, 60}, {3, 60}, {4, 120}});
    ASSERT_TRUE(timeline.has_value());
    using S = TempoTimeline::Segment;
    const struct {
        double value;
        std::size_t index;
    } cases[] = {{-5, 0}, {nan, 0}, {0, 0}, {0.99, 0}, {1, 1}, {2.5, 2}, {3, 3}, {4, 4}, {1e9, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(timeline->lastSegmentIndex(&S::startBeat, c.value), c.index) << c.value;
        EXPECT_EQ(timeline->lastSegmentIndex(&S::startSeconds, c.value), c.index) << c.value;
    }
    const auto single = TempoTimeline::make(std::vector<TempoChange>{{0, 90}});
    EXPECT_EQ(single->lastSegmentIndex(&S::startBeat, 50), 0u);
}

TEST(TempoTimeline, BuildsFromATrack) {
    const TrackDefinition track{"t", {{0, 120}, {4, 60}}, {{0, 4, 4}}, {}, {}, {}, {}};
    EXPECT_EQ(TempoTimeline::make(track), TempoTimeline::make(track.tempoMap));
    EXPECT_EQ(MeterTimeline::make(track), MeterTimeline::make(track.meterMap));
}

TEST(MeterTimeline, RefusesMalformedMaps) {
    // Numerators 0 and 33 and denominators 3, 32 and 0 are refused, and a change must fall on a
    // bar line. A 1/16 bar is 0.25 beats, so beat 3e18 would be bar 1.2e19, above the 64-bit limit
    // of about 9.22e18; the last map reaches 8e18 + 2e18 bars.
    const std::vector<MeterChange> refused[] = {
        {},
        {{0.5, 4, 4}},
        {{0, 0, 4}},
        {{0, 33, 4}},
        {{0, 4, 3}},
        {{0, 4, 32}},
        {{0, 4, 0}},
        {{0, 4, 4}, {6, 3, 4}},            // 1.5 bars
        {{0, 4, 4}, {3, 3, 4}},            // less than one bar
        {{0, 4, 4}, {8.0004, 3, 4}},       // 2.0001 bars
        {{0, 4, 4}, {8, 3, 4}, {8, 3, 4}}, // not after its predecessor
        {{0, 4, 4}, {inf, 3, 4}},
        {{0, 1, 16}, {3e18, 1, 16}},                  // more bars than a 64-bit integer holds
        {{0, 1, 16}, {2e18, 1, 16}, {2.5e18, 1, 16}}, // the bar index overflows
    };
    for (const auto& map : refused)
        EXPECT_FALSE(MeterTimeline::make(map).has_value()) << map.size();
}

TEST(MeterTimeline, PlacesChangesOnWholeBars) {
    // The third change is 6.000000015 beats after the second, close enough to two 3/4 bars to be
    // accepted, whereas 2.0001 bars is refused above. Bar indices add up from 0: 2, then 2 + 2,
    // then 4 + 2.
    const auto timeline = MeterTimeline::make({{0, 4, 4}, {8, 3, 4}, {14.000000015, 6, 8}, {20, 7, 16}});
    ASSERT_TRUE(timeline.has_value());
    const auto& s = timeline->segments();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].startBarIndex, 2);
    EXPECT_EQ(s[2].startBarIndex, 4); // 2.000000005 bars rounds to 2
    EXPECT_EQ(s[2].beatsPerBar, 3.0);
    EXPECT_EQ(s[3].startBarIndex, 6);
    EXPECT_EQ(s[3].beatsPerBar, 1.75);
}

TEST(MeterTimeline, PositionsBeatsInBars) {
    const auto timeline = MeterTimeline::make({{0, 4, 4}, {8, 3, 4}});
    ASSERT_TRUE(timeline.has_value());
    // The expected fields are the bar number from 1, the beat where that bar starts, the offset
    // into it, and the meter. Beat 12.5 lies in the 3/4 bar that starts at 8 + 3 = 11, hence
    // offset 1.5. The largest double below 8 must still belong to bar 2.
    const struct {
        double beat;
        MeterPosition expected;
    } cases[] = {
        {0, {1, 0, 0, 4, 4}},
        {-0.0, {1, 0, 0, 4, 4}},
        {3.5, {1, 0, 3.5, 4, 4}},
        {4, {2, 4, 0, 4, 4}},
        {std::nextafter(8.0, 0.0), {2, 4, std::nextafter(8.0, 0.0) - 4, 4, 4}},
        {8, {3, 8, 0, 3, 4}},
        {12.5, {4, 11, 1.5, 3, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeline->position(c.beat), c.expected) << c.beat;
    for (const double bad : {-1.0, inf, nan})
        EXPECT_FALSE(timeline->position(bad).has_value()) << bad;
}

TEST(MeterTimeline, NamesABeatAsTheLearnerCountsIt) {
    const std::vector<MeterChange> fourThenThree{{0, 4, 4}, {8, 3, 4}};
    // Offsets are rounded down to a sixteenth, 0.25 beats, after a small allowance for early
    // ticks: 0.104 becomes 0, while 63.998 becomes 64. Counting stays in quarter notes in 6/8 too,
    // so beat 4.5 is 1.5 into bar 2 and reads as beat 2.5.
    const struct {
        std::vector<MeterChange> meter;
        double beat;
        const char* text;
    } cases[] = {
        {fourThenThree, 0, "bar 1, beat 1"},
        {fourThenThree, 5, "bar 2, beat 2"},
        {fourThenThree, 12.5, "bar 4, beat 2.5"},
        {fourThenThree, 9.75, "bar 3, beat 2.75"},
        // File timing: a tick late stays on its beat, a tick early moves up to it, and a
        // note between sixteenths is named after the one before it.
        {{{0, 4, 4}}, 65.00833333333334, "bar 17, beat 2"},
        {{{0, 4, 4}}, 63.99791666666667, "bar 17, beat 1"},
        {{{0, 4, 4}}, 0.10416666666666667, "bar 1, beat 1"},
        {{{0, 6, 8}}, 4.5, "bar 2, beat 2.5"},
        // Without a usable meter, four beats a bar; a damaged beat still names a place.
        {{}, 65, "bar 17, beat 2"},
        {{{0, 5, 3}}, 4, "bar 2, beat 1"},
        {{{0, 4, 4}}, nan, "bar 1, beat 1"},
        {{{0, 4, 4}}, -3, "bar 1, beat 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterTimeline::placeText(c.meter, c.beat), c.text) << c.beat;
}

TEST(MeterTimeline, PositionsBeyondTheIntegerRangeGiveNoValue) {
    const auto sixteenths = MeterTimeline::make({{0, 1, 16}, {2e18, 1, 16}});
    ASSERT_TRUE(sixteenths.has_value());
    // 2e18 beats hold 8e18 bars of 0.25 beats, and numbering from 1 adds one. At 2.325e18 the
    // second segment would add 1.3e18 bars, and 9.3e18 no longer fits.
    EXPECT_EQ(sixteenths->position(2e18)->barNumber, 8'000'000'000'000'000'001);
    EXPECT_FALSE(sixteenths->position(2.325e18).has_value()); // bar index overflows
    EXPECT_FALSE(sixteenths->position(1e300).has_value());    // bar count beyond 64 bits
}

} // namespace
} // namespace tonemoor
