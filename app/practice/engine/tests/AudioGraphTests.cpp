/*
 * Drives an AudioGraph by hand through an offline output and checks the samples that come out. A
 * test typically starts the graph, schedules buffers or file stretches, starts the player, and
 * then pulls frames; stream time moves on by the frames pulled, so starts, pauses and
 * interruptions land on predictable frames. Ramps carry their own frame number as sample value,
 * which exposes a lost, repeated or reordered frame, while clicks mark where a timed start falls.
 * Completion callbacks are counted or logged to check when a segment is let go and in which order.
 */
#include "app/practice/engine/AudioGraph.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/engine/tests/AudioFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace tonemoor {
namespace {

using namespace audiofixtures;

constexpr double rate = 48'000;
constexpr HostTime streamStart = 5'000'000'000; // host time of the first frame pulled

struct Graph {
    // Not owned: the graph takes the output over, so this pointer is good only as long as `graph`
    // lives.
    OfflineOutput* output = nullptr;
    std::unique_ptr<AudioGraph> graph;

    explicit Graph(std::optional<AudioFormat> format = AudioFormat{rate, 2}) {
        auto offline = std::make_unique<OfflineOutput>(format);
        // The address has to be taken before the move below, which leaves `offline` empty.
        output = offline.get();
        output->setFirstFrameHostTime(streamStart);
        graph = std::make_unique<AudioGraph>(std::move(offline));
    }

