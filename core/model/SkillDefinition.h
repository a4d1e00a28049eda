#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// Whether every listed evidence kind, or any one of them, makes a skill ready.
enum class ReadinessRequirementPolicy { all, any };

template <>
inline constexpr EnumTable<ReadinessRequirementPolicy, 2> enumTable<ReadinessRequirementPolicy>{
    {"all", "any"}};

// Skill and world references are kept exactly as written ("skill" or "pack.id:skill");
// the registry qualifies and resolves them.

// Something the learner can become able to do. The optional fields stay absent when the
// author leaves them out: their meanings when absent belong to the progress planner.
struct SkillDefinition {
    std::string id;
    std::vector<std::string> prerequisites;
    std::vector<std::string> evidenceRequirements;
    std::vector<std::string> practiceTags;
    std::optional<std::int64_t> refreshAfterDays;
    std::optional<std::int64_t> minimumIndependentPasses;
    std::optional<bool> requiresPerformPass;
    std::optional<ReadinessRequirementPolicy> readinessRequirementPolicy;
    std::optional<bool> requiresIndependentReadiness;
    std::optional<std::vector<std::string>> requiredReadinessStepIDs;

    bool operator==(const SkillDefinition&) const = default;
};

// A main chapter of the course: a sequence of core lessons.
struct WorldDefinition {
    std::string id;
    std::string title;
    std::vector<std::string> prerequisiteSkills;
    std::vector<std::string> coreLessonIDs;
    std::vector<std::string> requiredCoreOutcomes;

    bool operator==(const WorldDefinition&) const = default;
};

// An optional group of lessons attached to a world.
struct SideQuestDefinition {
    std::string id;
    std::string parentWorldID;
    std::string purpose;
    std::vector<std::string> prerequisiteSkills;
    std::vector<std::string> lessonIDs;
    std::vector<std::string> outcomes;

    bool operator==(const SideQuestDefinition&) const = default;
};

template <> struct JsonCodec<SkillDefinition> {
    static SkillDefinition read(const JsonValue& v);
    static JsonNode write(const SkillDefinition& s);
};
template <> struct JsonCodec<WorldDefinition> {
    static WorldDefinition read(const JsonValue& v);
    static JsonNode write(const WorldDefinition& w);
};
template <> struct JsonCodec<SideQuestDefinition> {
    static SideQuestDefinition read(const JsonValue& v);
    static JsonNode write(const SideQuestDefinition& q);
};

} // namespace tonemoor
