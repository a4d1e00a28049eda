// Lesson checkpoints: one rewrite of a large checkpoint, as every change of a running lesson
// causes, and the scan for unsaved work that guards new runs and library operations.

#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <benchmark/benchmark.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// An outcome and an evidence record with every figure a timed take fills in.
StepOutcome fullOutcome() {
    StepOutcome o = fixtureOutcome();
    o.source = LearningEvidenceSource::timedPerformance;
    o.noteAccuracy = 0.9375;
    o.meanAbsoluteOnsetErrorBeats = 0.041666;
    o.rawMeanAbsoluteOnsetErrorBeats = 0.0625;
    o.calibrationApplied = true;
    o.sectionID = "from-bar-3";
    o.playbackSpeed = 0.75;
    o.effectiveMinimumTempoBPM = 60;
    o.effectiveMaximumTempoBPM = 112.5;
    o.evaluatorVersion = "performance-v2";
    o.localDay = "2026-12-14";
    o.timeZoneIdentifier = "Europe/London";
    o.targetTrackID = "track-1";
    o.practiceSelectionUsed = true;
    return o;
}

LearningEvidence fullEvidence(const Uuid& runID) {
    LearningEvidence e = fixtureEvidence(runID);
    e.kind = LearningEvidenceKind::liveNote;
    e.passID = Uuid::generate();
    e.evaluatorVersion = "performance-v2";
    e.tempoBPM = 90;
    e.partID = "both";
    e.noteAccuracy = 0.9375;
    e.meanAbsoluteOnsetErrorBeats = 0.041666;
    e.rawMeanAbsoluteOnsetErrorBeats = 0.0625;
    e.calibrationApplied = true;
    e.playbackSpeed = 0.75;
    e.completed = false;
    e.idempotencyKey = runID.text() + ":play:" + e.passID->text() + ":a.b/skill.play";
    e.localDay = "2026-12-14";
    e.timeZoneIdentifier = "Europe/London";
    e.targetTrackID = "track-1";
    return e;
}

// A lesson state holding 100 outcomes and 300 records waiting to be saved.
std::unique_ptr<InstalledLessonState> busyState() {
    auto state = std::make_unique<InstalledLessonState>();
    InstalledLessonState restored;
    auto checkpoint = fixtureCheckpoint();
    checkpoint.outcomes.assign(100, fullOutcome());
    checkpoint.materializedOutcomeCount = 100;
    for (int i = 0; i < 300; ++i)
        checkpoint.pendingEvidence.push_back(fullEvidence(checkpoint.activeRunID));
    if (!state->restore(checkpoint.encoded(), fixtureKey, fixtureVersion, fixtureLesson()))
        throw std::runtime_error("the benchmark's checkpoint does not restore");
    return state;
}

void BM_CheckpointWrite(benchmark::State& run, WriteDurability durability) {
    const TemporaryFolder folder;
    const auto state = busyState();
    const auto file = LessonCheckpointFiles(folder.path()).location(fixtureKey);
    Files::makeFolders(file.parent_path());
    std::size_t bytes = 0;
    for (auto _ : run) {
        const auto data = state->checkpointData(fixtureKey, fixtureVersion);
        Files::writeAtomically(file, *data, durability);
        bytes = data->size();
    }
    run.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(BM_CheckpointWrite, noSync, WriteDurability::none)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckpointWrite, contentsSynced, WriteDurability::contentsOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CheckpointWrite, contentsAndFolderSynced, WriteDurability::full)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The write right after the pending records were replaced, as after a result was built:
// every record is encoded again.
void BM_CheckpointWriteWithNewEvidence(benchmark::State& run) {
    const TemporaryFolder folder;
    const auto state = busyState();
    const auto evidence = state->pendingEvidence();
    const auto file = LessonCheckpointFiles(folder.path()).location(fixtureKey);
    Files::makeFolders(file.parent_path());
    for (auto _ : run) {
        run.PauseTiming();
        state->setPendingEvidence(evidence);
        run.ResumeTiming();
        Files::writeAtomically(file, *state->checkpointData(fixtureKey, fixtureVersion),
                               WriteDurability::none);
    }
}
BENCHMARK(BM_CheckpointWriteWithNewEvidence)->Unit(benchmark::kMillisecond);

void BM_CheckpointEncode(benchmark::State& run) {
    const auto state = busyState();
    for (auto _ : run)
        benchmark::DoNotOptimize(state->checkpointData(fixtureKey, fixtureVersion));
}
BENCHMARK(BM_CheckpointEncode)->Unit(benchmark::kMicrosecond);

// 300 settled checkpoints of about 50 KB each.
void fillCheckpointFolder(const std::filesystem::path& root) {
    LessonCheckpointFiles files(root);
    for (int i = 0; i < 300; ++i) {
        const std::string key = "a.b:lesson-" + std::to_string(i) + "@1.0.0";
        auto checkpoint = fixtureCheckpoint(key);
        checkpoint.outcomes.clear();
        std::string bytes;
        while (bytes.size() < 50 * 1024) {
            checkpoint.outcomes.push_back(fullOutcome());
            checkpoint.materializedOutcomeCount = static_cast<std::int64_t>(checkpoint.outcomes.size());
            bytes = checkpoint.encoded();
        }
        files.write(files.location(key), bytes);
    }
}

// The first scan of a process: after an earlier process scanned the same files (it left its
// answers in the folder), or with no answers kept, as on the first start after an update,
// when every file is read and decoded.
void BM_UnsavedWorkScanFirst(benchmark::State& run, bool answersKept) {
    const TemporaryFolder folder;
    fillCheckpointFolder(folder.path());
    LessonCheckpointFiles(folder.path()).hasCheckpointWithUnsavedWork();
    const auto index = LessonCheckpointFiles(folder.path()).folder() / LessonCheckpointFiles::scanIndexName;
    for (auto _ : run) {
        if (!answersKept) {
            run.PauseTiming();
            std::filesystem::remove(index);
            run.ResumeTiming();
        }
        LessonCheckpointFiles files(folder.path());
        if (files.hasCheckpointWithUnsavedWork())
            run.SkipWithError("settled checkpoints counted as unsaved");
    }
}
BENCHMARK_CAPTURE(BM_UnsavedWorkScanFirst, afterAnEarlierProcess, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnsavedWorkScanFirst, nothingKept, false)->Unit(benchmark::kMillisecond);

// Later scans decode only the files changed since: none, or the one lesson rewritten.
void BM_UnsavedWorkScanAgain(benchmark::State& run, bool rewriteOne) {
    const TemporaryFolder folder;
    fillCheckpointFolder(folder.path());
    LessonCheckpointFiles files(folder.path());
    files.hasCheckpointWithUnsavedWork();
    const auto changed = files.location("a.b:lesson-7@1.0.0");
    const std::string bytes = LessonCheckpointFiles::read(changed).bytes;
    for (auto _ : run) {
        if (rewriteOne) {
            run.PauseTiming();
            files.write(changed, bytes, false);
            run.ResumeTiming();
        }
        if (files.hasCheckpointWithUnsavedWork())
            run.SkipWithError("settled checkpoints counted as unsaved");
    }
}
BENCHMARK_CAPTURE(BM_UnsavedWorkScanAgain, unchanged, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UnsavedWorkScanAgain, oneRewritten, true)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tonemoor
