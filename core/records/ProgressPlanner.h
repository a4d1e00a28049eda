#pragma once

#include "core/base/Instant.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/SkillProgress.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// A skill worth practising now, with the text shown to the learner.
struct PracticeSuggestion {
    std::string skillID;
    std::string reason;
    std::int64_t priority = 0; // lower comes first

    bool operator==(const PracticeSuggestion&) const = default;
};

// A lesson chosen for a short practice plan and the suggestion it serves.
struct PlannedLesson {
    std::string lessonID;
    std::string skillID;
    std::int64_t estimatedMinutes = 0;
    std::string reason;

    bool operator==(const PlannedLesson&) const = default;
};

// Readiness, fluency, unlocks and practice plans, computed from evidence on demand. None of these fails.
namespace ProgressPlanner {

// One entry per skill of the pack, keyed by its id. Only evidence of this pack in one of
// acceptedVersions and recorded no later than asOf counts.
SkillProgressMap progress(const ContentPack& pack, const std::vector<LearningEvidence>& evidence,
                          const std::set<std::string>& acceptedVersions, Instant asOf);

bool isWorldUnlocked(const WorldDefinition& world, const SkillProgressMap& progress);
bool isLessonUnlocked(const LessonDefinition& lesson, const SkillProgressMap& progress);
bool isWorldComplete(const WorldDefinition& world, const SkillProgressMap& progress);

// The first practising step of the lesson that would bring one of wantedSkills nearer to readiness.
std::optional<std::string> nextReadinessStepID(const LessonDefinition& lesson, const ContentPack& pack,
                                               const std::vector<LearningEvidence>& evidence,
                                               const std::set<std::string>& wantedSkills, Instant asOf);

std::vector<PracticeSuggestion> suggestions(const std::vector<SkillDefinition>& skills,
                                            const SkillProgressMap& progress, Instant now);

// At most one lesson per suggestion, in suggestion order, within availableMinutes in total.
std::vector<PlannedLesson> plannedLessons(const std::vector<LessonDefinition>& lessons,
                                          const std::vector<PracticeSuggestion>& suggestions,
                                          const SkillProgressMap& progress, std::int64_t availableMinutes,
                                          const std::set<std::string>& coreLessonIDs);

} // namespace ProgressPlanner

} // namespace tonemoor
