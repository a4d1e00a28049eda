// The real-time cost of the time-stretch: seconds of one core per second of stretched
// stereo 48 kHz output, pulled in 512-frame periods as the output thread does.

#include "app/practice/engine/TimeStretch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace tonemoor;

constexpr double rate = 48'000;
constexpr std::int64_t period = 512;

// Practice audio: clicks twice a second over a soft chord.
class Source {
public:
    void operator()(float* const* channels, std::int64_t frames) {
        for (std::int64_t i = 0; i < frames; ++i, ++frame_) {
            const double t = static_cast<double>(frame_) / rate;
            const double sinceClick = std::fmod(t, 0.5);
            double value = 0.013 * (std::sin(2 * M_PI * 261.63 * t) + std::sin(2 * M_PI * 329.63 * t) +
                                    std::sin(2 * M_PI * 392.0 * t));
            if (sinceClick < 0.055)
                value += 0.13 * std::sin(2 * M_PI * 820 * sinceClick) * std::exp(-75 * sinceClick);
            channels[0][i] = channels[1][i] = static_cast<float>(value);
        }
    }

private:
    std::int64_t frame_ = 0;
};

void stretch(benchmark::State& state) {
    const double speed = static_cast<double>(state.range(0)) / 100;
    TimeStretch timeStretch(rate, 2);
    timeStretch.setSpeed(speed);
    timeStretch.restart();
    Source source;
    std::vector<float> left(period);
    std::vector<float> right(period);
    float* output[] = {left.data(), right.data()};
    std::int64_t frames = 0;
    for (auto _ : state) {
        timeStretch.process(output, period, source);
        benchmark::DoNotOptimize(left.data());
        frames += period;
    }
    // Time per second of output: 0.05 means 5 % of one core.
    state.counters["core_per_audio_second"] = benchmark::Counter(
        static_cast<double>(frames) / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(stretch)->Arg(50)->Arg(75)->Arg(125)->MinTime(2);

} // namespace
