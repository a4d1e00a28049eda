// The imported-result retry queue: flushing 100 queued results into the imported-MIDI library.
// The results of one piece go into its record in one write, after which the queue file is
// rewritten; each write is synchronised to disk, so the figure counts pieces, not results.

#include "app/practice/coordinator/ImportedResultRetryQueue.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <string>

namespace {

using namespace tonemoor;
using namespace tonemoor::testing;

// Builds one passed result for the given piece. Only the ID and time depend on n, and the ID must
// differ for each n because the queue is keyed by it.
PendingImportedPracticeSave queuedResult(const std::string& fileID, int n) {
    ImportedPracticeResult result;
    // Adding n to a 12-digit base keeps the last UUID group at 12 digits: n = 7 gives
    // 100000000007.
    result.id = "00000000-0000-4000-8000-" + std::to_string(100'000'000'000 + n) + "-assessment";
    result.recordedAt = Instant{700'000'000.0 + n};
    // As long as a SHA-256 digest in hex.
    result.arrangementID = std::string(64, 'a');
    result.startBar = 1;
    result.endBar = 8;
    result.speed = 0.75;
    result.matchedNotes = 14;
    result.targetNotes = 16;
    result.extraAttacks = 2;
    result.passed = true;
    result.mode = AssessmentMode::practice;
    result.timed = true;
    result.assistanceReasons = std::vector<std::string>{"panel-guided-continuation"};
    result.completed = true;
    result.evaluatorVersion = "performance-v3";
    return {fileID, result};
}

// The coordinator's engine is a QObject of the application.
QCoreApplication& application() {
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does;
    // being static and declared first, they do.
    static int argc = 1;
    static char name[] = "bench_retry_queue";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Each iteration prepares a fresh folder with the timer paused, since a flush uses up the queue,
// and then times markLibraryReady alone.
void BM_FlushQueuedResults(benchmark::State& state) {
    application();
    const int count = static_cast<int>(state.range(0));
    const int pieceCount = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        TemporaryFolder folder;
        const ImportedMIDILibrary library(folder / "ImportedMIDI");
        std::vector<std::string> pieces;
        // The pieces share a file name and differ only by p. The returned IDs are kept because a
        // queued result names its piece by ID.
        for (int p = 0; p < pieceCount; ++p)
            pieces.push_back(library.importFile(twoHandPiece(p), "song.mid", Instant{100}).id);
        ImportedResultRetryQueue::Entries entries;
        for (int n = 0; n < count; ++n) {
            // Deals the results out in turn: with 100 results and 10 pieces, piece 3 gets results
            // 3, 13, 23 and so on up to 93, ten in all. pieceCount must not be zero.
            PendingImportedPracticeSave save =
                queuedResult(pieces[static_cast<std::size_t>(n % pieceCount)], n);
            entries.emplace(save.result.id, std::move(save));
        }
        // Written before the coordinator is created over the same folder, so the queue is on disk
        // by the time it is looked for.
        writeFile(folder / PracticeSessionController::retryQueueFileName,
                  ImportedResultRetryQueue::encode(entries));
        ManualClock clock;
        PracticeSessionController coordinator(clock, std::make_unique<OfflineOutput>(), folder.path());
        state.ResumeTiming();

        coordinator.markLibraryReady();

        state.PauseTiming();
        // An empty queue alone would also be seen if the file had never been loaded, so the
        // revision is checked too. It counts results, not pieces: 100 results in 10 pieces must
        // give 100.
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
