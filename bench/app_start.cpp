// Cold start of the real program under a fresh test root: from starting the process to its
// main window being mapped on a virtual display.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using namespace tonemoor::testing;

void BM_ColdStartToFirstWindow(benchmark::State& state) {
    const VirtualDisplay display("1920x1080x24");
    WindowWatcher watcher(display.name());
    for (auto _ : state) {
        const Sandbox sandbox;
        const auto started = std::chrono::steady_clock::now();
        ChildProcess program(TONEMOOR_EXECUTABLE, {},
                             sandbox.environment({{"DISPLAY", display.name()},
                                                  {"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()},
                                                  {"TONEMOOR_TEST_WINDOW", "1280x860"}}));
        const auto window = watcher.waitForWindow("Tonemoor", 30s);
        const auto shown = std::chrono::steady_clock::now();
        if (!window) {
            state.SkipWithError("no main window appeared");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());
        watcher.requestClose(*window);
        if (!program.waitFor(30s)) {
            state.SkipWithError("the program did not quit");
            break;
        }
    }
}
BENCHMARK(BM_ColdStartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
