/*
 * Short builders for the evidence records, skills, steps, lessons and packs that the planner tests
 * combine. Records from take() and packs from pack() carry the same pack id and version, which is
 * what makes a plain record count for a plain pack. Builders set few fields and leave optional
 * ones empty, so a test sees the planner's defaults until it assigns a field itself.
 */
#pragma once

#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tonemoor {

// Lets test failures show dates as numbers rather than bytes.
inline void PrintTo(const Instant& instant, std::ostream* out) {
    *out << instant.secondsSinceReference << " s";
}

} // namespace tonemoor

namespace tonemoor::fixture {

inline const std::string packID = "a50.test.progress";
inline const std::string packVersion = "1.2.0";

inline Uuid uuid(std::uint16_t n) {
    Uuid::Bytes bytes{};
    // The number fills the last two bytes, high byte first: 5000 is 0x1388, giving 0x13 and 0x88.
    // Different numbers give different ids, and byte order follows number order, which tests of
    // equal dates rely on.
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n & 0xff);
    return Uuid(bytes);
}

// Midnight UTC of day d after the reference date, plus hours.
inline Instant day(double d, double hours = 0) {
    // For example, day(2, 3) is 172800 + 10800 = 183600 seconds. Fractions of a day work too.
    return Instant{d * 86400.0 + hours * 3600.0};
}

// A passed, unassisted practice-mode live-note take of the whole track: the plainest record that counts.
inline LearningEvidence take(std::uint16_t id, const std::string& skillID, Instant recordedAt) {
    // Kind, source, step, part, section, pass id and completion are not set here; tests rely on a
    // record without a kind counting as a live note.
    LearningEvidence record{};
    record.id = uuid(id);
    record.packID = packID;
    record.packVersion = packVersion;
    record.skillID = skillID;
    record.lessonID = "lesson";
    record.recordedAt = recordedAt;
    record.mode = AssessmentMode::practice;
    record.assisted = false;
    record.passed = true;
    return record;
}

inline LearningEvidence confirmation(std::uint16_t id, const std::string& skillID, Instant recordedAt,
                                     LearningEvidenceKind kind) {
    // Starts from take(), so a confirmation is also passed, unassisted and in practice mode.
    LearningEvidence record = take(id, skillID, recordedAt);
    record.kind = kind;
    record.source = LearningEvidenceSource::manualConfirmation;
    return record;
}

inline SkillDefinition skill(const std::string& id, std::vector<std::string> requirements = {"live-note"},
                             std::vector<std::string> prerequisites = {}) {
    SkillDefinition definition{};
    definition.id = id;
    definition.evidenceRequirements = std::move(requirements);
    definition.prerequisites = std::move(prerequisites);
    return definition;
}

inline StepDefinition step(const std::string& id, StepType type,
                           std::optional<std::vector<std::string>> outcomeSkills = std::nullopt) {
    StepDefinition definition{};
    definition.id = id;
    definition.type = type;
    // Absent and empty differ: without a list the step credits the lesson's single outcome, with
    // an empty list it credits nothing.
    definition.outcomeSkills = std::move(outcomeSkills);
    return definition;
}

inline LessonDefinition lesson(const std::string& id, std::vector<std::string> outcomeSkills,
                               std::vector<StepDefinition> steps = {}, std::int64_t estimatedMinutes = 5,
                               std::vector<std::string> prerequisiteSkills = {}) {
    LessonDefinition definition{};
    definition.id = id;
    definition.estimatedMinutes = estimatedMinutes;
    definition.outcomeSkills = std::move(outcomeSkills);
    definition.steps = std::move(steps);
    definition.prerequisiteSkills = std::move(prerequisiteSkills);
    return definition;
}

inline ContentPack pack(std::vector<SkillDefinition> skills, std::vector<LessonDefinition> lessons = {}) {
    ContentPack content{};
    // Any other id or version here would make the planner ignore records from take().
    content.manifest.id = packID;
    content.manifest.version = packVersion;
    content.skills = std::move(skills);
    content.lessons = std::move(lessons);
    return content;
}

} // namespace tonemoor::fixture
