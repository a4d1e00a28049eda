// The start-up task of the main window up to a ready library, in process with the real stores
// and coordinator: a first run that installs the nine shipped packs into an empty support root,
// and a warm run over an installed library with 10,000 evidence records. A 1 ms timer on the
// GUI thread measures the longest time the thread went without running its events.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/platform/ShippedResources.h"
#include "app/shell/root/RootController.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "bench/EvidenceHistory.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace tonemoor;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int evidenceCount = 10'000;

RuntimeProfile profileAt(const fs::path& supportRoot) {
    RuntimeProfile profile;
    profile.supportRoot = supportRoot;
    return profile;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_library_ready";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// One start of the program on a support root: the stores, the coordinator and the root.
struct Start {
    explicit Start(const fs::path& supportRoot)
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
    }

    struct Timing {
        double seconds = 0;
        double longestBlockMs = 0;
    };

    // Runs the start-up task until the library is ready.
    Timing runUntilReady() {
        Timing timing;
        SteadyClock::time_point last = SteadyClock::now();
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const auto now = SteadyClock::now();
            timing.longestBlockMs = std::max(timing.longestBlockMs,
                                             std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        });
        probe.start();
        const auto started = SteadyClock::now();
        last = started;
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
};

void report(benchmark::State& state, const Start::Timing& timing, double& longestBlock) {
    state.SetIterationTime(timing.seconds);
    longestBlock = std::max(longestBlock, timing.longestBlockMs);
}

void BM_FirstRunToLibraryReady(benchmark::State& state) {
    application();
    double longestBlock = 0;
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
        report(state, timing, longestBlock);
    }
    state.counters["longest_gui_block_ms"] = longestBlock;
}
BENCHMARK(BM_FirstRunToLibraryReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WarmRunToLibraryReady(benchmark::State& state) {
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
    double longestBlock = 0;
    std::size_t evidence = 0;
    for (auto _ : state) {
        Start start(supportRoot);
        const auto timing = start.runUntilReady();
        if (!start.coordinator.libraryReady()) {
            state.SkipWithError(start.coordinator.recoveryProblem().value_or("not ready").c_str());
            break;
        }
        evidence = start.root->state().learningEvidence.size();
        report(state, timing, longestBlock);
    }
    state.counters["longest_gui_block_ms"] = longestBlock;
    state.counters["evidence"] = static_cast<double>(evidence);
}
BENCHMARK(BM_WarmRunToLibraryReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
