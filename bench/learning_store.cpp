// The learning store against a real file: recording a judged take's ten records as the store
// grows (beside a raw SQLite insert of the same rows, the floor), and the whole-store reads,
// the export and the import of a backup at the byte limit.

#include "app/stores/LocalLearningStore.h"
#include "app/stores/StoredLearningEvidence.h"
#include "app/stores/tests/StoreFixtures.h"
#include "bench/ProgressBackupAtLimit.h"
#include "core/base/tests/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::completeEvidence;

constexpr unsigned recordsPerTake = 10;

// Engineering records, so that a benchmark can take its own records out again.
LearningEvidence deletableEvidence(unsigned n) {
    LearningEvidence e = completeEvidence(n);
    e.packID = "a50.acceptance";
    e.sourcePackID = "a50.acceptance";
    return e;
}

// A store file holding `rows` complete records, made once per size and kept for the run.
const fs::path& storeWithRows(unsigned rows) {
    static testing::TemporaryFolder folder;
    static std::map<unsigned, fs::path> made;
    if (auto found = made.find(rows); found != made.end())
        return found->second;
    const fs::path file = folder / ("rows-" + std::to_string(rows) + ".store");
    LocalLearningStore store(file);
    constexpr unsigned batch = 5000;
    for (unsigned first = 0; first < rows; first += batch) {
        std::vector<LearningEvidence> records;
        for (unsigned n = first; n < std::min(rows, first + batch); ++n)
            records.push_back(completeEvidence(n));
        store.recordMany(std::move(records)).get();
    }
    return made.emplace(rows, file).first->second;
}

std::vector<LearningEvidence> take(unsigned iteration) {
    std::vector<LearningEvidence> records;
    for (unsigned i = 0; i < recordsPerTake; ++i)
        records.push_back(deletableEvidence(10'000'000 + iteration * recordsPerTake + i));
    return records;
}

void BM_RecordMany(benchmark::State& state) {
    LocalLearningStore store(storeWithRows(static_cast<unsigned>(state.range(0))));
    unsigned iteration = 0;
    for (auto _ : state) {
        std::vector<LearningEvidence> records = take(iteration++);
        std::vector<Uuid> ids = testing::idsOf(records);
        store.recordMany(std::move(records)).get();
        state.PauseTiming();
        store.deleteIDs(std::move(ids)).get(); // keeps the store at its size
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RecordMany)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same ten rows, already encoded, inserted by one prepared statement in one
// transaction with the same durability settings, nothing checked and no key indexed.
void BM_RawSqliteInsert(benchmark::State& state) {
    SqliteConnection db(storeWithRows(static_cast<unsigned>(state.range(0))), "raw connection");
    unsigned iteration = 0;
    for (auto _ : state) {
        const std::vector<LearningEvidence> records = take(iteration++);
        state.PauseTiming();
        std::vector<StoredLearningEvidence> rows;
        for (const LearningEvidence& e : records)
            rows.push_back(StoredLearningEvidence::from(e));
        state.ResumeTiming();
        db.execute("BEGIN IMMEDIATE");
        for (const StoredLearningEvidence& row : rows)
            LearningStoreRows::insert(db, row, std::nullopt);
        db.execute("COMMIT");
        state.PauseTiming();
        for (const StoredLearningEvidence& row : rows)
            LearningStoreRows::remove(db, row.id);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RawSqliteInsert)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The work runs on the store's thread, so the benchmark's own CPU time says nothing; this
// counts the whole process's CPU seconds, which on a busy machine say more than wall time.
template <class Work> void measureProcessCpu(benchmark::State& state, Work work) {
    double cpuSeconds = 0;
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        work();
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["process_cpu_ms"] = 1000 * cpuSeconds / static_cast<double>(state.iterations());
}

void BM_FetchAll(benchmark::State& state) {
    LocalLearningStore store(storeWithRows(100'000));
    measureProcessCpu(state, [&] { benchmark::DoNotOptimize(store.fetchAll().get()); });
}
BENCHMARK(BM_FetchAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportRows(benchmark::State& state) {
    LocalLearningStore store(storeWithRows(100'000));
    std::size_t bytes = 0;
    measureProcessCpu(state, [&] { bytes = store.exportRows().get().json.size(); });
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportBackup(benchmark::State& state) {
    static const LearningBackup backup = bench::progressBackupAtLimit();
    testing::TemporaryFolder folder;
    unsigned round = 0;
    std::unique_ptr<LocalLearningStore> store;
    measureProcessCpu(state, [&] {
        state.PauseTiming();
        store =
            std::make_unique<LocalLearningStore>(folder / ("import-" + std::to_string(round++) + ".store"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->importBackup(backup).get());
    });
    state.counters["records"] = static_cast<double>(backup.evidence.size());
}
BENCHMARK(BM_ImportBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tonemoor
