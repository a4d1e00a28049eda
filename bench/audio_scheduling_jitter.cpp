// How steadily takes start on their host time through a real output: 100 clicks, each
// started by its own stop, schedule and start 150 ms after the last, at speeds cycling
// through 0.5, 0.75, 1 and 1.25, played through ALSA "default" into a PulseAudio null sink
// and found again in the sink's monitor recording.

#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/AudioGraph.h"
#include "app/testing/NullAudioSink.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <time.h>
#include <vector>

namespace {

using namespace tonemoor;

constexpr int starts = 100;
constexpr std::uint64_t spacingNs = 150'000'000;
constexpr double speeds[] = {0.5, 0.75, 1.0, 1.25};

// Nanoseconds on the monotonic clock, the time base in which playAt is given its start times
// below.
HostTime monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<HostTime>(now.tv_sec) * 1'000'000'000u + static_cast<HostTime>(now.tv_nsec);
}

// The cosine starts at its peak, so the loudest frame is the first and the onset is sharp. At 48
// kHz the 2,640 frames last 55 ms, or 110 ms at speed 0.5, which still fits within the 150 ms
// spacing.
std::shared_ptr<const AudioBuffer> click(double rate) {
    AudioBuffer buffer(2, 2'640);
    for (std::int64_t i = 0; i < buffer.frameLength(); ++i) {
        const double t = static_cast<double>(i) / rate;
        buffer.channel(0)[i] = buffer.channel(1)[i] =
            static_cast<float>(0.5 * std::cos(2 * M_PI * 1150 * t) * std::exp(-75 * t));
    }
    return std::make_shared<const AudioBuffer>(std::move(buffer));
}

// Half-peak onsets of the clicks, in recorded frames.
std::vector<std::int64_t> onsets(const std::vector<float>& frames, std::int64_t from, double rate) {
    std::vector<std::int64_t> found;
    const auto size = static_cast<std::int64_t>(frames.size());
    for (std::int64_t i = from; i < size; ++i) {
        if (std::fabs(frames[static_cast<std::size_t>(i)]) < 0.05f)
            continue;
        // The peak is sought in the 20 ms after the threshold is crossed, and the onset is the
        // first frame at half of it, so the result follows each click's own level.
        const auto windowEnd = std::min(size, i + static_cast<std::int64_t>(0.02 * rate));
        float peak = 0;
        for (auto j = i; j < windowEnd; ++j)
            peak = std::max(peak, std::fabs(frames[static_cast<std::size_t>(j)]));
        auto at = i;
        // Ends without a bounds check because the peak frame itself, inside the window, meets the
        // condition.
        while (std::fabs(frames[static_cast<std::size_t>(at)]) < 0.5f * peak)
            ++at;
        found.push_back(at);
        // Skips the click's tail. The 100 ms must outlast a click's audible part yet stay below
        // the 150 ms spacing, or clicks would be counted twice or missed.
        i += static_cast<std::int64_t>(0.1 * rate);
    }
    return found;
}

void schedulingJitter(benchmark::State& state) {
    if (const auto problem = testing::startNullAudioSink()) {
        state.SkipWithError(problem->c_str());
        return;
    }
    for (auto _ : state) {
        testing::MonitorRecorder recorder;
        recorder.waitForFrames(2'400);
        AudioGraph graph(std::make_unique<AlsaOutput>());
        graph.start();
        const double rate = graph.format()->sampleRate;
        // Onsets are sought from here on, which leaves out whatever was recorded before the graph
        // had started.
        const auto from = static_cast<std::int64_t>(recorder.frames().size());

        std::mutex mutex;
        std::condition_variable changed;
        int completed = 0;
        // The 400 ms lead leaves time to prepare the first click.
        const HostTime first = monotonicNow() + 400'000'000;
        for (int k = 0; k < starts; ++k) {
            graph.stopPlayer();
            graph.setRate(speeds[k % 4]);
            graph.scheduleBuffer(click(rate), {}, [&] {
                const std::lock_guard lock(mutex);
                ++completed;
                changed.notify_all();
            });
            // Each start is counted from the first, not from the previous click, so delays don't
            // add up: click 3 is due at first + 450 ms.
            graph.playAt(first + static_cast<HostTime>(k) * spacingNs);
            std::unique_lock lock(mutex);
            // Testing the count also covers a callback that ran before this wait began.
            changed.wait(lock, [&] { return completed > k; });
        }
        // At 48 kHz this is 16.5 s of frames. The last click is due about 15.25 s in, which leaves
        // over a second for latency and its tail.
        const auto expectedFrames = from + static_cast<std::int64_t>((starts * 0.15 + 1.5) * rate);
        recorder.waitForFrames(expectedFrames);
        graph.stop();

        const auto found = onsets(recorder.frames(), from, rate);
        // Onsets are matched to clicks by position, so one missing or extra onset would shift all
        // the later ones.
        if (found.size() != starts) {
            state.SkipWithError("not every click was found in the recording");
            return;
        }
        std::vector<double> residualMs;
        // Distance from the first onset minus the planned distance: click 2 found 14,448 frames
        // later at 48 kHz is 301 - 300 = 1 ms late.
        for (int k = 0; k < starts; ++k)
            residualMs.push_back(static_cast<double>(found[k] - found[0]) * 1000 / rate -
                                 static_cast<double>(k) * spacingNs / 1e6);
        // Subtracting the mean removes the first click's own error, which every residual contains.
        const double mean = std::accumulate(residualMs.begin(), residualMs.end(), 0.0) / starts;
        double variance = 0;
        double worst = 0;
        for (const double r : residualMs) {
            variance += (r - mean) * (r - mean);
            worst = std::max(worst, std::fabs(r - mean));
        }
        state.counters["stddev_ms"] = std::sqrt(variance / (starts - 1));
        state.counters["worst_ms"] = worst;
    }
}

BENCHMARK(schedulingJitter)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
