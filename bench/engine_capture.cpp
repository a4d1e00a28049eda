// One live key event through the engine: the capture stamps it in beats and live feedback is
// recomputed, on a take of 500 targets with 500 to 1,000 notes already captured.

#include "bench/EngineBench.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tonemoor;
using namespace tonemoor::enginebench;

void BM_ReceiveWithLiveFeedback(benchmark::State& state) {
    Engine e;
    std::size_t event = 0;
    std::vector<MIDIInputEvent> events;
    for (auto _ : state) {
        if (event == events.size()) {
            // A fresh take, played through once, then played again event by event.
            state.PauseTiming();
            e.engine->start(fiveHundredNotes(), scoring(), false, false, false, {}, 1, 0);
            e.finishRenders();
            e.play(fiveHundredNotes());
            events.clear();
            for (const TrackNote& n : fiveHundredNotes().notes) {
                events.push_back(key(true, n.pitch, e.atBeat(n.startBeat + 0.05, 120)));
                events.push_back(key(false, n.pitch, e.atBeat(n.startBeat + 0.15, 120)));
            }
            event = 0;
            state.ResumeTiming();
        }
        e.engine->receive(events[event++]);
    }
    if (!e.engine->liveFeedback())
        state.SkipWithError("no live feedback");
}
BENCHMARK(BM_ReceiveWithLiveFeedback)->Unit(benchmark::kMicrosecond)->Iterations(10'000);

} // namespace
