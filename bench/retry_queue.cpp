// The imported-result retry queue: flushing 100 queued results into the imported-MIDI library.
// The results of one piece go into its record in one write, after which the queue file is
// rewritten; each write is synchronised to disk, so the figure counts pieces, not results.

#include "app/practice/coordinator/ImportedResultRetryQueue.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <string>

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;

// The coordinator's engine is a QObject of the application.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_retry_queue";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_FlushQueuedResults(benchmark::State& state) {
    application();
    const int count = static_cast<int>(state.range(0));
    const int pieceCount = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        TemporaryFolder folder;
        const ImportedMIDILibrary library(folder / "ImportedMIDI");
        std::vector<std::string> pieces;
        for (int p = 0; p < pieceCount; ++p)
            pieces.push_back(library.importFile(twoHandPiece(p), "song.mid", Instant{100}).id);
        ImportedResultRetryQueue::Entries entries;
        for (int n = 0; n < count; ++n) {
            PendingImportedPracticeSave save =
                CoordinatorFixture::save(pieces[static_cast<std::size_t>(n % pieceCount)],
                                         "result-" + std::to_string(n) + "-assessment");
            entries.emplace(save.result.id, std::move(save));
        }
        writeFile(folder / PracticeSessionController::retryQueueFileName,
                  ImportedResultRetryQueue::encode(entries));
        ManualClock clock;
        PracticeSessionController coordinator(clock, std::make_unique<OfflineOutput>(), folder.path());
        state.ResumeTiming();

        coordinator.markLibraryReady();

        state.PauseTiming();
        if (!coordinator.pendingImportSaves().empty() || coordinator.importResultRevision() != count)
            state.SkipWithError("the queue was not flushed");
        state.ResumeTiming();
    }
}
// Arguments: queued results, pieces they belong to.
BENCHMARK(BM_FlushQueuedResults)
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({100, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
