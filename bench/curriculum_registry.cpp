#include "core/content/CurriculumRegistry.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tonemoor;

constexpr int packCount = 20;
constexpr int skillsPerPack = 500;

std::string packID(int p) {
    return "a50.bench.pack" + std::to_string(p);
}

// Twenty packs, each depending on the one before, whose skills form one prerequisite chain of
// 10,000 links: every skill needs the one before it, the first of each pack the last of the
// previous pack. Every skill also comes with a world and a lesson that refer to it.
std::vector<ContentPack> chainedPacks() {
    std::vector<ContentPack> packs;
    for (int p = 0; p < packCount; ++p) {
        ContentPack pack;
        pack.manifest.id = packID(p);
        pack.manifest.version = "1.0.0";
        if (p > 0)
            pack.manifest.dependencies = std::vector<PackDependency>{{packID(p - 1), "1.0.0"}};
        WorldDefinition world{"world", "World", {}, {}, {}};
        for (int s = 0; s < skillsPerPack; ++s) {
            SkillDefinition skill;
            skill.id = "skill" + std::to_string(s);
            skill.evidenceRequirements = {"live-note"};
            if (s > 0)
                skill.prerequisites = {"skill" + std::to_string(s - 1)};
            else if (p > 0)
                skill.prerequisites = {packID(p - 1) + ":skill" + std::to_string(skillsPerPack - 1)};
            world.requiredCoreOutcomes.push_back(skill.id);
            LessonDefinition lesson;
            lesson.id = "lesson" + std::to_string(s);
            lesson.prerequisiteSkills = skill.prerequisites;
            lesson.outcomeSkills = {skill.id};
            pack.lessons.push_back(std::move(lesson));
            pack.skills.push_back(std::move(skill));
        }
        pack.worlds.push_back(std::move(world));
        packs.push_back(std::move(pack));
    }
    return packs;
}

void buildRegistry(benchmark::State& state) {
    const auto packs = chainedPacks();
    for (auto _ : state) {
        CurriculumRegistry registry(packs);
        benchmark::DoNotOptimize(registry);
    }
    state.counters["skills"] = packCount * skillsPerPack;
}
BENCHMARK(buildRegistry)->Unit(benchmark::kMillisecond);

// Progress of the last pack, whose first skill waits on the previous pack.
void crossPackProgress(benchmark::State& state) {
    const CurriculumRegistry registry(chainedPacks());
    const std::vector<LearningEvidence> evidence;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.skillProgress(packID(packCount - 1), evidence, Instant{0}));
}
BENCHMARK(crossPackProgress)->Unit(benchmark::kMillisecond);

} // namespace
