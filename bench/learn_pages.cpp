// The Learn destination's two page models over a large library: six packs of ten worlds with
// eight core lessons each (480 lessons), 30 side quests and 20,000 evidence records.

#include "app/learn/JourneyModel.h"
#include "app/learn/LessonCheckpointCache.h"
#include "app/learn/PracticeModel.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/state/RootLookups.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/BundledCurriculum.h"

#include "bench/EvidenceHistory.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

namespace {

using namespace tonemoor;

// Two independent setups feed these timings. The generated packs and their evidence are built
// once, in memory, and handed as `LearnSources` to the Journey and Practice models, which are
// rebuilt in each iteration. The checkpoint timings instead install the shipped course into a
// temporary folder and ask a real coordinator through the probes of a `LessonCheckpointCache`. In
// both, the setup comes before the benchmark loop, so only model building, gathering and cache
// invalidation are timed.
constexpr int packCount = 6;
constexpr int worldsPerPack = 10;
constexpr int lessonsPerWorld = 8;
constexpr int questsPerPack = 5;
constexpr int evidenceCount = 20'000;

std::string numbered(const std::string& prefix, int number) {
    std::string text = prefix;
    text += std::to_string(number);
    return text;
}

// Each lesson teaches its own skill, which needs the one before; each world needs the last
// skill of the world before. Quests repeat two lessons of their world.
InstalledContentPack largePack(int index) {
    // Skill, lesson, world and quest ids start again from 0 in each pack, so `lesson_0` exists in
    // all six and only the manifest id tells them apart.
    InstalledContentPack installed;
    ContentPack& pack = installed.pack;
    pack.manifest.id = numbered("a50.bench.pack", index);
    pack.manifest.version = "1.0.0";
    pack.manifest.schemaVersion = 1;
    for (int w = 0; w < worldsPerPack; ++w) {
        WorldDefinition world;
        world.id = numbered("world_", w);
        world.title = numbered("World ", w);
        // World 1 needs `skill_7` (1 * 8 - 1), the last skill of world 0. World 0 needs nothing,
        // which leaves the chain a place to start.
        if (w > 0)
            world.prerequisiteSkills = {numbered("skill_", w * lessonsPerWorld - 1)};
        for (int l = 0; l < lessonsPerWorld; ++l) {
            // The number runs on through the whole pack, from 0 to 79: world 2, lesson 3 is 2 * 8
            // + 3 = 19.
            const int n = w * lessonsPerWorld + l;
            SkillDefinition skill;
            skill.id = numbered("skill_", n);
            if (n > 0)
                skill.prerequisites = {numbered("skill_", n - 1)};
            skill.evidenceRequirements = {"live-note"};
            skill.minimumIndependentPasses = 2;
            skill.refreshAfterDays = 30;
            // Copied, not moved, because `skill.id` is still read below for the lesson's outcome
            // and the world's required outcomes.
            pack.skills.push_back(skill);

            LessonDefinition lesson;
            lesson.id = numbered("lesson_", n);
            lesson.title = numbered("Lesson ", n);
            // Gives 3 to 8 minutes: lesson 5 takes 8, and lesson 6 starts again at 3.
            lesson.estimatedMinutes = 3 + n % 6;
            if (n > 0)
                lesson.prerequisiteSkills = {numbered("skill_", n - 1)};
            lesson.objectives = {"Play it."};
            lesson.outcomeSkills = {skill.id};
            for (int s = 0; s < 6; ++s) {
                StepDefinition step;
                step.id = lesson.id + numbered("_step", s);
                step.type = StepType::noteSequence;
                lesson.steps.push_back(std::move(step));
            }
            pack.lessons.push_back(std::move(lesson));
            // The id is built again from `n` because `lesson` has just been moved from.
            world.coreLessonIDs.push_back(numbered("lesson_", n));
            world.requiredCoreOutcomes.push_back(skill.id);
        }
        pack.worlds.push_back(std::move(world));
    }
    for (int q = 0; q < questsPerPack; ++q) {
        // Quests fall on worlds 0, 2, 4, 6 and 8. Quest 2 belongs to `world_4` and repeats lessons
        // 32 and 33. The highest world, (questsPerPack - 1) * 2, must stay below `worldsPerPack`,
        // or a quest would name a world and lessons that the pack does not have.
        const int world = q * 2;
        pack.sideQuests.push_back(
            {numbered("quest_", q),
             numbered("world_", world),
             "Extra practice",
             {},
             {numbered("lesson_", world * lessonsPerWorld), numbered("lesson_", world * lessonsPerWorld + 1)},
             {}});
    }
    installed.directory = "/packs/" + pack.manifest.id;
    return installed;
}

struct Library {
    Library() : now(Instant::now()) {
        for (int p = 0; p < packCount; ++p) {
            packs.push_back(largePack(p));
            playable.insert(packs.back().pack.manifest.id);
        }
        // Comes last because the history is made from the finished packs and the same `now` that
        // `sources()` passes on.
        evidence = bench::evidenceHistory(packs, now, evidenceCount);
    }

