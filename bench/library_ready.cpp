// The start-up task of the main window up to a ready library, in process with the real stores
// and coordinator: a first run that installs the nine shipped packs into an empty support root,
// and a warm run over an installed library with 10,000 evidence records, without and with the
// main window. A 1 ms timer on the GUI thread measures the longest time the thread went without
// running its events, and the most processor time the thread itself spent between two beats: on
// a loaded machine the first also counts the time the thread waited for a processor, the second
// only its own work.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/platform/ShippedResources.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootWindow.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "bench/EvidenceHistory.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <time.h>

namespace {

using namespace tonemoor;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// The processor time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

constexpr int evidenceCount = 10'000;

RuntimeProfile profileAt(const fs::path& supportRoot) {
    RuntimeProfile profile;
    profile.supportRoot = supportRoot;
    return profile;
}

// A widget application on the offscreen platform, so that the window's pages can be built.
QApplication& application() {
    static const bool offscreen =
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_library_ready";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    (void)offscreen;
    return app;
}

// One start of the program on a support root: the stores, the coordinator and the root.
struct Start {
    explicit Start(const fs::path& supportRoot, bool withWindow = false)
        : profile(profileAt(supportRoot)), learningStore(supportRoot / "learning.store"),
          attemptStore(supportRoot / "attempts.store"),
          coordinator(clock, std::make_unique<OfflineOutput>(), supportRoot) {
        RootServices services;
        services.practice = &coordinator;
        services.learningStore = &learningStore;
        services.attemptStore = &attemptStore;
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
        services.resourcesFolder = ShippedResources::folder();
        root = std::make_unique<RootController>(std::move(services));
        if (withWindow) {
            // The main window as the program shows it, its first frame already painted: that
            // frame is the window appearing, which bench_app_start measures (in the first start
            // of a process it loads the fonts and the style). The frame after it makes the pages.
            window = std::make_unique<RootWindow>(*root);
            window->resize(1280, 860);
            window->show();
            (void)window->grab();
        }
    }

    struct Timing {
        double seconds = 0;
        double longestBlockMs = 0;
        double longestBusyMs = 0;
    };

    // Runs the start-up task until the library is ready.
    Timing runUntilReady() {
        Timing timing;
        SteadyClock::time_point last = SteadyClock::now();
        double lastCpu = threadCpuMs();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = SteadyClock::now();
            const double cpu = threadCpuMs();
            timing.longestBlockMs = std::max(timing.longestBlockMs,
                                             std::chrono::duration<double, std::milli>(now - last).count());
            timing.longestBusyMs = std::max(timing.longestBusyMs, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        probe.start();
        const auto started = SteadyClock::now();
        last = started;
        lastCpu = threadCpuMs();
        bool done = false;
        [](RootController& root, bool& finished) -> QCoro::Task<> {
            co_await root.startUpTask();
            finished = true;
        }(*root, done);
        QEventLoop loop;
        while (!coordinator.libraryReady() && !done)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        timing.seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
        while (!done)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        return timing;
    }

    RuntimeProfile profile;
    ManualClock clock{5'000'000'000, Instant::now()};
    InMemoryPreferenceStore defaults;
    LocalLearningStore learningStore;
    LocalAttemptStore attemptStore;
    PracticeSessionController coordinator;
    std::unique_ptr<RootController> root;
    std::unique_ptr<RootWindow> window;
};

struct Longest {
    double blockMs = 0;
    double busyMs = 0;

    void count(benchmark::State& state) const {
        state.counters["longest_gui_block_ms"] = blockMs;
        state.counters["longest_gui_busy_ms"] = busyMs;
    }
};

void report(benchmark::State& state, const Start::Timing& timing, Longest& longest) {
    state.SetIterationTime(timing.seconds);
    longest.blockMs = std::max(longest.blockMs, timing.longestBlockMs);
    longest.busyMs = std::max(longest.busyMs, timing.longestBusyMs);
}

void BM_FirstRunToLibraryReady(benchmark::State& state) {
    application();
    Longest longest;
    for (auto _ : state) {
        state.PauseTiming();
        testing::TemporaryFolder folder;
        fs::create_directories(folder / "support");
        Start start(folder / "support");
        state.ResumeTiming();
        const auto timing = start.runUntilReady();
        if (!start.coordinator.libraryReady() || start.root->state().installedPacks.size() != 9) {
            state.SkipWithError(start.coordinator.recoveryProblem().value_or("not ready").c_str());
            break;
        }
        report(state, timing, longest);
    }
    longest.count(state);
}
BENCHMARK(BM_FirstRunToLibraryReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void warmRun(benchmark::State& state, bool withWindow) {
    application();
    testing::TemporaryFolder folder;
    const fs::path supportRoot = folder / "support";
    fs::create_directories(supportRoot);
    {
        Start first(supportRoot);
        first.runUntilReady();
        first.learningStore
            .recordMany(
                bench::evidenceHistory(first.root->state().installedPacks, Instant::now(), evidenceCount))
            .get();
    }
    Longest longest;
    std::size_t evidence = 0;
    for (auto _ : state) {
        Start start(supportRoot, withWindow);
        const auto timing = start.runUntilReady();
        if (!start.coordinator.libraryReady()) {
            state.SkipWithError(start.coordinator.recoveryProblem().value_or("not ready").c_str());
            break;
        }
        evidence = start.root->state().learningEvidence.size();
        report(state, timing, longest);
    }
    longest.count(state);
    state.counters["evidence"] = static_cast<double>(evidence);
}

void BM_WarmRunToLibraryReady(benchmark::State& state) {
    warmRun(state, false);
}
BENCHMARK(BM_WarmRunToLibraryReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same with the main window shown offscreen, its pages following the state as it fills.
void BM_WarmRunWithWindowToLibraryReady(benchmark::State& state) {
    warmRun(state, true);
}
BENCHMARK(BM_WarmRunWithWindowToLibraryReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
