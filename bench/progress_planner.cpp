/*
 * Measures how long one ProgressPlanner::progress call takes over a 200-skill course and 100,000
 * evidence records. makePack and makeEvidence build the input from loop indexes and a fixed-seed
 * generator, so each run plans the same data. The two agree by naming alone: a record's skill,
 * lesson and step IDs have to be spelled as the pack spells them. Pack, records and accepted
 * versions are built once, before the timed loop.
 */
#include "core/records/ProgressPlanner.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace tonemoor;

// Lesson l covers skills 2l and 2l + 1, so this has to stay twice lessonCount: the last lesson,
// 99, takes skills 198 and 199.
constexpr int skillCount = 200;
constexpr int lessonCount = 100;
constexpr int stepsPerLesson = 6;
constexpr int recordCount = 100000;

std::string skillID(int n) {
    return "skill-" + std::to_string(n);
}

// A pack shaped like a long course: chained prerequisites, a few confirmation skills, required steps.
ContentPack makePack() {
    ContentPack pack{};
    pack.manifest.id = "a50.bench.progress";
    pack.manifest.version = "2.0.0";
    pack.manifest.compatibleProgressVersions = std::vector<std::string>{"1.0.0"};
    for (int i = 0; i < skillCount; ++i) {
        SkillDefinition skill{};
        skill.id = skillID(i);
        if (i > 0)
            skill.prerequisites = {skillID(i - 1)};
        skill.evidenceRequirements = i % 5 == 0 ? std::vector<std::string>{"live-note", "self-confirmed"}
                                                : std::vector<std::string>{"live-note"};
        if (i % 5 == 0)
            skill.readinessRequirementPolicy = ReadinessRequirementPolicy::any;
        if (i % 3 == 0)
            skill.refreshAfterDays = 14;
        if (i % 7 == 0)
            skill.requiresIndependentReadiness = true;
        if (i % 4 == 0)
            skill.requiredReadinessStepIDs =
                std::vector<std::string>{"lesson-" + std::to_string(i / 2) + "-step-1"};
        pack.skills.push_back(std::move(skill));
    }
    for (int l = 0; l < lessonCount; ++l) {
        LessonDefinition lesson{};
        lesson.id = "lesson-" + std::to_string(l);
        lesson.estimatedMinutes = 3 + l % 8;
        lesson.outcomeSkills = {skillID(2 * l), skillID(2 * l + 1)};
        for (int s = 0; s < stepsPerLesson; ++s) {
            StepDefinition step{};
            step.id = lesson.id + "-step-" + std::to_string(s);
            step.type = static_cast<StepType>(s % 12);
            // Steps alternate between the lesson's two skills: in lesson 3, steps 0, 2 and 4 go to
            // skill-6 and steps 1, 3 and 5 to skill-7.
            step.outcomeSkills = std::vector<std::string>{skillID(2 * l + s % 2)};
            step.requiresPracticeSelection = s == 4;
            lesson.steps.push_back(std::move(step));
        }
        pack.lessons.push_back(std::move(lesson));
    }
    return pack;
}

std::vector<LearningEvidence> makeEvidence() {
    // The draws are taken in a fixed order, so adding, dropping or moving a next() call changes
    // all the data after it and makes timings incomparable with earlier ones.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the upper 31 bits, because the low bits of a linear congruential generator modulo
        // a power of two repeat with short periods, which the remainders below would pick up.
        return static_cast<std::uint32_t>(state >> 33);
    };
    std::vector<LearningEvidence> evidence;
    evidence.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        const auto roll = next();
        LearningEvidence record{};
        Uuid::Bytes bytes{};
        for (std::size_t b = 0; b < 4; ++b)
            bytes[b] = static_cast<std::uint8_t>(next());
        // The index fills the last three bytes, which keeps the IDs unique whatever the random
        // bytes are: record 70000 is 0x011170 and ends in 01 11 70.
        bytes[15] = static_cast<std::uint8_t>(i);
        bytes[14] = static_cast<std::uint8_t>(i >> 8);
        bytes[13] = static_cast<std::uint8_t>(i >> 16);
        record.id = Uuid(bytes);
        // A tenth belongs to other packs, which every call must pass over.
        record.packID = roll % 10 == 0 ? "a50.bench.other" : "a50.bench.progress";
        record.packVersion = roll % 3 == 0 ? "1.0.0" : "2.0.0";
        const int skill = static_cast<int>(next() % skillCount);
        record.skillID = skillID(skill);
        record.lessonID = "lesson-" + std::to_string(skill / 2);
        // Times spread over 400 days while the benchmark plans at day 380, so about one record in
        // twenty lies after the planning time.
        record.recordedAt = Instant{static_cast<double>(next() % (400 * 86400))};
        record.mode = static_cast<AssessmentMode>(next() % 3);
        record.assisted = next() % 4 == 0;
        record.passed = next() % 3 != 0;
        if (next() % 8 == 0)
            record.kind = LearningEvidenceKind::selfConfirmed;
        record.stepID = record.lessonID + "-step-" + std::to_string(next() % stepsPerLesson);
        // The pass reuses the record's own bytes, so no two records share a pass.
        if (next() % 2 == 0)
            record.passID = Uuid(bytes);
        record.partID = next() % 5 == 0 ? "right" : "both";
        record.completed = next() % 10 != 0;
        record.source = LearningEvidenceSource::timedPerformance;
        record.practiceSelectionUsed = next() % 2 == 0;
        evidence.push_back(std::move(record));
    }
    return evidence;
}

void progress(benchmark::State& state) {
    const auto pack = makePack();
    const auto evidence = makeEvidence();
    const auto accepted = pack.manifest.progressVersions();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProgressPlanner::progress(pack, evidence, accepted, Instant{380 * 86400.0}));
    state.SetItemsProcessed(state.iterations() * recordCount);
}
BENCHMARK(progress)->Unit(benchmark::kMillisecond);

} // namespace
