/*
 * Drives the practice engine through pausing, resuming, seeking and ticking on a clock the tests
 * move by hand. Tests start a take through an EngineFixture, move the clock or play audio in step
 * with it, then read back status text, beats and host times. The sums rest on a few figures: host
 * time is in nanoseconds, twoBars() holds eight beats of half a second at speed 1, and a 0.4 s
 * lead and a 2 s count-in come before beat zero. Speed stretches the count-in and the score but
 * not the lead. Pausing or seeking leaves a scored take unscored.
 */
#include "app/practice/engine/tests/EngineFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tonemoor {
namespace {

using namespace enginefixtures;

// Beat zero is the first instant at which a pause is taken. One nanosecond earlier the call
// changes nothing and the count-in status stays.
TEST(MetronomeAudioCheckTransport, PausesOnlyOnceTheCountInIsOver) {
    struct Case {
        const char* name;
        bool scored;
        const char* status;
    };
    for (const Case& c : {Case{"scored", true, "Paused. Restart this attempt for a scored result."},
                          Case{"unscored", false, "Playback paused."}}) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        if (c.scored)
            fixture.startScored(twoBars());
        else
            fixture.start(twoBars());
        fixture.clock.advanceTo(fixture.beatZero() - 1);
        fixture.engine->pause();
        EXPECT_FALSE(fixture.engine->isPaused());
        EXPECT_EQ(fixture.engine->status(), "Count-in playing…");

        fixture.clock.advanceTo(fixture.beatZero());
        fixture.engine->pause();
        EXPECT_TRUE(fixture.engine->isPaused());
        // A paused take still counts as running, so a caller that needs to know whether the music
        // is moving has to ask isPaused() as well.
        EXPECT_TRUE(fixture.engine->isRunning());
        EXPECT_EQ(fixture.engine->status(), c.status);
        EXPECT_EQ(fixture.engine->pausedHostTime(), fixture.beatZero());
        // Pausing drops the scoring at once, before any resume; the unscored case had none to
        // drop.
        EXPECT_FALSE(fixture.engine->isScored());
        // Keys do not count while paused.
        fixture.engine->receive(key(true, 60, fixture.afterBeatZero(0.1)));
        EXPECT_FALSE(fixture.engine->lastKeyBeat());
    }
}

// Resuming leaves beat zero where it was and pushes both ends back by the paused span. Beats leave
// out the time spent paused: 1 s before the pause plus 0.5 s after it is 1.5 s of playing, which
// is beat 3 at two beats a second.
TEST(MetronomeAudioCheckTransport, ResumeMovesTheEndsByExactlyThePausedSpan) {
    struct Case {
        const char* name;
        bool scored;
        bool loop;
        const char* status;
    };
    const Case cases[] = {
        {"scored", true, false, "Playing without scoring; restart to assess."},
        {"unscored", false, false, "Playback resumed."},
        {"unscored loop", false, true, "Computer selection looping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.engine->start(twoBars(), c.scored ? std::optional(scoring()) : std::nullopt, false, false,
                              c.loop, {}, 1, 0);
        const HostTime beatZero = fixture.beatZero();
        // Both ends are read before the pause, because the later checks compare against the
        // unshifted times. The looping case has them too.
        const HostTime scoreEnd = *fixture.engine->scoreEndHostTime();
        const HostTime end = *fixture.engine->endHostTime();
        fixture.clock.advanceTo(fixture.afterBeatZero(1));
        fixture.engine->pause();
        // The single nanosecond at the end would vanish if the span were rounded to microseconds
        // or milliseconds on its way into the ends.
        fixture.clock.advance(std::chrono::nanoseconds(750'000'001));
        EXPECT_NEAR(*fixture.engine->transportBeat(), 2, 1e-9); // held at the pause

        fixture.engine->resume();
        EXPECT_FALSE(fixture.engine->isPaused());
        EXPECT_FALSE(fixture.engine->pausedHostTime());
        EXPECT_EQ(fixture.engine->status(), c.status);
        EXPECT_EQ(fixture.engine->beatZeroHostTime(), beatZero);
        EXPECT_EQ(*fixture.engine->scoreEndHostTime(), scoreEnd + 750'000'001);
        EXPECT_EQ(*fixture.engine->endHostTime(), end + 750'000'001);
        fixture.clock.advance(std::chrono::milliseconds(500));
        EXPECT_NEAR(*fixture.engine->transportBeat(), 3, 1e-6);
        EXPECT_NEAR(*fixture.engine->currentBeat(), 3, 1e-6);
    }
}

