#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/AudioGraph.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/tests/AudioFixtures.h"
#include "app/testing/NullAudioSink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <time.h>

namespace tonemoor {
namespace {

constexpr double rate = testing::MonitorRecorder::sampleRate;

HostTime monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<HostTime>(now.tv_sec) * 1'000'000'000u + static_cast<HostTime>(now.tv_nsec);
}

// Signals when a scheduled segment has been played.
class Completions {
public:
    SegmentCompletion next() {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++done_;
            changed_.notify_all();
        };
    }
    void waitFor(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;
};

// First recorded frame from `from` on whose magnitude reaches `level`.
std::optional<std::int64_t> firstAbove(const std::vector<float>& frames, std::int64_t from, float level) {
    for (auto i = from; i < static_cast<std::int64_t>(frames.size()); ++i)
        if (std::fabs(frames[static_cast<std::size_t>(i)]) >= level)
            return i;
    return std::nullopt;
}

// The tone's frequency from its rising zero crossings, interpolated between frames.
double frequency(const std::vector<float>& frames, std::int64_t from, std::int64_t to) {
    std::optional<double> first;
    double last = 0;
    int crossings = 0;
    for (auto i = from + 1; i < to; ++i) {
        const float a = frames[static_cast<std::size_t>(i - 1)];
        const float b = frames[static_cast<std::size_t>(i)];
        if (a < 0 && b >= 0) {
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (!first)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - *first);
}

class RealOutput : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto problem = testing::startNullAudioSink())
            GTEST_SKIP() << *problem;
        recorder_ = std::make_unique<testing::MonitorRecorder>();
        // The recording runs before anything plays.
        ASSERT_TRUE(recorder_->waitForFrames(2'400));
    }

    std::unique_ptr<testing::MonitorRecorder> recorder_;
};

TEST_F(RealOutput, PlaysTheToneAndClicksOnTimeThroughTheDefaultOutput) {
    EXPECT_EQ(MacOutputRoute().currentID(), "tonemoor_null");

    // The computer audio check's tone.
    const auto toneFrom = static_cast<std::int64_t>(recorder_->frames().size());
    {
        MacAudioCheck check;
        ASSERT_EQ(check.errorMessage(), std::nullopt);
        ASSERT_TRUE(check.format());
        check.playTestTone();
        // The output opens off this thread; the tone follows once its start is reported back.
        const QDeadlineTimer opening(10'000);
        while (check.isOpeningOutput() && !opening.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ASSERT_FALSE(check.isOpeningOutput()) << "the output did not open";
        ASSERT_EQ(check.errorMessage(), std::nullopt);
        // Until the tone has been heard and has ended.
        const bool heard = recorder_->waitUntil(
            [&](const std::vector<float>& frames) {
                const auto start = firstAbove(frames, toneFrom, 0.05f);
                return start && static_cast<std::int64_t>(frames.size()) > *start + 0.45 * rate;
            },
            toneFrom + static_cast<std::int64_t>(5 * rate));
        ASSERT_TRUE(heard) << "the tone never arrived at the null sink";
    }
    auto frames = recorder_->frames();
    const auto toneStart = *firstAbove(frames, toneFrom, 0.05f);
    const auto middle = toneStart + static_cast<std::int64_t>(0.05 * rate);
    EXPECT_NEAR(frequency(frames, middle, middle + static_cast<std::int64_t>(0.2 * rate)), 440, 0.5);

    // Two clicks started 500 ms apart in host time, each by its own start.
    AudioGraph graph(std::make_unique<AlsaOutput>());
    ASSERT_TRUE(graph.format());
    ASSERT_EQ(graph.format()->sampleRate, rate);
    graph.start();
    const auto clicksFrom = static_cast<std::int64_t>(recorder_->frames().size());
    Completions completions;
    const HostTime first = monotonicNow() + 400'000'000;
    graph.scheduleBuffer(audiofixtures::shared(audiofixtures::click()), {}, completions.next());
    graph.playAt(first);
    completions.waitFor(1);
    graph.stopPlayer();
    graph.scheduleBuffer(audiofixtures::shared(audiofixtures::click()), {}, completions.next());
    graph.playAt(first + 500'000'000);
    completions.waitFor(2);
    const auto bothHeard = [&](const std::vector<float>& recorded) {
        const auto one = firstAbove(recorded, clicksFrom, 0.2f);
        if (!one)
            return false;
        const auto two = firstAbove(recorded, *one + static_cast<std::int64_t>(0.1 * rate), 0.2f);
        return two && static_cast<std::int64_t>(recorded.size()) > *two + 2'400;
    };
    ASSERT_TRUE(recorder_->waitUntil(bothHeard, clicksFrom + static_cast<std::int64_t>(5 * rate)))
        << "the clicks never arrived at the null sink";
    graph.stop();
    frames = recorder_->frames();
    const auto one = *firstAbove(frames, clicksFrom, 0.2f);
    const auto two = *firstAbove(frames, one + static_cast<std::int64_t>(0.1 * rate), 0.2f);
    const double intervalMs = static_cast<double>(two - one) * 1000 / rate;
    // Within half an output period (about 10.7 ms): a start aimed at a period boundary, or not
    // by host time at all, misses by more. How precise the starts are, also under load, is
    // bench_audio_scheduling_jitter's figure; a busy machine moves them by a millisecond or two.
    EXPECT_NEAR(intervalMs, 500, 4) << "clicks " << one << " and " << two;
}

} // namespace
} // namespace tonemoor
