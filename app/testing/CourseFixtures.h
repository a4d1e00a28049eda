#pragma once

// Pieces of a course built in code for the screens' tests: numbered identifiers, days, worlds,
// installed packs and passed takes. Header-only, for test programs.

#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/content/ContentPackLibrary.h"
#include "core/model/LearningEvidence.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonemoor::course_fixture {

// Midnight UTC of day d after the reference date, plus hours. Day 0 was a Monday.
inline Instant day(double d, double hours = 0) {
    return Instant{d * 86400.0 + hours * 3600.0};
}

// An identifier whose last four bytes are n, so tests can read it back.
inline Uuid uuid(std::uint32_t n) {
    Uuid::Bytes bytes{};
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(15 - i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return Uuid(bytes);
}

inline WorldDefinition world(const std::string& id, const std::string& title,
                             std::vector<std::string> lessons, std::vector<std::string> required = {},
                             std::vector<std::string> prerequisites = {}) {
    return WorldDefinition{id, title, std::move(prerequisites), std::move(lessons), std::move(required)};
}

inline InstalledContentPack pack(const std::string& id, std::vector<SkillDefinition> skills,
                                 std::vector<WorldDefinition> worlds, std::vector<LessonDefinition> lessons,
                                 const std::string& version = "1.0.0") {
    InstalledContentPack installed;
    installed.pack.manifest.id = id;
    installed.pack.manifest.version = version;
    installed.pack.manifest.schemaVersion = 1;
    installed.pack.skills = std::move(skills);
    installed.pack.worlds = std::move(worlds);
    installed.pack.lessons = std::move(lessons);
    installed.directory = "/packs/" + id + "/" + version;
    return installed;
}

// A passed, unassisted live-note take that makes the skill ready at `recordedAt`.
inline LearningEvidence take(std::uint32_t id, const std::string& packID, const std::string& skillID,
                             const std::string& lessonID, Instant recordedAt,
                             const std::string& version = "1.0.0") {
    LearningEvidence record{};
    record.id = uuid(id);
    record.packID = packID;
    record.packVersion = version;
    record.skillID = skillID;
    record.lessonID = lessonID;
    record.recordedAt = recordedAt;
    record.mode = AssessmentMode::practice;
    record.assisted = false;
    record.passed = true;
    record.kind = LearningEvidenceKind::liveNote;
    record.completed = true;
    record.source = LearningEvidenceSource::timedPerformance;
    record.sourcePackID = packID;
    record.sourcePackVersion = version;
    return record;
}

} // namespace tonemoor::course_fixture