    // Pulls continue one stream: index 0 of a result is the frame after the last one pulled
    // before.
    AudioBuffer pull(std::int64_t frames, std::int64_t period = 256) { return output->pull(frames, period); }
};

// Rounds to whole nanoseconds, so 0.5 s gives 5,500,000,000.
HostTime hostTimeAfterStart(double seconds) {
    return streamStart + static_cast<HostTime>(std::llround(seconds * 1e9));
}

TEST(AudioGraph, StartsAtTheFrameOfItsHostTimeAtSpeedOne) {
    struct Case {
        double seconds;             // after the first frame
        std::int64_t expectedFrame; // where the click begins
        std::int64_t period;
    };
    // Expected frames follow from the host time times 48 frames per millisecond. The half-frame
    // case becomes 10,417 ns after rounding, or 0.500016 of a frame, and so starts at frame 1;
    // 2,000,010,400 ns is frame 96,000.4992 and starts at 96,000.
    const std::vector<Case> cases{
        {0.4, 19'200, 256},          // the engine's lead, period-aligned
        {0.5, 24'000, 441},          // periods that do not divide the offset
        {0.123'456'7, 5'926, 256},   // 5925.93 frames rounds to 5926
        {1.0 / rate * 0.5, 1, 128},  // half a frame away: halves away from zero
        {2.000'010'4, 96'000, 1024}, // 0.5 frames short of 96,001 rounds down
    };
    for (const auto& c : cases) {
        Graph g;
        g.graph->start();
        g.graph->scheduleBuffer(shared(click()));
        g.graph->playAt(hostTimeAfterStart(c.seconds));
        const auto out = g.pull(c.expectedFrame + 4'000, c.period);
        // The click starts at its peak of 0.5 and its second frame is already down to about 0.494,
        // below 99 % of the peak (0.495), so this threshold picks out the very first frame.
        EXPECT_EQ(onset(out, 0, 0.99), c.expectedFrame) << c.seconds;
        EXPECT_EQ(out.channel(1)[c.expectedFrame], out.channel(0)[c.expectedFrame]);
    }
}

TEST(AudioGraph, AStartWhoseHostTimeHasPassedBeginsWithTheNextPeriod) {
    Graph g;
    g.graph->start();
    g.pull(1'024);
    g.graph->scheduleBuffer(shared(click()));
    // 1,024 frames are about 21 ms, so this host time lies that far back. The click is still
    // expected from its first frame, not with the missed part cut off.
    g.graph->playAt(streamStart); // already heard
    const auto out = g.pull(1'024);
    EXPECT_EQ(onset(out, 0, 0.99), 0);
}

TEST(AudioGraph, StretchedStartsBeginWithinAMillisecondOfTheirHostTime) {
    // The silence after the click gives the stretcher a full second of input, so the segment does
    // not end right behind the click.
    const AudioBuffer written = placed(click(), 0, 48'000);
    const auto writtenOnset = *onset(written);
    for (const double speed : {0.5, 0.75, 1.25}) {
        Graph g;
        g.graph->start();
        g.graph->setRate(speed);
        g.graph->scheduleBuffer(shared(written));
        // 0.2 s at 48 kHz; it has to agree with the host time passed to playAt below.
        const std::int64_t startFrame = 9'600;
        g.graph->playAt(hostTimeAfterStart(0.2));
        const auto out = g.pull(48'000, 512);
        const auto heard = onset(out);
        ASSERT_TRUE(heard) << speed;
        // An offset inside the recording is divided by the speed, since half speed takes twice as
        // long to reach it. This click is loud from frame 0, so the expected frame is 9,600 at
        // each speed, and 1 ms of tolerance is 48 frames.
        const double expected = static_cast<double>(startFrame) + static_cast<double>(writtenOnset) / speed;
        const double errorMs = (static_cast<double>(*heard) - expected) * 1000 / rate;
        EXPECT_LT(std::fabs(errorMs), 1.0) << "speed " << speed << ": " << errorMs << " ms";
        // Nothing leaks out before the start.
        for (std::int64_t i = 0; i < startFrame - 480; ++i)
            ASSERT_EQ(out.channel(0)[i], 0.0f) << speed << " at " << i;
    }
}

TEST(AudioGraph, StretchingChangesTheLengthButNotThePitch) {
    // A steady 500 Hz tone keeps its period at every speed.
    AudioBuffer tone(2, 48'000);
    for (std::int64_t i = 0; i < tone.frameLength(); ++i)
        tone.channel(0)[i] = tone.channel(1)[i] =
            static_cast<float>(0.3 * std::sin(2 * M_PI * 500 * i / rate));
    for (const double speed : {0.5, 1.25}) {
        Graph g;
        g.graph->start();
        g.graph->setRate(speed);
        g.graph->scheduleBuffer(shared(tone));
        g.graph->play();
        const auto out = g.pull(24'000);
        int crossings = 0;
        // The window is 9,600 frames, or 0.2 s, and begins 0.1 s in to skip the start. A 500 Hz
        // tone changes sign twice per cycle, which makes about 200 crossings; had the pitch
        // followed the speed, 0.5 would give about 100.
        for (std::int64_t i = 4'800; i < 14'400; ++i)
            crossings += (out.channel(0)[i - 1] < 0) != (out.channel(0)[i] < 0);
        EXPECT_NEAR(crossings / 2.0 / 0.2, 500, 10) << speed;
    }
}

TEST(AudioGraph, ARateThatIsNotFiniteAndPositiveIsIgnored) {
    Graph g;
    g.graph->start();
    for (const double rate :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        g.graph->setRate(rate);
    EXPECT_EQ(g.graph->rate(), 1.0);
    g.graph->scheduleBuffer(shared(ramp(100, 0)));
    g.graph->play();
    EXPECT_EQ(g.pull(100).channel(0)[99], 99.0f); // still the sample-exact path
}

TEST(AudioGraph, SegmentsPlayBackToBackAndCompleteInOrder) {
    Graph g;
    g.graph->start();
    std::vector<std::string> completed;
    g.graph->scheduleBuffer(shared(ramp(300, 0)), {}, [&] { completed.push_back("a"); });
    g.graph->scheduleBuffer(shared(ramp(200, 1'000)), {}, [&] { completed.push_back("b"); });
    g.graph->play();
    const auto out = g.pull(256);
    // 256 of the first segment's 300 frames have been played, so neither segment may have
    // completed.
    EXPECT_TRUE(completed.empty());
    const auto rest = g.pull(512);
    for (std::int64_t i = 0; i < 256; ++i)
        ASSERT_EQ(out.channel(0)[i], static_cast<float>(i));
    // `rest` begins at stream frame 256: the first segment's last frame, 299, is at index 43, the
    // second fills 44 to 243, and channel 1 adds 0.1 to its values.
    ASSERT_EQ(rest.channel(0)[43], 299.0f);
    ASSERT_EQ(rest.channel(0)[44], 1'000.0f);
    ASSERT_EQ(rest.channel(1)[243], 1'199.1f);
    ASSERT_EQ(rest.channel(0)[244], 0.0f); // the queue ran dry: silence
    EXPECT_EQ(completed, (std::vector<std::string>{"a", "b"}));
}

TEST(AudioGraph, ALoopingSegmentRepeatsAfterTheHeadUntilStopped) {
    Graph g;
    g.graph->start();
    int headDone = 0;
    int loopDone = 0;
    g.graph->scheduleBuffer(shared(ramp(100, 0)), {.interrupts = true}, [&] { ++headDone; });
    g.graph->scheduleBuffer(shared(ramp(30, 500)), {.loops = true}, [&] { ++loopDone; });
    g.graph->play();
    // After the head's 100 frames, 900 remain, which is 30 passes of the 30-frame loop. Periods of
    // 128 make the loop wrap in the middle of a period.
    const auto out = g.pull(1'000, 128);
    EXPECT_EQ(out.channel(0)[99], 99.0f);
    for (std::int64_t i = 100; i < 1'000; ++i)
        ASSERT_EQ(out.channel(0)[i], 500.0f + static_cast<float>((i - 100) % 30)) << i;
    EXPECT_EQ(headDone, 1);
    // Wrapping round is no completion; the callback is due once the loop is stopped, and is
    // checked after a further pull.
    EXPECT_EQ(loopDone, 0);
    g.graph->stopPlayer();
    const auto after = g.pull(256);
    EXPECT_EQ(loopDone, 1);
    EXPECT_EQ(after.channel(0)[0], 0.0f);
}

TEST(AudioGraph, AnInterruptingScheduleReplacesWhatPlaysAtTheNextPeriod) {
    Graph g;
    g.graph->start();
    int firstDone = 0;
    g.graph->scheduleBuffer(shared(ramp(10'000, 0)), {}, [&] { ++firstDone; });
    g.graph->scheduleBuffer(shared(ramp(10'000, 0)), {}, [&] { ++firstDone; });
    g.graph->play();
    g.pull(256);
    // Replaces both the segment being played and the one waiting behind it. No new play() is
    // needed, and the silence at index 100 shows that the waiting one does not return.
    g.graph->scheduleBuffer(shared(ramp(100, 7'000)), {.interrupts = true});
    const auto out = g.pull(256);
    EXPECT_EQ(out.channel(0)[0], 7'000.0f);
    EXPECT_EQ(out.channel(0)[100], 0.0f);
    EXPECT_EQ(firstDone, 2); // dropped segments still complete
}

TEST(AudioGraph, PauseHoldsThePositionAndPlayResumesIt) {
    Graph g;
    g.graph->start();
    g.graph->scheduleBuffer(shared(ramp(1'000, 0)));
    g.graph->play();
    g.pull(200);
    g.graph->pause();
    const auto paused = g.pull(300);
    EXPECT_EQ(paused.channel(0)[0], 0.0f);
    EXPECT_EQ(paused.channel(0)[299], 0.0f);
    g.graph->play();
    const auto resumed = g.pull(10);
    // Frame 200 follows the 200 played before the pause; the 300 silent frames do not count.
    EXPECT_EQ(resumed.channel(0)[0], 200.0f);
}

TEST(AudioGraph, AStoppedPlayerStartsAfreshAtItsNextHostTime) {
    Graph g;
    g.graph->start();
    g.graph->scheduleBuffer(shared(click()));
    g.graph->playAt(hostTimeAfterStart(0.1));
    // 2,048 frames end before the first start at frame 4,800, so stopPlayer has to drop a start
    // that is still pending along with its click.
    g.pull(2'048);
    g.graph->stopPlayer();
    g.graph->scheduleBuffer(shared(click()));
    g.graph->playAt(hostTimeAfterStart(0.5));
    const auto out = g.pull(30'000);
    // The start is at stream frame 24,000, but `out` begins at 2,048.
    EXPECT_EQ(onset(out, 0, 0.99), 24'000 - 2'048);
}

TEST(AudioGraph, PlaysStretchesOfAFileInOrderWithTheBuffersAroundThem) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tonemoor-graph-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "take.caf";
    {
        auto writer = AudioFileWriter::create(path, {rate, 2});
        writer.write(ramp(60'000, 0));
        writer.close();
    }
    Graph g;
    g.graph->start();
    std::vector<std::string> completed;
    std::shared_ptr<AudioFileReader> file = AudioFileReader::open(path);
    g.graph->scheduleBuffer(shared(ramp(10, -100)), {}, [&] { completed.push_back("head"); });
    // Starts at file frame 1,000 and runs for 30,000 frames, so the tail is due at 10 + 30,000 =
    // 30,010.
    g.graph->scheduleFile(file, 1'000, 30'000, [&] { completed.push_back("file"); });
    g.graph->scheduleBuffer(shared(ramp(10, -50)), {}, [&] { completed.push_back("tail"); });
    g.graph->play();
    const auto out = g.pull(30'100, 512);
    EXPECT_EQ(out.channel(0)[9], -91.0f);
    for (std::int64_t i = 0; i < 30'000; ++i)
        ASSERT_EQ(out.channel(0)[10 + i], 1'000.0f + static_cast<float>(i)) << i;
    EXPECT_EQ(out.channel(0)[30'010], -50.0f);
    EXPECT_EQ(completed, (std::vector<std::string>{"head", "file", "tail"}));
    std::filesystem::remove_all(folder);
}

TEST(AudioGraph, AFileChunkTheOutputCannotTakeYetIsQueuedLaterNotSkipped) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tonemoor-graph-full-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "take.caf";
    {
        auto writer = AudioFileWriter::create(path, {rate, 2});
        writer.write(ramp(60'000, 0));
        writer.close();
    }
    Graph g;
    g.graph->start();
    g.graph->play();
    // Commands the output has not taken yet fill its queue, so the first chunk read finds no room.
    for (int i = 0; i < 2'000; ++i)
        g.graph->setRate(1);
    bool completed = false;
    g.graph->scheduleFile(AudioFileReader::open(path), 1'000, 40'000, [&] { completed = true; });

    // 20,000 frames more than the stretch needs, as room for a late start.
    const auto out = g.pull(60'000, 512);
    std::int64_t first = 0;
    // The stretch begins with the value 1,000, so the first sample that is not zero marks its
    // start. How late that is stays open, but from there on no frame may be missing.
    while (first < out.frameLength() && out.channel(0)[first] == 0.0f)
        ++first;
    ASSERT_LT(first, out.frameLength());
    for (std::int64_t i = 0; i < 40'000; ++i)
        ASSERT_EQ(out.channel(0)[first + i], 1'000.0f + static_cast<float>(i)) << i;
    EXPECT_TRUE(completed);
    std::filesystem::remove_all(folder);
}

TEST(AudioGraph, WithoutAnOutputDeviceThereIsNoFormatAndNoStart) {
    Graph g(std::nullopt);
    EXPECT_FALSE(g.graph->format());
    EXPECT_THROW(g.graph->start(), AudioOutputError);
    EXPECT_FALSE(g.graph->isRunning());
}

TEST(AudioGraph, StoppingTheOutputCompletesEverythingItHeld) {
    Graph g;
    g.graph->start();
    int done = 0;
    g.graph->scheduleBuffer(shared(ramp(10'000, 0)), {}, [&] { ++done; });
    g.graph->play();
    g.pull(256);
    g.graph->scheduleBuffer(shared(ramp(10, 0)), {}, [&] { ++done; });
    g.graph->stop();
    // One segment was partly played and the other still waiting. Nothing is pulled after stop(),
    // so both callbacks must have run by the time it returns.
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(g.graph->isRunning());
}

} // namespace
} // namespace tonemoor
