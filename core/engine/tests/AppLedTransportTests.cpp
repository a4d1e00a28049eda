/*
 * Checks a transport that works out the current beat from an anchor, a pair of beat and host time.
 * While it plays, the beat is the anchor beat plus the host time since then, scaled by tempo and
 * speed and folded into the loop; while stopped it is the anchor beat. Changing the speed, loop or
 * position moves the anchor to the moment of the change, so host times may not run backwards. At
 * 120 bpm a second is two beats.
 */
#include "core/engine/time/AppLedTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

AppLedTransport transportAt120() {
    return AppLedTransport(*TempoTimeline::make(std::vector<TempoChange>{{0, 120}}));
}

// 120 bpm throughout, playing from beat 0 at host 100 s.
AppLedTransport playingFrom100() {
    auto transport = transportAt120();
    EXPECT_TRUE(transport.play(100));
    return transport;
}

TEST(TransportLoop, NeedsAFiniteNonNegativeStartBeforeAFiniteEnd) {
    EXPECT_EQ(TransportLoop::make(4, 8), (TransportLoop{4, 8}));
    EXPECT_EQ(TransportLoop::make(-0.0, 1)->startBeat, 0);
    // One pair per rule: an empty range, a reversed one, a start before beat 0, an endless one,
    // and NaN on either side, which no ordered comparison would catch by being true.
    const std::pair<double, double> refused[] = {
        {4, 4}, {8, 4}, {-1, 4}, {0, inf}, {std::nan(""), 4}, {0, std::nan("")}};
    for (const auto& [start, end] : refused)
        EXPECT_EQ(TransportLoop::make(start, end), std::nullopt) << start << " " << end;
}

TEST(AppLedTransport, StartsStoppedAtBeatZero) {
    const auto transport = transportAt120();
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(transport.speed(), 1.0);
    EXPECT_EQ(transport.loop(), std::nullopt);
    EXPECT_EQ(transport.anchorBeat(), 0);
    EXPECT_EQ(transport.anchorHostSeconds(), 0);
    EXPECT_EQ(transport.beat(50), 0);
}

TEST(AppLedTransport, AdvancesWithHostTimeAtTheChosenSpeed) {
    auto transport = playingFrom100();
    EXPECT_EQ(transport.beat(101), 2);
    // The new speed counts only from beat 2 on: two seconds at half speed add 2 beats, giving 4 at
    // 103 s. Without a fresh anchor the first second would be rescaled too and the result would be
    // 3.
    EXPECT_TRUE(transport.setSpeed(0.5, 101));
    EXPECT_EQ(transport.anchorBeat(), 2);
    EXPECT_EQ(transport.beat(103), 4);

    EXPECT_TRUE(transport.setSpeed(1.5, 103));
    EXPECT_FALSE(transport.setSpeed(1.51, 103));
    EXPECT_FALSE(transport.setSpeed(0.49, 103));
    EXPECT_FALSE(transport.setSpeed(std::nan(""), 103));
    EXPECT_EQ(transport.speed(), 1.5);
    EXPECT_EQ(transport.beat(104), 7);
}

TEST(AppLedTransport, RefusesHostTimesBeforeTheAnchor) {
    auto transport = playingFrom100();
    EXPECT_EQ(transport.beat(99), std::nullopt);
    EXPECT_EQ(transport.beat(inf), std::nullopt);
    EXPECT_EQ(transport.beat(std::nan("")), std::nullopt);

    auto stopped = transportAt120();
    // A seek sets the anchor time to 100 s even while stopped, so 99 s is too early for each call
    // below, including those that would change nothing, such as pausing again or setting speed 1.
    EXPECT_TRUE(stopped.seek(2, 100));
    EXPECT_FALSE(stopped.play(99));
    EXPECT_FALSE(stopped.pause(99));
    EXPECT_FALSE(stopped.seek(4, 99));
    EXPECT_FALSE(stopped.setSpeed(1, 99));
    EXPECT_FALSE(stopped.setLoop(TransportLoop{0, 4}, 99));
    EXPECT_FALSE(stopped.isPlaying());
    EXPECT_EQ(stopped.anchorBeat(), 2);
    EXPECT_EQ(stopped.anchorHostSeconds(), 100);
    EXPECT_EQ(stopped.loop(), std::nullopt);
}

TEST(AppLedTransport, PauseFreezesTheBeatAndPlayResumesFromIt) {
    auto transport = playingFrom100();
    EXPECT_TRUE(transport.play(100.5)); // already playing: the anchor stays
    EXPECT_EQ(transport.anchorHostSeconds(), 100);
    EXPECT_TRUE(transport.pause(101));
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(transport.beat(150), 2);
    EXPECT_TRUE(transport.play(150));
    EXPECT_EQ(transport.beat(150.5), 3);
}

