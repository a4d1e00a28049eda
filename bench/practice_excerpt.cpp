/*
 * Times two operations on one long track with frequent meter changes: dividing the whole track
 * into bar windows, and cutting out an excerpt of eight bars. The track is built on first use and
 * shared by both. The excerpt benchmark computes its windows before the loop and uses them only to
 * pick its range.
 */
#include "core/engine/time/PracticeExcerpt.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tonemoor;

constexpr int barCount = 2000;

// 2,000 bars whose meter changes every eight bars among 4/4, 3/4, 6/8 and 7/16, with a
// note on every beat.
const TrackDefinition& manyBars() {
    static const TrackDefinition track = [] {
        TrackDefinition t;
        t.id = "long";
        t.tempoMap = {{0, 120}};
        // Only the numerator and denominator are used; the zero is replaced by the running beat.
        const MeterChange meters[] = {{0, 4, 4}, {0, 3, 4}, {0, 6, 8}, {0, 7, 16}};
        double beat = 0;
        for (int bar = 0; bar < barCount; ++bar) {
            const MeterChange& meter = meters[(bar / 8) % 4];
            // Lengths are in quarter notes: 6/8 gives 6 * 4 / 8 = 3 and 7/16 gives 1.75.
            const double beatsPerBar =
                static_cast<double>(meter.numerator) * 4 / static_cast<double>(meter.denominator);
            // One entry per group of eight bars: bar 8 opens 3/4 at beat 32.
            if (bar % 8 == 0)
                t.meterMap.push_back({beat, meter.numerator, meter.denominator});
            TrackNote note;
            note.id = std::to_string(bar).insert(std::size_t{0}, 1, 'n');
            note.pitch = 60 + bar % 12;
            note.startBeat = beat;
            note.durationBeats = beatsPerBar / 2;
            note.part = "player";
            t.notes.push_back(note);
            beat += beatsPerBar;
        }
        t.sections = {{"whole", 0, beat}};
        return t;
    }();
    return track;
}

void barWindows(benchmark::State& state) {
    const auto& track = manyBars();
    std::size_t windows = 0;
    for (auto _ : state) {
        // Asks for ten more windows than there are bars.
        const auto result = PracticeExcerpt::barWindows(track, barCount + 10);
        windows = result.size();
        benchmark::DoNotOptimize(windows);
    }
    state.counters["windows"] = static_cast<double>(windows);
}
BENCHMARK(barWindows)->Unit(benchmark::kMicrosecond);

void excerptOfEightBars(benchmark::State& state) {
    const auto& track = manyBars();
    const auto windows = PracticeExcerpt::barWindows(track, barCount);
    std::size_t i = 0;
    for (auto _ : state) {
        // Steps eight windows at a time. With 2,000 windows the remainder is taken by 1,992, so i
        // = 249 returns to the first, and adding 7 stays in range. There must be more than eight
        // windows.
        const auto& first = windows[(i * 8) % (windows.size() - 8)];
        const auto& last = windows[(i * 8) % (windows.size() - 8) + 7];
        benchmark::DoNotOptimize(
            PracticeExcerpt::excerpt(track, first.barNumber, false, first.startBeat, last.endBeat, 1));
        ++i;
    }
}
BENCHMARK(excerptOfEightBars)->Unit(benchmark::kMicrosecond);

} // namespace