    LearnSources sources() const { return {packs, playable, evidence, now}; }

    std::vector<InstalledContentPack> packs;
    std::set<std::string> playable;
    Instant now;
    std::vector<LearningEvidence> evidence;
};

// Built on the first call and shared by the benchmarks after it. Callers fetch it before their
// loop, which keeps the building of the packs and the evidence out of the timings.
const Library& library() {
    static const Library shared;
    return shared;
}

void BM_JourneyEveryWorld(benchmark::State& state) {
    const LearnSources sources = library().sources();
    for (auto _ : state)
        benchmark::DoNotOptimize(JourneyModel::build(sources, {}));
}
BENCHMARK(BM_JourneyEveryWorld)->Unit(benchmark::kMillisecond);

// A world open with a quest: its saved runs gathered (here answered at once; the real answers
// read checkpoint files, and other versions only when the cache is cold), then the page.
void BM_JourneyOpenWorld(benchmark::State& state) {
    const LearnSources sources = library().sources();
    LessonCheckpointCache cache({
        [](const std::string&, const LessonDefinition&, const std::string&) { return LessonCheckpoint{}; },
        [](const std::string&, const std::string&, const std::string&) {
            return std::optional<std::string>();
        },
    });
    JourneyInputs inputs;
    // The last pack, and a world that has a quest: `world_4` is where quest 2 is placed. A change
    // to the pack count or to the placing of quests must keep this key pointing at such a world.
    inputs.selectedWorldKey = "a50.bench.pack5:world_4";
    for (auto _ : state) {
        // Gathering is timed together with the build. The cache lives outside the loop and is not
        // invalidated here, so later iterations meet it as earlier ones left it.
        inputs.checkpoints = cache.gather(JourneyModel::shownLessons(sources, inputs.selectedWorldKey));
        benchmark::DoNotOptimize(JourneyModel::build(sources, inputs));
    }
}
BENCHMARK(BM_JourneyOpenWorld)->Unit(benchmark::kMillisecond);

void BM_Practice(benchmark::State& state) {
    const LearnSources sources = library().sources();
    PracticeInputs inputs;
    // Named outright, so that the result does not depend on the machine's language settings.
    inputs.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    for (auto _ : state)
        benchmark::DoNotOptimize(PracticeModel::build(sources, inputs));
}
BENCHMARK(BM_Practice)->Unit(benchmark::kMillisecond);

// Whether a lesson has a saved run in another installed version: the real question, asked of
// the coordinator over the shipped course with a second installed version of its first pack,
// for the five core lessons of an open world. Cold, every rebuild would ask it; warm, the
// cache answers until the library or the runs change.
struct InstalledCourse {
    InstalledCourse() : clock(1'000'000'000, Instant::now()) {
        // Qt allows one application object per process and keeps referring to `argc` and `argv`,
        // so all of these are static. Every later course reuses them.
        static int argc = 1;
        static char name[] = "bench_learn_pages";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        const std::filesystem::path source =
            std::filesystem::path(TONEMOOR_SOURCE_DIR) / "app" / "resources" / "Packs";
        BundledCurriculum::install(source, library());
        // An older version of the first pack beside the active one.
        const std::filesystem::path packs = folder.path() / "Packs" / "a50.curriculum.beginning";
        // Read before the copy is made, while 0.9.0 is not yet in the folder. `front()` needs the
        // install above to have left at least one version.
        const std::string shipped = library().installedVersions("a50.curriculum.beginning").front();
        std::filesystem::copy(packs / shipped, packs / "0.9.0", std::filesystem::copy_options::recursive);
        std::stringstream text;
        text << std::ifstream(packs / "0.9.0" / "pack.json").rdbuf();
        std::string document = text.str();
        const std::string version = "\"version\" : \"" + shipped + "\"";
        // The search text must match the file's spacing around the colon exactly. If it is not
        // found, `replace` throws `std::out_of_range` and no wrongly labelled copy is measured.
        document.replace(document.find(version), version.size(), "\"version\" : \"0.9.0\"");
        // The temporary stream closes at the end of this statement, so the manifest is complete on
        // disk before the library is read below.
        std::ofstream(packs / "0.9.0" / "pack.json", std::ios::trunc) << document;
        installed = library().activePackReport().installed;
        practice = std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(),
                                                               folder.path(), &defaults);
    }

