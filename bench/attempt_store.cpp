// Recording a diagnostic attempt (insert and count) as the attempt store grows: the count is
// served by the store's composite index, so recording should stay flat.

#include "app/stores/LocalAttemptStore.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/base/tests/UuidNumbers.h"

#include <benchmark/benchmark.h>

#include <map>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;

// Attempts spread over 100 steps, so each count covers about one hundredth of the rows.
AttemptRecord attempt(std::uint32_t n) {
    return {testing::uuidNumber(n),
            Instant{static_cast<double>(n)},
            "a50.acceptance",
            "1.0.0",
            "count-in",
            "step-" + std::to_string(n % 100),
            "evaluator-3",
            AttemptRecord::Purpose::diagnostic,
            AttemptRecord::Outcome::completed,
            5,
            6};
}

const fs::path& storeWithRows(std::uint32_t rows) {
    static testing::TemporaryFolder folder;
    static std::map<std::uint32_t, fs::path> made;
    if (auto found = made.find(rows); found != made.end())
        return found->second;
    const fs::path file = folder / ("attempts-" + std::to_string(rows) + ".store");
    LocalAttemptStore(file)
        .withConnectionForTesting([rows](SqliteConnection& db) {
            SqliteTransaction transaction(db);
            for (std::uint32_t n = 0; n < rows; ++n)
                AttemptStoreRows::insert(db, StoredAttempt::from(attempt(n)));
            transaction.commit();
        })
        .get();
    return made.emplace(rows, file).first->second;
}

void BM_Record(benchmark::State& state) {
    LocalAttemptStore store(storeWithRows(static_cast<std::uint32_t>(state.range(0))));
    std::uint32_t next = 10'000'000;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.record(attempt(next++)).get());
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Record)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tonemoor
