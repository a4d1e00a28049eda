#pragma once

// Lesson step outcomes turned into learning evidence for the skills they credit.

#include "core/base/Uuid.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/records/StepOutcome.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor::LessonEvidence {

inline constexpr const char* defaultEvaluatorVersion = "performance-v2";

// Names one outcome's evidence for one skill, so that a retry can never store it twice.
std::string idempotencyKey(const Uuid& runID, std::string_view stepID, const Uuid& passID,
                           std::string_view skillReference);

// A skill takes evidence of the kinds it requires; a confirmed hardware action also counts
// where a self-confirmation is asked for.
bool accepts(const SkillDefinition& skill, LearningEvidenceKind kind);

// The evidence of outcomes[first...], in outcome order. An outcome whose step the lesson
// lacks, or whose skills do not resolve or accept it, yields nothing; so does every outcome
// without a registry.
std::vector<LearningEvidence> materialise(const std::vector<StepOutcome>& outcomes, std::size_t first,
                                          const LessonDefinition& lesson, const ContentPack& pack,
                                          const CurriculumRegistry* registry, const Uuid& runID);

} // namespace tonemoor::LessonEvidence
