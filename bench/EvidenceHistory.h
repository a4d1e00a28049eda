/*
 * Builds an in-memory learning history by walking a flat list of lessons with one running index.
 * That index also picks the skill, the time, the mode and the result, so the same packs, time and
 * count give the same records apart from their generated ids.
 */
#pragma once

#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/content/ContentPackLibrary.h"
#include "core/model/LearningEvidence.h"

#include <utility>
#include <vector>

namespace tonemoor::bench {

// `count` passed and failed takes spread over the last 200 days, lesson by lesson through the
// installed packs, so most skills have evidence.
inline std::vector<LearningEvidence> evidenceHistory(const std::vector<InstalledContentPack>& packs,
                                                     Instant now, int count) {
    constexpr double day = 86400;
    // The pointers lead into the caller's packs, which must stay unchanged while the records are
    // built. Lessons without outcome skills are left out because the skill is picked modulo their
    // number; a positive count needs at least one lesson left.
    std::vector<std::pair<const ContentPack*, const LessonDefinition*>> lessons;
    for (const auto& installed : packs)
        for (const auto& lesson : installed.pack.lessons)
            if (!lesson.outcomeSkills.empty())
                lessons.emplace_back(&installed.pack, &lesson);
    std::vector<LearningEvidence> evidence;
    for (int i = 0; i < count; ++i) {
        const auto& [pack, lesson] = lessons[static_cast<std::size_t>(i) % lessons.size()];
        LearningEvidence record{};
        record.id = Uuid::generate();
        record.packID = pack->manifest.id;
        record.packVersion = pack->manifest.version;
        record.skillID = lesson->outcomeSkills[static_cast<std::size_t>(i) % lesson->outcomeSkills.size()];
        record.lessonID = lesson->id;
        // Oldest first: with a count of 200, record 0 lies 200 days back and record 199 one day
        // back, so none falls on the present moment. The day length is a double, which keeps
        // fractions of a day for larger counts.
        record.recordedAt = now.advanced(-day * 200 * (count - i) / count);
        record.mode = i % 4 == 0 ? AssessmentMode::perform : AssessmentMode::practice;
        record.assisted = false;
        // One take in five fails and one in four is a performance; the two meet at every twentieth
        // record, so failed performances occur too.
        record.passed = i % 5 != 0;
        record.kind = LearningEvidenceKind::liveNote;
        record.completed = true;
        record.source = LearningEvidenceSource::timedPerformance;
        // Copied from the fields set above, so these lines must stay below them.
        record.sourcePackID = record.packID;
        record.sourcePackVersion = record.packVersion;
        evidence.push_back(std::move(record));
    }
    return evidence;
}

} // namespace tonemoor::bench
