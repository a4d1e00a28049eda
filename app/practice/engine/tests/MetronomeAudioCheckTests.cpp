/*
 * Follows a take from start to stop: which starts are refused, how playback is anchored to the
 * host clock, what the output is given to play, and what is left after a stop or failure. Work the
 * engine sends to the background collects in the fixture's backgroundJobs. Tests run it by hand
 * and deliver its result through Qt's posted events, so that a stop or second start can be placed
 * between the steps. The playing engine is shared by all engines in the process. Sound is checked
 * by frame position at 48 kHz, where the lead of 0.4 s is 19,200 frames.
 */
#include "app/practice/engine/tests/EngineFixtures.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

namespace tonemoor {
namespace {

using namespace enginefixtures;

TEST(MetronomeAudioCheck, StartsReadyAndSaysWhenThereIsNoOutput) {
    EXPECT_EQ(EngineFixture().engine->status(), "Ready to play the count-in.");

    EngineFixture silent(std::nullopt);
    EXPECT_EQ(silent.engine->status(), "No computer audio output is available.");
    silent.start(twoBars());
    // Only the start of the message is compared, since the reason after it comes from the output.
    // The whole status is printed if the check fails.
    EXPECT_TRUE(silent.engine->status().starts_with("Computer audio could not start: "))
        << silent.engine->status();
    EXPECT_FALSE(silent.engine->isRunning());
}

TEST(MetronomeAudioCheck, AcceptsSpeedsFromHalfToOneAndAQuarter) {
    struct Case {
        double speed;
        bool accepted;
    };
    // Both limits belong to the range. NaN has its own case because every ordered comparison with
    // it is false: a check that only asks whether the speed is below 0.5 or above 1.25 would let
    // it through.
    for (const Case& c : {Case{0.5, true}, Case{1.25, true}, Case{1, true}, Case{0.49, false},
                          Case{1.26, false}, Case{std::numeric_limits<double>::quiet_NaN(), false}}) {
        SCOPED_TRACE(c.speed);
        EngineFixture fixture;
        fixture.start(twoBars(), c.speed);
        EXPECT_EQ(fixture.engine->isRunning(), c.accepted);
        EXPECT_EQ(fixture.engine->status(),
                  c.accepted ? "Count-in playing…" : "Choose a speed from 50% to 125%.");
    }
}

// Some cases break two rules at once, and the expected status shows which check comes first. With
// speed 2 and an open panel action, the panel message wins over the speed message. The start at
// 1e300 is finite, so it passes the check that refuses infinity and reaches the setup question.
TEST(MetronomeAudioCheck, RefusesStartsItCannotPlayInTheOrderOfItsChecks) {
    TrackDefinition untimedAction = twoBars();
    untimedAction.panelActions = {panelAction("voice", std::nullopt)};
    TrackDefinition silentScore = twoBars();
    silentScore.notes.clear();
    silentScore.sections.clear();
    struct Case {
        const char* name;
        TrackDefinition track;
        double speed;
        double startBeat;
        std::string status;
    };
    const Case cases[] = {
        {"negative start", twoBars(), 1, -1, "This starting position is unavailable."},
        {"start not finite", twoBars(), 1, std::numeric_limits<double>::infinity(),
         "This starting position is unavailable."},
        {"mid-bar start", twoBars(), 1, 1.5, "Choose a bar with complete notes to start a scored passage."},
        // The panel is checked before the speed.
        {"untimed action", untimedAction, 2, 0, "Check the A50 panel action before starting."},
        // Setup is asked for before the position is even looked at.
        {"setup before position", untimedAction, 1, 1e300,
         "Check the A50 settings needed at this starting position."},
        {"no score", silentScore, 1, 0, "This track has no playable timing plan."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.start(c.track, c.speed, c.startBeat);
        EXPECT_EQ(fixture.engine->status(), c.status);
        EXPECT_FALSE(fixture.engine->isRunning());
        // A refused start must not register the engine as the playing one, which would make it
        // appear to hold playback.
        EXPECT_EQ(MetronomeAudioCheck::playingEngine(), nullptr);
    }
}

// A start at beat 4 needs the action at beat 2 and the untimed one, and asks first for the one
// that comes first in the track's list. The untimed action is listed last here, so putting untimed
// actions first would fail the test.
TEST(MetronomeAudioCheck, AsksForTheSetupOfAMidPieceStartWithTheActionsInTrackOrder) {
    TrackDefinition track = twoBars();
    track.panelActions = {panelAction("early", 2), panelAction("late", 6), panelAction("any", std::nullopt)};
    EngineFixture fixture;
    fixture.start(track, 1, 4);
    ASSERT_TRUE(fixture.engine->pendingPanelAction());
    EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "early");
    EXPECT_FALSE(fixture.engine->isRunning());

    // From the start only the untimed action needs confirming.
    fixture.start(track, 1, 0);
    ASSERT_TRUE(fixture.engine->pendingPanelAction());
    EXPECT_EQ(fixture.engine->pendingPanelAction()->id, "any");
}

TEST(MetronomeAudioCheck, AnchorsTheTakeAfterTheLeadAtItsSpeed) {
    const MetronomePlan plan = *MetronomePlan::make(twoBars());
    for (const double speed : {1.0, 0.8, 1.25}) {
        SCOPED_TRACE(speed);
        EngineFixture fixture;
        const HostTime now = fixture.clock.hostTime();
        fixture.start(twoBars(), speed);
        ASSERT_TRUE(fixture.engine->isRunning());
        const auto at = [&](double scoreSeconds) {
            // Rounded to whole nanoseconds instead of cut off, because the comparisons below are
            // exact.
            return now + 400'000'000 + static_cast<HostTime>(std::llround(scoreSeconds / speed * 1e9));
        };
        EXPECT_EQ(fixture.engine->beatZeroHostTime(), at(plan.beatZeroOffsetSeconds));
        EXPECT_EQ(fixture.engine->scoreEndHostTime(), at(plan.scoreEndOffsetSeconds));
        EXPECT_EQ(fixture.engine->endHostTime(), at(plan.durationSeconds));
        const AppLedTransport& transport = *fixture.engine->transport();
        EXPECT_TRUE(transport.isPlaying());
        EXPECT_DOUBLE_EQ(transport.speed(), speed);
        // The transport takes its time in seconds, so the host time in nanoseconds is divided by
        // 1e9. At the beat zero anchor it must read beat 0 at any speed.
        EXPECT_NEAR(*transport.beat(static_cast<double>(at(plan.beatZeroOffsetSeconds)) / 1e9), 0, 1e-9);
        EXPECT_EQ(MetronomeAudioCheck::playingEngine(), fixture.engine.get());
    }
}

// A sound server that answers the route query only after a round trip.
class SlowRoute final : public OutputRouteProvider {
public:
    explicit SlowRoute(ManualClock& clock) : clock_(clock) {}
    std::optional<std::string> currentID() const override {
        // The query is const for its caller but still moves the shared clock, which is possible
        // because the member is a reference. The 700 ms are longer than the lead of 400 ms, so a
        // lead counted from before the query would already be over.
        clock_.advance(std::chrono::milliseconds(700));
        return "speakers";
    }

private:
    ManualClock& clock_;
};

TEST(MetronomeAudioCheck, ASlowRouteQueryDoesNotEatIntoTheLead) {
    // Declared before the engine so that it is destroyed after it: the engine and the route
    // provider both work on this clock.
    ManualClock clock{5'000'000'000};
    MetronomeAudioCheck engine(clock, std::make_unique<OfflineOutput>(AudioFormat{}), nullptr, nullptr, {},
                               std::make_shared<SlowRoute>(clock));
    engine.start(twoBars(), std::nullopt, false, false, false, {}, 1, 0);
    ASSERT_TRUE(engine.isRunning());
    const HostTime started = clock.hostTime();
    // The whole lead is still ahead when the start returns: the count-in's 2 s after it.
    EXPECT_GE(*engine.beatZeroHostTime(), started + 2'400'000'000u);
}

// With an output that does not start at once, the start only queues a job and reports that it is
// preparing. Each case puts something between the queued job and its run: nothing, a device
// failure, or a stop. Playback may begin only after the job has run, and a stop in between leaves
// the ready status instead of an error.
TEST(MetronomeAudioCheck, AnOutputThatTakesTimeToStartOpensOffTheCallersThread) {
    struct Case {
        const char* name;
        std::function<void(EngineFixture&)> meanwhile;
        bool plays;
        std::string status;
    };
    const Case cases[] = {
        {"opens", [](EngineFixture&) {}, true, "Count-in playing…"},
        {"fails", [](EngineFixture& f) { f.output->failNextStart("The device is busy."); }, false,
         "Computer audio could not start: The device is busy."},
        {"stopped meanwhile", [](EngineFixture& f) { f.engine->stop(true); }, false,
         "Ready to play the count-in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.output->setStartsAtOnce(false);
        fixture.start(twoBars());
        EXPECT_TRUE(fixture.engine->isPreparing());
        EXPECT_FALSE(fixture.engine->isRunning());
        EXPECT_EQ(fixture.engine->status(), "Preparing the piece for computer playback…");
        EXPECT_EQ(fixture.output->startCount(), 0);
        ASSERT_EQ(fixture.backgroundJobs.size(), 1u);

        // A second start while the output opens waits for the same opening.
        fixture.start(twoBars(), 0.8);
        EXPECT_EQ(fixture.backgroundJobs.size(), 1u);
        c.meanwhile(fixture);
        // Time passes before the opening, so an anchor taken when the start was called would be
        // 100 ms too early for the check below.
        fixture.clock.advance(std::chrono::milliseconds(100));
        const HostTime opened = fixture.clock.hostTime();
        fixture.finishRenders();

        EXPECT_EQ(fixture.engine->isRunning(), c.plays);
        EXPECT_FALSE(fixture.engine->isPreparing());
        EXPECT_EQ(fixture.engine->status(), c.status);
        if (c.plays) { // anchored when the output runs, at the later start's speed
            // The lead of 0.4 s comes first, then the 2 s of count-in at speed 0.8, which is 2.5
            // s.
            EXPECT_EQ(fixture.engine->beatZeroHostTime(), opened + 400'000'000u + 2'500'000'000u);
        }
    }

    // An engine released before its output's start began leaves the start nothing to do.
    EngineFixture released;
    released.output->setStartsAtOnce(false);
    released.start(twoBars());
    // The jobs are moved out of the fixture, so they outlive the engine and run after its release.
    // The posted events are then delivered as well, in case a job has queued a result for the
    // engine that is gone.
    auto jobs = std::exchange(released.backgroundJobs, {});
    released.engine.reset();
    for (auto& job : jobs)
        job();
    QCoreApplication::sendPostedEvents();
}

TEST(MetronomeAudioCheck, TheFirstClickSoundsAtTheEndOfTheLead) {
    EngineFixture fixture;
    fixture.start(twoBars());
    const AudioBuffer played = fixture.output->pull(48'000, 512);
    // 0.4 s at 48 kHz.
    EXPECT_EQ(clickStart(played), 19'200);
}

// The test tells only sound from silence. A stored 0 is a valid level and must mute the clicks,
// while a missing value, one out of range or one of the wrong type must not leave the player
// without them.
TEST(MetronomeAudioCheck, MixLevelsComeFromThePreferencesAndFallBackToTheStandardMix) {
    struct Case {
        const char* name;
        std::optional<PreferenceValue> metronomeGain;
        bool audible;
    };
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"muted", PreferenceValue{0.0}, false},
        {"out of range gives the standard mix", PreferenceValue{2.0}, true},
        {"not a number", PreferenceValue{std::string("loud")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        if (c.metronomeGain)
            fixture.preferences.set("metronomeGain", *c.metronomeGain);
        fixture.start(twoBars());
        ASSERT_TRUE(fixture.engine->isRunning());
        EXPECT_EQ(clickStart(fixture.output->pull(48'000, 512)).has_value(), c.audible);
    }
}

// A stop clears what belongs to the running take, such as the anchors, transport and plan, and
// puts the playback speed back to 1. The start configuration keeps its 0.75 and the attempt id
// stays until the next start. The generation grows, so work begun under the old number can be told
// from newer work.
TEST(MetronomeAudioCheck, AStopEndsTheTakeButKeepsItsConfiguration) {
    EngineFixture fixture;
    fixture.start(twoBars(), 0.75);
    const Uuid attempt = fixture.engine->currentAttemptID();
    const auto generation = fixture.engine->generation();
    fixture.engine->stop(false);

    EXPECT_FALSE(fixture.engine->isRunning());
    EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
    EXPECT_FALSE(fixture.engine->beatZeroHostTime());
    EXPECT_FALSE(fixture.engine->transport());
    EXPECT_FALSE(fixture.engine->playbackPlan());
    EXPECT_DOUBLE_EQ(fixture.engine->playbackSpeed(), 1);
    EXPECT_GT(fixture.engine->generation(), generation);
    EXPECT_EQ(fixture.engine->currentAttemptID(), attempt);
    ASSERT_TRUE(fixture.engine->startConfiguration());
    EXPECT_DOUBLE_EQ(fixture.engine->startConfiguration()->speed, 0.75);
    EXPECT_EQ(MetronomeAudioCheck::playingEngine(), nullptr);
    // Nothing more sounds.
    EXPECT_FALSE(clickStart(fixture.output->pull(48'000, 512)));

    // Every start is a fresh attempt.
    fixture.start(twoBars());
    EXPECT_NE(fixture.engine->currentAttemptID(), attempt);
}

// The two fixtures share nothing but the process-wide playing engine, and through it the second
// start stops the first take.
TEST(MetronomeAudioCheck, StartingOneEngineStopsTheOtherThatPlays) {
    EngineFixture first;
    EngineFixture second;
    first.start(twoBars());
    second.start(twoBars());
    EXPECT_FALSE(first.engine->isRunning());
    EXPECT_TRUE(second.engine->isRunning());
    EXPECT_EQ(MetronomeAudioCheck::playingEngine(), second.engine.get());

    // A released engine no longer holds playback.
    second.engine.reset();
    EXPECT_EQ(MetronomeAudioCheck::playingEngine(), nullptr);
}

TEST(MetronomeAudioCheck, LoopsTheSelectionAfterOneCountIn) {
    EngineFixture fixture;
    fixture.start(twoBars(), 1, 0, true);
    ASSERT_TRUE(fixture.engine->isRunning());
    EXPECT_TRUE(fixture.engine->isLooping());
    ASSERT_TRUE(fixture.engine->transport()->loop());
    // Two bars of four beats make a loop that ends at beat 8.
    EXPECT_NEAR(fixture.engine->transport()->loop()->endBeat, 8, 1e-9);

    // Lead, count-in and one pass: the second pass starts with the first score click again.
    const AudioBuffer played = fixture.output->pull(48'000 * 11, 4096);
    const std::int64_t firstScoreClick = 19'200 + 96'000;
    // One pass of eight beats at 0.5 s is 4 s, or 192,000 frames. The second pass therefore starts
    // at frame 307,200, with no second count-in between the passes.
    const std::int64_t secondPass = firstScoreClick + 192'000;
    // The search begins 100 frames early, so a click that comes slightly too soon is found at its
    // wrong position and fails the comparison.
    EXPECT_EQ(clickStart(played, firstScoreClick - 100), firstScoreClick);
    EXPECT_EQ(clickStart(played, secondPass - 100), secondPass);
}

TEST(MetronomeAudioCheck, StreamSignalsWaitUntilTheOperationHasFinished) {
    EngineFixture fixture;
    fixture.start(twoBars());
    std::vector<std::string> seen;
    // Connected after the first start, so the list holds only signals from the restart onwards. A
    // signal sent in the middle of the restart would record a status other than the playing one.
    QObject::connect(fixture.engine.get(), &MetronomeAudioCheck::assessmentPublished, [&] {
        seen.push_back(fixture.engine->status());
        // A listener that stops the engine from inside the signal.
        if (seen.size() == 1)
            fixture.engine->stop(true);
    });
    // The restart clears the results first, but listeners only hear of it once it is running.
    fixture.start(twoBars());
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen.front(), "Count-in playing…");
    EXPECT_FALSE(fixture.engine->isRunning());
    EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
}

// The limit of eight seconds is inclusive. A beat lasts 0.5 s, so 11.76 beats give 5.88 + 2.12 =
// 8.00 s and are played from memory, while 11.78 beats give 8.01 s and are rendered to a file in
// the background. That file exists as long as the take and is deleted by the stop.
TEST(MetronomeAudioCheck, PlansLongerThanEightSecondsArePreparedInTheBackground) {
    const TemporaryRenderFolder renders;
    // A 2 s count-in and 0.12 s of tail around the score.
    ASSERT_DOUBLE_EQ(MetronomePlan::make(lasting(11.76))->durationSeconds, 8.0);
    ASSERT_NEAR(MetronomePlan::make(lasting(11.78))->durationSeconds, 8.01, 1e-9);

    EngineFixture inMemory;
    inMemory.start(lasting(11.76));
    EXPECT_TRUE(inMemory.engine->isRunning());
    EXPECT_TRUE(inMemory.backgroundJobs.empty());
    EXPECT_FALSE(inMemory.engine->preparedFilePath());

    EngineFixture streamed;
    streamed.start(lasting(11.78));
    EXPECT_FALSE(streamed.engine->isRunning());
    EXPECT_TRUE(streamed.engine->isPreparing());
    EXPECT_EQ(streamed.engine->status(), "Preparing the piece for computer playback…");

    streamed.finishRenders();
    EXPECT_TRUE(streamed.engine->isRunning());
    EXPECT_FALSE(streamed.engine->isPreparing());
    EXPECT_EQ(streamed.engine->status(), "Count-in playing…");
    ASSERT_TRUE(streamed.engine->preparedFilePath());
    EXPECT_TRUE(std::filesystem::exists(*streamed.engine->preparedFilePath()));
    EXPECT_EQ(clickStart(streamed.play(1)), 19'200);

    // Copied before the stop, because the path is needed afterwards to see that the file has gone.
    const std::filesystem::path file = *streamed.engine->preparedFilePath();
    streamed.engine->stop(false);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(renders.fileCount(), 0u);
}

// The stop can come at two moments: before the render has run, or after it has written its file
// but before the result is delivered. In the second case the jobs run without the posted events,
// so the finished render is still on its way when the stop arrives. Either way the file must go
// and no late result may start playback.
TEST(MetronomeAudioCheck, AStopDuringPreparationDiscardsTheRenderWithoutAMessage) {
    const TemporaryRenderFolder renders;
    for (const bool renderFinishedFirst : {false, true}) {
        SCOPED_TRACE(renderFinishedFirst);
        EngineFixture fixture;
        fixture.start(lasting(24));
        if (renderFinishedFirst)
            for (auto& job : std::exchange(fixture.backgroundJobs, {}))
                job();
        fixture.engine->stop(false);
        fixture.finishRenders();
        EXPECT_FALSE(fixture.engine->isRunning());
        EXPECT_FALSE(fixture.engine->isPreparing());
        EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
        EXPECT_EQ(renders.fileCount(), 0u);
        EXPECT_FALSE(clickStart(fixture.play(1)));
    }
}

// Here the render really runs beside the stop, unlike in the tests that run the job by hand. The
// expectations hold whichever side is first: a stop before, during or after the render must end in
// the same state.
TEST(MetronomeAudioCheck, AStopWhileTheRenderRunsOnItsOwnThreadLeavesNothing) {
    const TemporaryRenderFolder renders;
    EngineFixture fixture;
    // Long enough that the stop usually lands between two of the render's chunks.
    fixture.start(lasting(600));
    ASSERT_EQ(fixture.backgroundJobs.size(), 1u);
    std::thread render(std::move(fixture.backgroundJobs.front()));
    fixture.backgroundJobs.clear();
    fixture.engine->stop(false);
    // The thread has to finish before the events are delivered, so that a result it posts is
    // handled here and the file count is taken after its last write.
    render.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
    EXPECT_FALSE(fixture.engine->isPreparing());
    EXPECT_EQ(renders.fileCount(), 0u);
}

// The missing audio file is not noticed at the start: 24 beats make the piece long enough for the
// background, and the failure appears only when the render opens its sources. The error then has
// to end the preparation and remove any partly written file.
TEST(MetronomeAudioCheck, AFailedBackgroundRenderSaysWhyAndLeavesNothingBehind) {
    const TemporaryRenderFolder renders;
    TrackDefinition track = lasting(24);
    track.backingAudio = {{"cue", "band", 0, 4, 0, 1}};
    EngineFixture fixture;
    fixture.engine->start(track, std::nullopt, true, false, false,
                          {{"band", std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / "no-such-band.caf"}},
                          1);
    ASSERT_TRUE(fixture.engine->isPreparing());
    fixture.finishRenders();
    EXPECT_TRUE(fixture.engine->status().starts_with("Could not prepare computer audio: "))
        << fixture.engine->status();
    EXPECT_FALSE(fixture.engine->isPreparing());
    EXPECT_FALSE(fixture.engine->isRunning());
    EXPECT_EQ(renders.fileCount(), 0u);
}

TEST(MetronomeAudioCheck, AnotherCopysStartLeavesARenderThatIsStillOnItsWayToThePlayer) {
    const TemporaryRenderFolder renders;
    EngineFixture fixture;
    fixture.start(lasting(24));
    ASSERT_EQ(fixture.backgroundJobs.size(), 1u);
    // Rendered, and not yet handed to the player on this thread, when a copy of the program on
    // other data starts and clears the temporary folder they share.
    for (auto& job : std::exchange(fixture.backgroundJobs, {}))
        job();
    ASSERT_EQ(renders.fileCount(), 1u);
    // Nothing is removed, because the file has only just been written. If it were taken for a
    // stale one, the delivery below would hand the player a file that no longer exists.
    EXPECT_EQ(MetronomeAudioCheck::removeStaleRenders(MacAudioRenderer::temporaryFolder()), 0u);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(fixture.engine->status(), "Count-in playing…");
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_EQ(clickStart(fixture.play(1)), 19'200);
}

TEST(MetronomeAudioCheck, AStreamedLoopKeepsRequeueingUntilStopped) {
    const TemporaryRenderFolder renders;
    EngineFixture fixture;
    // Four bars: 8 s a pass, after a 2 s count-in.
    fixture.start(lasting(16), 1, 0, true);
    fixture.finishRenders();
    ASSERT_TRUE(fixture.engine->isRunning());
    // Three whole passes and half a second more, 26.9 s in all. The fourth pass begins at 0.4 + 2
    // + 24 = 26.4 s, so its first click is still inside.
    const AudioBuffer played = fixture.play(0.4 + 2 + 3 * 8 + 0.5);
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        // A pass of 8 s is 384,000 frames. For the fourth pass, number 3, the click is expected at
        // 115,200 + 1,152,000 = 1,267,200.
        const std::int64_t firstScoreClick = 19'200 + 96'000 + pass * 384'000;
        EXPECT_EQ(clickStart(played, firstScoreClick - 100), firstScoreClick);
    }

    // The segments the stop drops complete late, and nothing is queued again.
    fixture.engine->stop(false);
    // Delivers completions that were posted before or during the stop. A handler that answered
    // them by queueing the next pass would make the stopped loop sound again.
    QCoreApplication::sendPostedEvents();
    fixture.engine->stop(false); // also when stopped twice
    EXPECT_FALSE(clickStart(fixture.play(10)));
    EXPECT_EQ(renders.fileCount(), 0u);
}

// A file counts as stale when its name has the render prefix and the .caf ending, it is a regular
// file and it has not been written for a while. The entries each miss some part of this except
// a50-playback-1234.caf, so exactly one may be removed.
TEST(MetronomeAudioCheck, RemovesOnlyStaleRenderFiles) {
    const std::filesystem::path folder =
        std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / "metronome-audio-check-stale";
    // Clears what an earlier run may have left, which would change the count.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "a50-playback-folder.caf");
    // Left two hours ago, as by a crash.
    const auto twoHoursAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : {"a50-playback-1234.caf", "a50-playback-5678.wav", "other.caf"}) {
        std::ofstream(folder / name) << "x";
        std::filesystem::last_write_time(folder / name, twoHoursAgo);
    }
    // Another running copy's, written a moment ago.
    std::ofstream(folder / "a50-playback-9abc.caf") << "x";
    // The link has a matching name and points to a file two hours old, so neither its name nor
    // that age would protect it. The count of 1 below shows that it is left alone, and the check
    // on other.caf that its target is too.
    std::filesystem::create_symlink(folder / "other.caf", folder / "a50-playback-link.caf");

    EXPECT_EQ(MetronomeAudioCheck::removeStaleRenders(folder), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "a50-playback-1234.caf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "a50-playback-9abc.caf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "a50-playback-5678.wav"));
    EXPECT_TRUE(std::filesystem::exists(folder / "other.caf"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a50-playback-folder.caf"));
    // A folder that does not exist gives a count of 0 and no exception.
    EXPECT_EQ(MetronomeAudioCheck::removeStaleRenders(folder / "missing"), 0u);
}

} // namespace
} // namespace tonemoor
