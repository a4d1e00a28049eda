// The home dashboard's activity over a long learning history.

#include "core/records/DashboardActivity.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

using namespace tonemoor;

// Shared by packs() and history(), so the lesson ids they generate line up.
constexpr int lessonCount = 100;
constexpr int dayCount = 400;

const std::string packID = "a50.curriculum.beginning";

// Two packs with identical lessons and versions; the records from history() name only the first
// one's id.
std::vector<ContentPack> packs() {
    ContentPack learner;
    learner.manifest.id = packID;
    learner.manifest.version = "2.0.0";
    // history() stamps every index divisible by 3 with 1.1.0, so some evidence carries a version
    // that differs from the manifest's own but is listed here.
    learner.manifest.compatibleProgressVersions = std::vector<std::string>{"1.0.0", "1.1.0"};
    for (int i = 0; i < lessonCount; ++i) {
        learner.lessons.emplace_back();
        learner.lessons.back().id = "lesson-" + std::to_string(i);
    }
    ContentPack engineering = learner;
    engineering.manifest.id = "a50.acceptance";
    return {learner, engineering};
}

struct History {
    std::vector<LearningEvidence> evidence;
    std::vector<ImportedPracticeResult> imported;
};

// `recordCount` records over 400 days up to now, one in ten an imported take and one in
// eight a confirmation that does not count; in date order or shuffled.
History history(int recordCount, bool shuffled, Instant now) {
    History result;
    std::mt19937_64 random(7);
    std::vector<Instant> dates;
    // With 100,000 records the dates lie 345.6 s apart, from exactly 400 days before now to 345.6
    // s before it, so none reaches now. The leading double keeps the product out of int, which it
    // would overflow.
    for (int i = 0; i < recordCount; ++i)
        dates.push_back(now.advanced(-86400.0 * dayCount * (recordCount - i) / recordCount));
    // Only the dates move: lessons, versions and sources stay tied to the index, so both orders
    // hold the same mix. The fixed seed repeats the shuffle on each run.
    if (shuffled)
        std::shuffle(dates.begin(), dates.end(), random);
    for (int i = 0; i < recordCount; ++i) {
        // Takes claim their index first: 40 divides by both 10 and 8 and becomes a take. Lessons
        // whose number ends in 0 get no evidence, because lessonCount is a multiple of 10.
        if (i % 10 == 0) {
            ImportedPracticeResult take;
            take.id = "take";
            take.recordedAt = dates[static_cast<std::size_t>(i)];
            result.imported.push_back(take);
            continue;
        }
        LearningEvidence record{};
        record.packID = packID;
        record.packVersion = i % 3 == 0 ? "1.1.0" : "2.0.0";
        record.skillID = "skill";
        record.lessonID = "lesson-" + std::to_string(i % lessonCount);
        record.recordedAt = dates[static_cast<std::size_t>(i)];
        record.mode = AssessmentMode::practice;
        record.passed = true;
        record.completed = true;
        record.source = i % 8 == 0 ? LearningEvidenceSource::manualConfirmation
                                   : LearningEvidenceSource::timedPerformance;
        record.sourcePackID = packID;
        record.sourcePackVersion = record.packVersion;
        result.evidence.push_back(std::move(record));
    }
    return result;
}

void computeActivity(benchmark::State& state, bool shuffled) {
    // A fixed instant, not the clock, keeps the records on the same calendar days from run to run.
    const Instant now = Instant::fromUnix(1'783'000'000); // a summer's day in 2026
    const History records = history(static_cast<int>(state.range(0)), shuffled, now);
    const std::vector<ContentPack> installed = packs();
    const Calendar calendar = Calendar::named("Europe/London", Weekday::monday).value();
    for (auto _ : state) {
        DashboardActivity activity =
            DashboardActivity::compute(records.evidence, installed, records.imported, now, calendar);
        benchmark::DoNotOptimize(activity);
    }
    // Takes and evidence both count as items, so the rate is records per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DashboardActivityInDateOrder(benchmark::State& state) {
    computeActivity(state, false);
}
void BM_DashboardActivityShuffled(benchmark::State& state) {
    computeActivity(state, true);
}

BENCHMARK(BM_DashboardActivityInDateOrder)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardActivityShuffled)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
