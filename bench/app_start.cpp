// Cold start of the real program under a fresh test root, from starting the process to its
// main window being mapped on a virtual display, measured in turns with a minimal Qt 6 window
// started the same way, so that both see the same load.

#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tonemoor::testing;

// Milliseconds from the start of the process to its window's mapping; none when no window
// appeared or the program did not quit when asked.
std::optional<double> startToWindow(const VirtualDisplay& display, const std::string& program,
                                    const std::string& title) {
    WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    const auto started = std::chrono::steady_clock::now();
    ChildProcess child(program, {},
                       sandbox.environment({{"DISPLAY", display.name()},
                                            {"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()},
                                            {"TONEMOOR_TEST_WINDOW", "1280x860"}}));
    const auto window = watcher.waitForWindow(title, 30s);
    const auto shown = std::chrono::steady_clock::now();
    if (!window)
        return std::nullopt;
    watcher.requestClose(*window);
    if (!child.waitFor(30s))
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(shown - started).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ColdStartToFirstWindow(benchmark::State& state) {
    const VirtualDisplay display("1920x1080x24");
    std::vector<double> tonemoor;
    std::vector<double> minimal;
    for (auto _ : state) {
        const auto reference = startToWindow(display, TONEMOOR_MINIMAL_QT_WINDOW, "Minimal Qt window");
        const auto program = startToWindow(display, TONEMOOR_EXECUTABLE, "Tonemoor");
        if (!reference || !program) {
            state.SkipWithError("a window did not appear, or its program did not quit");
            break;
        }
        minimal.push_back(*reference);
        tonemoor.push_back(*program);
        state.SetIterationTime(*program / 1000);
    }
    state.counters["tonemoorMedianMs"] = median(tonemoor);
    state.counters["minimalQtMedianMs"] = median(minimal);
    state.counters["ratio"] = median(minimal) > 0 ? median(tonemoor) / median(minimal) : 0;
}
BENCHMARK(BM_ColdStartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
