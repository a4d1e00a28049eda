/*
 * Times the conversions between beats and seconds over one large tempo map. Each benchmark takes
 * the shared timeline, which is built on first use and only read after that, and draws its query
 * arguments before the timed loop starts. The loop then measures one query and the step to the
 * next argument, wrapping round at the end of the list.
 */
#include "core/engine/time/TempoTimeline.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int tempoChanges = 2000;

// A map with a tempo change every bar, sweeping the whole accepted range.
const tonemoor::TempoTimeline& timeline() {
    static const tonemoor::TempoTimeline value = [] {
        std::vector<tonemoor::TempoChange> map;
        map.reserve(tempoChanges);
        // 37 and 270 share no factor, so the tempos visit every whole value from 11 to 280 before
        // repeating: 11, 48, 85, and 11 again at i = 270.
        for (int i = 0; i < tempoChanges; ++i)
            map.push_back({i * 4.0, 11.0 + (i * 37) % 270});
        return *tonemoor::TempoTimeline::make(map);
    }();
    return value;
}

// Query arguments spread over the map (and a little past its end), so the search does not
// keep hitting one cache line.
std::vector<double> arguments(double end) {
    std::vector<double> values;
    constexpr int count = 4096;
    values.reserve(count);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < count; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits over 2^53 give a fraction in [0, 1), so an end of 7996 yields arguments
        // below about 8076.
        values.push_back(static_cast<double>(state >> 11) / 9007199254740992.0 * end * 1.01);
    }
    return values;
}

void secondsOfBeat(benchmark::State& state) {
    const auto& t = timeline();
    const auto beats = arguments(t.segments().back().startBeat);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.seconds(beats[i]));
        i = (i + 1) % beats.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(secondsOfBeat);

void beatOfSeconds(benchmark::State& state) {
    const auto& t = timeline();
    const auto times = arguments(t.segments().back().startSeconds);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.beat(times[i]));
        i = (i + 1) % times.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(beatOfSeconds);

void secondsBetweenBeats(benchmark::State& state) {
    const auto& t = timeline();
    const auto beats = arguments(t.segments().back().startBeat);
    std::size_t i = 0;
    for (auto _ : state) {
        // The span grows with the argument: 4000 asks for beats 2000 to 4000, across 500 tempo
        // changes.
        benchmark::DoNotOptimize(t.secondsBetween(beats[i] * 0.5, beats[i]));
        i = (i + 1) % beats.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(secondsBetweenBeats);

} // namespace