// Pausing and resuming at the same instant gives a paused span of zero, yet the take still loses
// its scoring. Notes go on being matched for the closing text: beats 1 to 7 are pressed, so 7 of 8
// match, and 87.5% is shown as 87%.
TEST(MetronomeAudioCheckTransport, APausedScoredTakeEndsWithoutAnAssessment) {
    EngineFixture fixture;
    fixture.startScored(twoBars());
    int assessments = 0;
    // Counts only signals that carry an assessment; one sent with an empty optional adds nothing.
    QObject::connect(
        fixture.engine.get(), &MetronomeAudioCheck::assessmentPublished,
        [&](const std::optional<PerformanceAssessment>& assessment) { assessments += assessment ? 1 : 0; });
    fixture.clock.advanceTo(fixture.afterBeatZero(0.2));
    fixture.engine->pause();
    fixture.engine->resume();
    // The first note went by before the pause; the rest are played.
    for (int beat = 1; beat < 8; ++beat)
        fixture.press(static_cast<std::uint8_t>(60 + beat), beat);
    fixture.tickAt(fixture.afterBeatZero(1));
    EXPECT_EQ(fixture.engine->status(), "Playing without scoring; restart to assess.");
    fixture.tickAt(*fixture.engine->endHostTime());
    EXPECT_FALSE(fixture.engine->isRunning());
    // Its end says what the take was, and what counted.
    EXPECT_EQ(
        fixture.engine->status(),
        "Timing check finished: a practice take, not scored after a pause or a jump. Notes matched: 7 of 8 "
        "(87%).");
    EXPECT_FALSE(fixture.engine->assessment());
    EXPECT_EQ(assessments, 0);
}

