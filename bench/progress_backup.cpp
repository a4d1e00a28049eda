// The progress backup at its byte limit: writing, reading and checking the largest backup of
// complete records, beside nlohmann's parse of the same bytes as the outside reference.

#include "bench/ProgressBackupAtLimit.h"

#include <benchmark/benchmark.h>

namespace tonemoor {
namespace {

const LearningBackup& backup() {
    static const LearningBackup atLimit = bench::progressBackupAtLimit();
    return atLimit;
}

const std::string& encoded() {
    static const std::string bytes = backup().encodedData();
    return bytes;
}

// Made before the first timed iteration: finding the limit takes a few seconds.
void prepare() {
    (void)encoded();
}

void report(benchmark::State& state) {
    state.counters["records"] = static_cast<double>(backup().evidence.size());
    state.counters["bytes"] = static_cast<double>(encoded().size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded().size()));
}

void BM_Encode(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(backup().encodedData());
    report(state);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(LearningBackup::decode(encoded()));
    report(state);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        backup().validate();
    report(state);
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(encoded()));
    report(state);
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tonemoor