    // Within this struct the name hides the free `library()`, which returns the generated packs.
    ContentPackLibrary library() const { return RootLookups::packLibrary(folder.path()); }

    // Both probes capture `this`, so the course must outlive any cache built from them and must
    // not be moved.
    LessonCheckpointCache::Probes probes() {
        return {
            [this](const std::string& key, const LessonDefinition& lesson, const std::string& version) {
                const auto status = practice->checkpointStatus(key, lesson, version);
                return LessonCheckpoint{status.inProgress, status.completed, status.needsRecovery,
                                        std::nullopt};
            },
            [this](const std::string& packID, const std::string& lessonID,
                   const std::string& version) -> std::optional<std::string> {
                // The library is obtained anew for each question, so that cost is part of what a
                // cold gather measures.
                const auto other = practice->checkpointInOtherVersion(library(), packID, lessonID, version);
                return other ? std::optional(other->second) : std::nullopt;
            },
        };
    }

    testing::TemporaryFolder folder;
    ManualClock clock;
    InMemoryPreferenceStore defaults;
    std::vector<InstalledContentPack> installed;
    // Declared last so that it is destroyed first, while the clock, the preferences and the folder
    // it was given still exist.
    std::unique_ptr<PracticeSessionController> practice;
};

void gatherCheckpoints(benchmark::State& state, bool cold) {
    InstalledCourse course;
    const std::set<std::string> playable;
    const std::vector<LearningEvidence> evidence;
    const LearnSources sources{course.installed, playable, evidence, Instant::now()};
    const auto shown = JourneyModel::shownLessons(sources, "a50.curriculum.beginning:world_01");
    LessonCheckpointCache cache(course.probes());
    // Fills the cache before timing, so the cached case is warm from its first iteration. The cold
    // case empties it again inside the loop.
    cache.gather(shown);
    for (auto _ : state) {
        if (cold)
            cache.invalidate();
        benchmark::DoNotOptimize(cache.gather(shown));
    }
    // Reports how many lessons each gather covered. A zero here would mean that the world key
    // matched nothing and the times say nothing.
    state.counters["lessons"] = static_cast<double>(shown.size());
}

void BM_OpenWorldCheckpointsCold(benchmark::State& state) {
    gatherCheckpoints(state, true);
}
BENCHMARK(BM_OpenWorldCheckpointsCold)->Unit(benchmark::kMillisecond);

void BM_OpenWorldCheckpointsCached(benchmark::State& state) {
    gatherCheckpoints(state, false);
}
BENCHMARK(BM_OpenWorldCheckpointsCached)->Unit(benchmark::kMillisecond);

} // namespace