// The pause is repeated so that an error of even one frame per cycle would grow to a hundred
// frames by the end, where the click is checked to the exact frame.
TEST(MetronomeAudioCheckTransport, AHundredPausesLeaveTheAudioAndThePlayheadTogether) {
    EngineFixture fixture;
    fixture.start(twoBars(), 1, 0, true);
    // The lead, the count-in and 0.1 s: beat 0.2.
    fixture.playInStep(120'000);
    for (int cycle = 0; cycle < 100; ++cycle) {
        fixture.engine->pause();
        ASSERT_TRUE(fixture.engine->isPaused()) << cycle;
        // This is 0.1 s at 48,000 frames a second. Each cycle then plays 0.3 s, so every fifth
        // pause lands exactly on a beat: by cycle 3 the take has played 0.1 + 3 × 0.3 = 1.0 s,
        // which is beat 2. A click due at the very instant of the pause must stay silent as well.
        const AudioBuffer paused = fixture.playInStep(4'800);
        ASSERT_FALSE(clickStart(paused)) << cycle;
        fixture.engine->resume();
        fixture.playInStep(14'400);
    }
    // 30.1 s of playing: beat 60.2, which the eight-beat loop folds to 4.2.
    ASSERT_NEAR(*fixture.engine->transportBeat(), 4.2, 1e-6);
    // So the next click, beat 5, sounds 0.4 s from now, to the frame.
    const AudioBuffer ahead = fixture.playInStep(24'000);
    // The search begins at frame 15,000, but the frame it returns still counts from the start of
    // the buffer.
    EXPECT_EQ(clickStart(ahead, 15'000), 19'200);
}

// Each pass seeks within the take the last one left, going through beats 1 to 6, which lie inside
// the eight beats. An anchor kept from an earlier seek would show as a wrong beat zero or a click
// off its frame.
TEST(MetronomeAudioCheckTransport, AHundredSeeksEachLandOnTheirBeatToTheFrame) {
    EngineFixture fixture;
    fixture.start(twoBars());
    fixture.playInStep(120'000);
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE(cycle);
        const double beat = 1 + cycle % 6;
        const HostTime now = fixture.clock.hostTime();
        fixture.engine->startAtPosition(beat);
        ASSERT_EQ(fixture.engine->status(),
                  "Count-in to the selected position. Restart for a scored result.");
        ASSERT_EQ(fixture.beatZero(), now + 2'400'000'000);
        // beat() takes host time in seconds, hence the division of the nanoseconds.
        ASSERT_NEAR(*fixture.engine->transport()->beat(static_cast<double>(fixture.beatZero()) / 1e9), beat,
                    1e-9);
        // The count-in again, then the chosen beat's click exactly at the new beat zero.
        const AudioBuffer played = fixture.playInStep(117'600);
        // The lead is silent, so the first count-in click comes 0.4 s in. The second search starts
        // 2,000 frames before beat zero to pass over the count-in clicks.
        ASSERT_EQ(clickStart(played), 19'200);
        ASSERT_EQ(clickStart(played, 115'200 - 2'000), 115'200);
        // The 117,600 frames run 2,400 past beat zero, which is 0.05 s or a tenth of a beat.
        ASSERT_NEAR(*fixture.engine->currentBeat(), beat + 0.1, 1e-6);
    }
}

TEST(MetronomeAudioCheckTransport, ACountInToAPositionReplacesTheAnchorsAndDropsTheScoring) {
    EngineFixture fixture;
    fixture.startScored(twoBars(), false, scoring(), 0.8);
    fixture.press(60, 0);
    fixture.clock.advanceTo(fixture.afterBeatZero(1));
    const HostTime now = fixture.clock.hostTime();
    fixture.engine->startAtPosition(5);

    // The count-in lasts 2 s of score, 2.5 s at speed 0.8; beat 5 lies 2.5 s into the score.
    const HostTime beatZero = now + 400'000'000 + 2'500'000'000;
    EXPECT_EQ(fixture.beatZero(), beatZero);
    // Three of the eight beats remain after beat 5: 1.5 s of score, or 1.875 s at speed 0.8. The
    // take itself ends 150 ms of host time later.
    EXPECT_EQ(*fixture.engine->scoreEndHostTime(), beatZero + 1'875'000'000);
    EXPECT_EQ(*fixture.engine->endHostTime(), beatZero + 1'875'000'000 + 150'000'000);
    // This is in score seconds, so speed plays no part: five beats of 0.5 s.
    EXPECT_DOUBLE_EQ(fixture.engine->visualOriginSeconds(), 2.5);
    EXPECT_FALSE(fixture.engine->isScored());
    EXPECT_FALSE(fixture.engine->assessment());
    // The key pressed before the seek must leave no trace in the new run.
    EXPECT_TRUE(fixture.engine->capture().notes.empty());
    EXPECT_FALSE(fixture.engine->lastKeyBeat());
    fixture.tickAt(*fixture.engine->endHostTime());
    EXPECT_FALSE(fixture.engine->assessment());
}

// The score end itself, beat 8, is already outside. The loop and the stopped take ask for beat 2,
// which lies within the track, so their state causes the refusal. Not-a-number makes every ordered
// comparison false, so a check that only looks for values too low or too high would let it
// through.
TEST(MetronomeAudioCheckTransport, RefusesPositionsOutsideTheTake) {
    struct Case {
        const char* name;
        bool loop;
        bool running;
        double beat;
    };
    const Case cases[] = {
        {"a loop without panel actions", true, true, 2},
        {"at the score end", false, true, 8},
        {"before the start", false, true, -1},
        {"not a number", false, true, std::nan("")},
        {"nothing running", false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.start(twoBars(), 1, 0, c.loop);
        if (!c.running)
            fixture.engine->stop(false);
        fixture.engine->startAtPosition(c.beat);
        EXPECT_EQ(fixture.engine->status(), "This position cannot be played.");
    }
}

// With a panel action in the track, a seek begins a new attempt instead of moving the running
// one's anchors, so the attempt ID changes and the display starts at beat 4.
TEST(MetronomeAudioCheckTransport, ATrackWithPanelActionsRestartsUnscoredFromThePosition) {
    TrackDefinition track = twoBars();
    track.panelActions = {panelAction("voice", 6)};
    EngineFixture fixture;
    fixture.startScored(track, true);
    const Uuid attempt = fixture.engine->currentAttemptID();
    fixture.engine->startAtPosition(4);
    EXPECT_EQ(fixture.engine->status(), "Count-in playing…");
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_FALSE(fixture.engine->isLooping());
    EXPECT_FALSE(fixture.engine->isScored());
    EXPECT_DOUBLE_EQ(fixture.engine->displayStartBeat(), 4);
    EXPECT_NE(fixture.engine->currentAttemptID(), attempt);
}

TEST(MetronomeAudioCheckTransport, ScoreSecondsRunIntoTheTimelineWithoutAJump) {
    EngineFixture fixture;
    fixture.start(twoBars(), 0.8);
    // The 0.4 s lead and the stretched count-in of 2.5 s make 2.9 host seconds, or -2.32 score
    // seconds.
    EXPECT_NEAR(*fixture.engine->currentScoreSeconds(), -(0.4 + 2 / 0.8) * 0.8, 1e-9);
    fixture.clock.advanceTo(fixture.afterBeatZero(-0.5));
    EXPECT_NEAR(*fixture.engine->currentScoreSeconds(), -0.4, 1e-9);
    fixture.clock.advanceTo(fixture.beatZero());
    EXPECT_NEAR(*fixture.engine->currentScoreSeconds(), 0, 1e-9);
    fixture.clock.advanceTo(fixture.afterBeatZero(0.5));
    EXPECT_NEAR(*fixture.engine->currentScoreSeconds(), 0.4, 1e-9);
    EXPECT_NEAR(*fixture.engine->secondsSinceBeatZero(fixture.afterBeatZero(-0.25)), -0.25, 1e-9);
    EXPECT_FALSE(fixture.engine->secondsSinceBeatZero(0));

    // A mid-piece take counts from its start on the full track.
    fixture.start(twoBars(), 1, 4);
    fixture.clock.advanceTo(fixture.afterBeatZero(0.5));
    // Beat 4 lies 2 s into the track, so half a second later the score stands at 2.5 s and the
    // full-track beat at 5. transportBeat() counts from this take's own beat zero and gives 1.
    EXPECT_NEAR(*fixture.engine->currentScoreSeconds(), 2.5, 1e-9);
    EXPECT_NEAR(*fixture.engine->currentBeat(), 5, 1e-9);
    EXPECT_NEAR(*fixture.engine->transportBeat(), 1, 1e-9);

    // After the score end of a one-shot take there is no beat.
    fixture.clock.advanceTo(*fixture.engine->scoreEndHostTime());
    EXPECT_FALSE(fixture.engine->currentBeat());
}

// The prompt changes on the tick at beat zero and not one nanosecond sooner. These takes have no
// scoring, so the two that are run to their end finish with a short sentence and no count of
// matched notes.
TEST(MetronomeAudioCheckTransport, TheTickSaysWhatThePlayerShouldDo) {
    struct Case {
        const char* name;
        bool demonstrating;
        bool loop;
        const char* status;
    };
    const Case cases[] = {
        {"a timed take", false, false, "Play A50 keys with the clicks."},
        {"an example", true, false, "Follow the example on the computer."},
        {"a loop", false, true, "Computer selection looping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.engine->start(twoBars(), std::nullopt, false, c.demonstrating, c.loop, {}, 1, 0);
        fixture.tickAt(fixture.beatZero() - 1);
        EXPECT_EQ(fixture.engine->status(), "Count-in playing…");
        fixture.tickAt(fixture.beatZero());
        EXPECT_EQ(fixture.engine->status(), c.status);
        if (!c.loop) {
            fixture.tickAt(*fixture.engine->endHostTime());
            EXPECT_EQ(fixture.engine->status(),
                      c.demonstrating ? "Example finished." : "Timing check finished.");
        }
    }
}

} // namespace
} // namespace tonemoor
