#pragma once

// Small packs and learning histories built in code for the Learn pages' tests.

#include "app/learn/LearnSources.h"
#include "app/testing/CourseFixtures.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor::learn_fixture {

using course_fixture::day;
using course_fixture::pack;
using course_fixture::take;
using course_fixture::uuid;
using course_fixture::world;

inline const Instant today = day(100, 12);

inline SkillDefinition skill(const std::string& id, std::vector<std::string> prerequisites = {},
                             std::vector<std::string> requirements = {"live-note"}) {
    SkillDefinition definition{};
    definition.id = id;
    definition.prerequisites = std::move(prerequisites);
    definition.evidenceRequirements = std::move(requirements);
    // One independent pass and no perform pass make a skill fluent, so a fixture needs few takes.
    definition.minimumIndependentPasses = 1;
    definition.requiresPerformPass = false;
    return definition;
}

inline LessonDefinition lesson(const std::string& id, const std::string& title,
                               std::vector<std::string> outcomes = {},
                               std::vector<std::string> prerequisites = {}, std::int64_t minutes = 5,
                               std::size_t steps = 3) {
    LessonDefinition definition{};
    definition.id = id;
    definition.title = title;
    definition.estimatedMinutes = minutes;
    definition.prerequisiteSkills = std::move(prerequisites);
    definition.objectives = {"Play it."};
    definition.outcomeSkills = std::move(outcomes);
    for (std::size_t i = 0; i < steps; ++i) {
        StepDefinition step{};
        step.id = id + "-step-" + std::to_string(i);
        definition.steps.push_back(std::move(step));
    }
    return definition;
}

inline SideQuestDefinition quest(const std::string& id, const std::string& parentWorldID,
                                 const std::string& purpose, std::vector<std::string> lessons,
                                 std::vector<std::string> prerequisites = {}) {
    return SideQuestDefinition{id, parentWorldID, purpose, std::move(prerequisites), std::move(lessons), {}};
}

inline std::string key(const std::string& packID, const std::string& lessonID,
                       const std::string& version = "1.0.0") {
    return packID + ":" + lessonID + "@" + version;
}

// A take like `take`'s that failed.
inline LearningEvidence failed(LearningEvidence record) {
    record.passed = false;
    return record;
}

// The installed library and the history, owned here so that tests change one part at a time.
struct Library {
    std::vector<InstalledContentPack> packs;
    std::set<std::string> playable;
    std::vector<LearningEvidence> evidence;

    // Installs the pack as playable.
    InstalledContentPack& add(InstalledContentPack installed) {
        playable.insert(installed.pack.manifest.id);
        packs.push_back(std::move(installed));
        return packs.back();
    }
    // A ready skill: one passed independent take of it in the lesson.
    void clear(const std::string& packID, const std::string& skillID, const std::string& lessonID,
               Instant at = day(90)) {
        evidence.push_back(
            take(static_cast<std::uint32_t>(evidence.size() + 1), packID, skillID, lessonID, at));
    }
    LearnSources sources(Instant now = today) const { return {packs, playable, evidence, now}; }
};

} // namespace tonemoor::learn_fixture
