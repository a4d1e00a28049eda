// The "Fluency & recall" sheet's model over the nine shipped worlds (the programme's carrier
// and every pack it builds on) and 20,000 evidence records: a keystroke in the search, a full
// recomputation after the evidence changes, and the unlock checks of every function's brief.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/programme/ProgrammeOperationModel.h"
#include "app/programme/ProgrammeViewModel.h"
#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/PackLookup.h"

#include <QCoreApplication>

#include "bench/EvidenceHistory.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tonemoor;

constexpr int evidenceCount = 20'000;

// A core application is enough, as no widget is made here. Its arguments are static because Qt
// keeps references to them.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_programme_screen";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The data all the benchmarks read, built once. Every record is dated back from the one instant in
// now, which is also where each sheet's clock starts, so the age of the evidence does not depend
// on how long the setup takes.
struct Fixture {
    Fixture() : now(Instant::now()) {
        std::vector<InstalledContentPack> installed;
        for (int world = 1; world <= 9; ++world) {
            const std::filesystem::path folder = std::filesystem::path(TONEMOOR_SOURCE_DIR) /
                                                 "app/resources/Packs" / ("World0" + std::to_string(world));
            const Bytes bytes = Files::readCapped(folder / "pack.json", 50'000'000);
            installed.push_back({decodeJson<ContentPack>(std::string_view(
                                     reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                                 folder});
        }
        for (const auto& entry : installed) {
            packs.push_back(entry.pack);
            // Keeps the first programme found, in world order. The loop over its functions below
            // relies on one of the nine packs having one.
            if (entry.pack.programme && !programme)
                programme = *entry.pack.programme;
        }
        evidence = bench::evidenceHistory(installed, now, evidenceCount);
        // Every function's guided application, and a report for every other operating brief.
        for (std::size_t i = 0; i < programme->functions.size(); ++i) {
            const A50FunctionCoverage& f = programme->functions[i];
            // Looks the step up in packs, which must therefore be filled first. The pack, lesson
            // and step found here supply the version and the skill, so the record agrees with the
            // content.
            const auto resolved = PackLookup::resolveStep(packs, f.application.packID, f.application.lessonID,
                                                          f.application.stepID);
            LearningEvidence e;
            e.id = Uuid::generate();
            e.packID = f.application.packID;
            e.packVersion = resolved->pack->manifest.version;
            // Takes the first skill the step credits; at() throws if there is none.
            e.skillID = resolved->step->creditedSkillIDs(*resolved->lesson).at(0);
            e.lessonID = f.application.lessonID;
            e.stepID = f.application.stepID;
            // Three days back, while the reports below are dated two days back, so each report
            // follows the application it belongs to.
            e.recordedAt = now.advanced(-86400.0 * 3);
            e.passed = true;
            e.kind = f.application.evidenceKind;
            // A live-note application is recorded as a timed performance, every other kind as
            // confirmed by hand.
            e.source = f.application.evidenceKind == LearningEvidenceKind::liveNote
                           ? LearningEvidenceSource::timedPerformance
                           : LearningEvidenceSource::manualConfirmation;
            evidence.push_back(e);
            // Finds the function's independent brief and adds a report only if it is not a
            // live-note one and the function's index is even: functions 0 and 2 can get one,
            // function 1 cannot. The unlock checks thus meet briefs both with and without a
            // report.
            for (const auto& task : programme->tasks)
                if (task.id == f.independentTaskID && task.kind != LearningEvidenceKind::liveNote && i % 2 == 0)
                    evidence.push_back(ProgrammeOperationModel::buildReport(task, *resolved->pack, false,
                                                                            now.advanced(-86400.0 * 2),
                                                                            Uuid::generate()));
        }
    }
    testing::TemporaryFolder folder;
    Instant now;
    std::vector<ContentPack> packs;
    std::optional<ProgrammeDefinition> programme;
    std::vector<LearningEvidence> evidence;
};

const Fixture& fixture() {
    static const Fixture shared;
    return shared;
}

// A controller and a view model of its own for each benchmark run, over the shared fixture. The
// clock, the controller and the model are declared in that order because each is handed to the
// next, and they are destroyed in reverse.
struct Sheet {
    Sheet() : clock(1'000'000'000, fixture().now), practice(clock, std::make_unique<OfflineOutput>(), fixture().folder.path()) {
        practice.markLibraryReady();
    }
    ManualClock clock;
    PracticeSessionController practice;
    ProgrammeViewModel model{practice, nullptr, nullptr};
};

// One keystroke in the search field: the cards are filtered again from the cached statuses.
void BM_ProgrammeKeystroke(benchmark::State& state) {
    application();
    Sheet sheet;
    // Set before the loop, so that the timed part is the search alone.
    sheet.model.setSnapshot(fixture().packs, fixture().evidence);
    // Types a word and deletes it again. Neighbouring entries differ, and so do the last and the
    // first, so every call really changes the search text, also where the index wraps from 7 to 0.
    const char* typed[] = {"m", "mi", "mid", "midi", "mid", "mi", "m", ""};
    std::size_t i = 0;
    for (auto _ : state) {
        sheet.model.setSearch(typed[i++ % std::size(typed)]);
        sheet.model.deliverPendingChange();
        benchmark::DoNotOptimize(sheet.model.visibleFunctions().size());
    }
}
BENCHMARK(BM_ProgrammeKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// New evidence: statuses, recall days, summary and unlocks are computed again, once.
void BM_ProgrammeSnapshot(benchmark::State& state) {
    application();
    Sheet sheet;
    // A copy, because the fixture is constant and shared with the other benchmarks.
    std::vector<LearningEvidence> evidence = fixture().evidence;
    for (auto _ : state) {
        state.PauseTiming();
        // Two swaps restore the first order, so the passes alternate between two arrangements of
        // the same records. The swap is done with the clock stopped.
        std::swap(evidence.front(), evidence.back()); // a different list each time
        state.ResumeTiming();
        sheet.model.setSnapshot(fixture().packs, evidence);
        benchmark::DoNotOptimize(sheet.model.summary());
    }
}
BENCHMARK(BM_ProgrammeSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 58 functions' briefs checked over one registry, one roll-up of skill progress and one
// arrangement of the evidence built for them, all included.
void BM_ProgrammeUnlockChecks(benchmark::State& state) {
    application();
    Sheet sheet;
    const Fixture& f = fixture();
    // Pairs functions with their briefs before the loop, so the search by ID is not timed. The
    // pointers lead into the fixture, which lives until the process exits.
    std::vector<const ProgrammeTaskDefinition*> briefs;
    for (const auto& function : f.programme->functions)
        for (const auto& task : f.programme->tasks)
            if (task.id == function.independentTaskID)
                briefs.push_back(&task);
    for (auto _ : state) {
        // The registry, the progress and the arranged evidence are built inside the loop on
        // purpose: their cost is shared by all the checks of one pass and belongs in the result.
        const CurriculumRegistry registry(f.packs);
        const SkillProgressByPack progress =
            ProgrammeFluency::skillProgressByPack(registry, f.evidence, sheet.clock.now());
        const ProgrammeEvidence arranged(f.evidence);
        int open = 0;
        for (const ProgrammeTaskDefinition* task : briefs)
            open += sheet.practice.isProgrammeTaskUnlocked(*task, *f.programme, f.evidence, f.packs, &registry,
                                                           &progress, &arranged)
                        ? 1
                        : 0;
        benchmark::DoNotOptimize(open);
    }
    // The number of checks in one pass, by which the time can be divided to get the cost of a
    // single check.
    state.counters["checks"] = static_cast<double>(briefs.size());
}
BENCHMARK(BM_ProgrammeUnlockChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same checks, each building its own registry: what the shared registry saves.
void BM_ProgrammeUnlockChecksEachWithARegistry(benchmark::State& state) {
    application();
    Sheet sheet;
    const Fixture& f = fixture();
    for (auto _ : state) {
        int open = 0;
        // Passes no registry, no progress and no arranged evidence, so the gap to the benchmark
        // above covers all three. The search for each function's brief is timed here as well,
        // unlike above.
        for (const auto& function : f.programme->functions)
            for (const auto& task : f.programme->tasks)
                if (task.id == function.independentTaskID)
                    open += sheet.practice.isProgrammeTaskUnlocked(task, *f.programme, f.evidence, f.packs) ? 1 : 0;
        benchmark::DoNotOptimize(open);
    }
}
BENCHMARK(BM_ProgrammeUnlockChecksEachWithARegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
