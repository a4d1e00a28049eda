// The engine's 0.1 s tick: during a one-shot take of 500 notes (live feedback over the whole
// capture), at its end (the take is scored), and in a loop of 100-note passes, both between
// passes and when a pass falls due and is scored.

#include "bench/EngineBench.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tonemoor;
using namespace tonemoor::enginebench;

// 100 notes in 24 beats at 240 bpm: 6 s passes after a 1 s count-in, prepared in memory.
const TrackDefinition& loopTrack() {
    static const TrackDefinition track = enginebench::track(240, 24, 100, 0.24);
    return track;
}

void startOneShot(Engine& e) {
    e.engine->start(fiveHundredNotes(), scoring(), false, false, false, {}, 1, 0);
    e.finishRenders();
    e.play(fiveHundredNotes());
}

void BM_TickDuringOneShotTake(benchmark::State& state) {
    Engine e;
    startOneShot(e);
    e.clock.advanceTo(e.atBeat(64, 120));
    for (auto _ : state)
        e.engine->tick();
    if (!e.engine->liveFeedback())
        state.SkipWithError("no live feedback");
}
BENCHMARK(BM_TickDuringOneShotTake)->Unit(benchmark::kMicrosecond);

void BM_TickEndingOneShotTake(benchmark::State& state) {
    Engine e;
    for (auto _ : state) {
        state.PauseTiming();
        startOneShot(e);
        e.clock.advanceTo(*e.engine->endHostTime());
        state.ResumeTiming();
        e.engine->tick();
    }
    if (!e.engine->assessment() || !e.engine->assessment()->passed)
        state.SkipWithError("the take was not scored as passed");
}
BENCHMARK(BM_TickEndingOneShotTake)->Unit(benchmark::kMicrosecond)->Iterations(5);

void BM_TickBetweenLoopPasses(benchmark::State& state) {
    Engine e;
    e.engine->start(loopTrack(), scoring(), false, false, true, {}, 1, 0);
    e.clock.advanceTo(e.atBeat(12, 240));
    for (auto _ : state)
        e.engine->tick();
}
BENCHMARK(BM_TickBetweenLoopPasses)->Unit(benchmark::kMicrosecond);

void BM_TickScoringALoopPass(benchmark::State& state) {
    Engine e;
    e.engine->start(loopTrack(), scoring(), false, false, true, {}, 1, 0);
    std::int64_t pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.play(loopTrack(), 24.0 * static_cast<double>(pass));
        ++pass;
        // The pass ends, and 0.2 s later it is due.
        e.clock.advanceTo(e.atBeat(24.0 * static_cast<double>(pass), 240) + 200'000'000);
        state.ResumeTiming();
        e.engine->tick();
    }
    if (e.engine->loopPasses().empty() || !e.engine->loopPasses().back().assessment.passed)
        state.SkipWithError("the passes were not scored as passed");
    state.counters["passes kept"] = static_cast<double>(e.engine->loopPasses().size());
}
BENCHMARK(BM_TickScoringALoopPass)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
