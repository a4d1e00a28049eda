#pragma once

// The proportions of a large content pack, shared by the benchmarks that build one.

#include "core/model/SkillDefinition.h"

#include <string>
#include <vector>

namespace tonemoor::bench {

constexpr int lessonCount = 60;
constexpr int stepsPerLesson = 20;
constexpr int trackCount = 400;
constexpr int notesPerTrack = 150;
constexpr int skillCount = 300;

inline std::string numbered(const char* prefix, int i) {
    return prefix + std::to_string(i);
}

// Skills that each require their predecessor, so that the chain is as deep as it is long.
inline std::vector<SkillDefinition> chainedSkills() {
    std::vector<SkillDefinition> skills;
    for (int i = 0; i < skillCount; ++i) {
        SkillDefinition skill;
        skill.id = numbered("skill-", i);
        if (i > 0)
            skill.prerequisites = {numbered("skill-", i - 1)};
        skill.evidenceRequirements = {"live-note"};
        skill.practiceTags = {"pulse", "reading"};
        skill.minimumIndependentPasses = 2;
        skills.push_back(std::move(skill));
    }
    return skills;
}

} // namespace tonemoor::bench
