// A lesson's evidence save as the coordinator makes it: a batch of 50 records handed from the
// GUI thread to the learning store's worker, written into a store of 10,000 rows, and the
// result handed back to the GUI thread. The round trip is the wall time from the hand-over to
// the reply on the GUI thread. `gui_blocked_p50_us` and `gui_blocked_p99_us` say how long the
// hand-over itself held the GUI thread; it spends the rest of the round trip free, in its
// event loop.

#include "app/practice/coordinator/LessonEvidenceSave.h"
#include "app/stores/LocalLearningStore.h"
#include "app/stores/tests/StoreFixtures.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tonemoor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned storeRows = 10'000;
constexpr unsigned batchSize = 50;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_lesson_evidence_save";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Engineering records, so that each iteration can take its batch out again.
std::vector<LearningEvidence> batch(unsigned iteration) {
    std::vector<LearningEvidence> records;
    for (unsigned i = 0; i < batchSize; ++i) {
        LearningEvidence e = testing::completeEvidence(10'000'000 + iteration * batchSize + i);
        e.packID = "a50.acceptance";
        e.sourcePackID = "a50.acceptance";
        records.push_back(std::move(e));
    }
    return records;
}

void BM_EvidenceSaveRoundTrip(benchmark::State& state) {
    application();
    testing::TemporaryFolder folder;
    LocalLearningStore store(folder / "learning.store");
    for (unsigned first = 0; first < storeRows; first += 5000) {
        std::vector<LearningEvidence> rows;
        for (unsigned n = first; n < first + 5000; ++n)
            rows.push_back(testing::completeEvidence(n));
        store.recordMany(std::move(rows)).get();
    }

    unsigned iteration = 0;
    std::vector<double> blockedTimes;
    QEventLoop loop;
    for (auto _ : state) {
        std::vector<LearningEvidence> records = batch(iteration++);
        const std::vector<Uuid> ids = testing::idsOf(records);
        bool replied = false;
        bool failed = false;
        const auto handOver = Clock::now();
        saveEvidenceInBackground(store, std::move(records), [&](std::exception_ptr failure) {
            replied = true;
            failed = failure != nullptr;
        });
        const double blocked = std::chrono::duration<double, std::micro>(Clock::now() - handOver).count();
        while (!replied)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (failed) {
            state.SkipWithError("the store refused the batch");
            break;
        }
        blockedTimes.push_back(blocked);
        store.deleteIDs(ids).get(); // keeps the store at its size
        state.ResumeTiming();
    }
    state.counters["rows"] = storeRows;
    state.counters["batch"] = batchSize;
    if (!blockedTimes.empty()) {
        std::sort(blockedTimes.begin(), blockedTimes.end());
        const auto percentile = [&](double p) {
            return blockedTimes[static_cast<std::size_t>(p * static_cast<double>(blockedTimes.size() - 1))];
        };
        state.counters["gui_blocked_p50_us"] = percentile(0.5);
        state.counters["gui_blocked_p99_us"] = percentile(0.99);
    }
}
BENCHMARK(BM_EvidenceSaveRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
} // namespace tonemoor
