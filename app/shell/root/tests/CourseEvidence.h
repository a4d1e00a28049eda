#pragma once

// Learning evidence over the shipped course, as a learner who has taken its lessons has it.

#include "core/base/EnumTable.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonemoor::testing {

// A passed take of every skill each step of the lesson credits, of the kind the skill asks for,
// as a complete, unaided perform take would record it.
inline void takeLesson(std::vector<LearningEvidence>& evidence, const ContentPack& pack,
                       const LessonDefinition& lesson, Instant at) {
    for (const auto& step : lesson.steps)
        for (const auto& skillID : step.creditedSkillIDs(lesson)) {
            const auto skill = std::ranges::find(pack.skills, skillID, &SkillDefinition::id);
            LearningEvidence record{};
            record.id = Uuid::generate();
            record.packID = pack.manifest.id;
            record.packVersion = pack.manifest.version;
            record.skillID = skillID;
            record.lessonID = lesson.id;
            record.stepID = step.id;
            record.recordedAt = at;
            record.mode = AssessmentMode::perform;
            record.passed = true;
            record.completed = true;
            record.passID = Uuid::generate();
            record.practiceSelectionUsed = true;
            const std::string kind = skill != pack.skills.end() && !skill->evidenceRequirements.empty()
                                         ? skill->evidenceRequirements.front()
                                         : "live-note";
            record.kind = fromRaw<LearningEvidenceKind>(kind).value_or(LearningEvidenceKind::liveNote);
            record.source = record.kind == LearningEvidenceKind::liveNote
                                ? LearningEvidenceSource::timedPerformance
                                : LearningEvidenceSource::manualConfirmation;
            evidence.push_back(std::move(record));
        }
}

// The evidence of taking the lesson `lessonID` of pack `packID` among `packs`.
inline std::vector<LearningEvidence> lessonTaken(const std::vector<ContentPack>& packs,
                                                 const std::string& packID, const std::string& lessonID,
                                                 Instant at) {
    for (const auto& pack : packs)
        if (pack.manifest.id == packID)
            for (const auto& lesson : pack.lessons)
                if (lesson.id == lessonID) {
                    std::vector<LearningEvidence> evidence;
                    takeLesson(evidence, pack, lesson, at);
                    return evidence;
                }
    throw std::runtime_error("no lesson " + packID + ":" + lessonID);
}

} // namespace tonemoor::testing