TEST(AppLedTransport, SeekMovesTheAnchorAndKeepsPlayingState) {
    auto transport = transportAt120();
    EXPECT_TRUE(transport.setLoop(TransportLoop{4, 8}, 10));
    // Beat 10 lies past the loop end and folds to 4 + (10 - 4) mod 4 = 6 before it becomes the
    // anchor.
    EXPECT_TRUE(transport.seek(10, 10));
    EXPECT_EQ(transport.anchorBeat(), 6);
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(transport.beat(20), 6);

    EXPECT_FALSE(transport.seek(-1, 20));
    EXPECT_FALSE(transport.seek(inf, 20));
    EXPECT_EQ(transport.anchorHostSeconds(), 10);

    auto playing = playingFrom100();
    EXPECT_TRUE(playing.seek(8, 101));
    EXPECT_TRUE(playing.isPlaying());
    EXPECT_EQ(playing.beat(102), 10);
}

TEST(AppLedTransport, FoldsScoreTimeIntoTheLoopWithATruncatingRemainder) {
    auto transport = transportAt120();
    ASSERT_TRUE(transport.setLoop(TransportLoop{4, 8}, 0)); // score 2 s to 4 s
    // Times before the loop end pass unchanged, even ahead of its start. From the end on, the
    // remainder counts from the loop start: 7.5 s gives 2 + (5.5 mod 2) = 3.5 s, beat 7. A time
    // within rounding distance of the end counts as the end, so 3.9999999995 s gives beat 4, while
    // 3.999 s stays at 7.998.
    const std::pair<double, double> cases[] = {
        {4, 4}, {5, 6}, {3.9999999995, 4}, {3.999, 7.998}, {1, 2}, {2, 4}, {7.5, 7}, {1000000, 4}, {0, 0},
    };
    for (const auto& [seconds, beat] : cases) {
        const auto folded = transport.beatAtScoreSeconds(seconds);
        ASSERT_TRUE(folded) << seconds;
        EXPECT_NEAR(*folded, beat, 1e-9) << seconds;
    }
    EXPECT_EQ(transport.beatAtScoreSeconds(-1), std::nullopt);
    EXPECT_EQ(transport.beatAtScoreSeconds(inf), std::nullopt);
    EXPECT_EQ(transport.foldIntoLoop(10), 6);
    EXPECT_EQ(transport.foldIntoLoop(-1), std::nullopt);
    EXPECT_EQ(transport.foldIntoLoop(std::nan("")), std::nullopt);
}

TEST(AppLedTransport, PlayingAroundALoopReturnsToItsStart) {
    auto transport = playingFrom100();
    ASSERT_TRUE(transport.setLoop(TransportLoop{4, 8}, 100));
    // Playback begins ahead of the loop and runs into it. At 112.5 s, 25 beats have passed,
    // several times round: 4 + (25 - 4) mod 4 = 5.
    EXPECT_EQ(transport.beat(103), 6);
    EXPECT_EQ(transport.beat(104), 4);
    EXPECT_NEAR(*transport.beat(104.25), 4.5, 1e-9);
    EXPECT_NEAR(*transport.beat(112.5), 5, 1e-9);
}

TEST(AppLedTransport, ClearingTheLoopKeepsTheFoldedBeatAndStopsFolding) {
    auto transport = playingFrom100();
    ASSERT_TRUE(transport.setLoop(TransportLoop{4, 8}, 100));
    // Host 105 s is score 5 s, beat 6 inside the loop.
    EXPECT_TRUE(transport.setLoop(std::nullopt, 105));
    EXPECT_EQ(transport.loop(), std::nullopt);
    EXPECT_EQ(transport.anchorBeat(), 6);
    // Two seconds add 4 beats to the anchor at 6. Beat 10 is beyond the old loop end and is no
    // longer folded.
    EXPECT_EQ(transport.beat(107), 10);
}

TEST(AppLedTransport, SettingALoopFoldsTheCurrentBeatIntoIt) {
    auto transport = playingFrom100();
    EXPECT_TRUE(transport.setLoop(TransportLoop{0, 2}, 102.5)); // beat 5 → 1
    EXPECT_EQ(transport.anchorBeat(), 1);
    EXPECT_EQ(transport.loop(), (TransportLoop{0, 2}));
    EXPECT_EQ(transport.anchorHostSeconds(), 102.5);
}

} // namespace
} // namespace tonemoor
