#include "core/records/DashboardActivity.h"

#include "core/model/ContentClassification.h"

namespace tonemoor {
namespace {

constexpr std::int64_t daysPerWeek = 7;

bool isEngineeringPackID(const std::string& id) {
    return ContentClassification::engineeringPackIDs().contains(id);
}

} // namespace

DashboardActivity::LearnerPacks DashboardActivity::learnerPacks(const std::vector<ContentPack>& packs) {
    LearnerPacks result;
    for (const ContentPack& pack : packs) {
        if (!ContentClassification::isLearnerPack(pack.manifest) || result.contains(pack.manifest.id))
            continue;
        LearnerPack& entry = result[pack.manifest.id];
        entry.pack = &pack;
        entry.progressVersions = pack.manifest.progressVersions();
        for (const LessonDefinition& lesson : pack.lessons)
            entry.lessonIDs.insert(lesson.id);
    }
    return result;
}

bool DashboardActivity::isPracticeEvidence(const LearningEvidence& evidence, const LearnerPacks& learnerPacks,
                                           Instant now) {
    if (isEngineeringPackID(evidence.packID) ||
        isEngineeringPackID(evidence.sourcePackID ? *evidence.sourcePackID : evidence.packID))
        return false;
    if (evidence.effectiveKind() != LearningEvidenceKind::liveNote || evidence.completed != true)
        return false;
    if (evidence.source != LearningEvidenceSource::timedPerformance &&
        evidence.source != LearningEvidenceSource::waitCompletion)
        return false;
    if (!evidence.sourcePackID || !evidence.sourcePackVersion)
        return false;
    const auto found = learnerPacks.find(*evidence.sourcePackID);
    if (found == learnerPacks.end())
        return false;
    const LearnerPack& pack = found->second;
    return pack.progressVersions.contains(*evidence.sourcePackVersion) &&
           pack.lessonIDs.contains(evidence.lessonID) && evidence.recordedAt <= now;
}

DashboardActivity DashboardActivity::compute(const std::vector<LearningEvidence>& evidence,
                                             const std::vector<ContentPack>& packs,
                                             const std::vector<ImportedPracticeResult>& importedResults,
                                             Instant now, const Calendar& calendar) {
    DashboardActivity activity;
    const LearnerPacks learner = learnerPacks(packs);
    const auto addDay = [&](Instant date) {
        if (const auto start = calendar.startOfDay(date))
            activity.activeDays.insert(*start);
    };
    for (const LearningEvidence& record : evidence)
        if (isPracticeEvidence(record, learner, now))
            addDay(record.recordedAt);
    for (const ImportedPracticeResult& result : importedResults)
        if (result.recordedAt <= now)
            addDay(result.recordedAt);

    if (const auto today = calendar.startOfDay(now)) {
        std::int64_t offset = activity.activeDays.contains(*today) ? 0 : -1;
        for (auto cursor = calendar.startOfDay(now, offset); cursor && activity.activeDays.contains(*cursor);
             cursor = calendar.startOfDay(now, --offset))
            ++activity.streak;
    }

    if (const auto week = calendar.weekInterval(now))
        for (std::int64_t day = 0; day < daysPerWeek; ++day)
            if (const auto start = calendar.startOfDay(week->start, day)) {
                activity.weekDays.push_back(*start);
                activity.daysThisWeek += activity.activeDays.contains(*start) ? 1 : 0;
            }
    return activity;
}

std::optional<DashboardLessonCandidate>
DashboardLessonCandidate::pickNext(const std::vector<DashboardLessonCandidate>& candidates) {
    const DashboardLessonCandidate* resumable = nullptr;
    const DashboardLessonCandidate* uncleared = nullptr;
    for (const DashboardLessonCandidate& candidate : candidates) {
        if (!candidate.available || candidate.completedRun)
            continue;
        // An absent date orders before every date; of equal dates the first stays.
        if (candidate.resumable && (!resumable || candidate.updatedAt > resumable->updatedAt))
            resumable = &candidate;
        if (!candidate.cleared && !uncleared)
            uncleared = &candidate;
    }
    if (const DashboardLessonCandidate* chosen = resumable ? resumable : uncleared)
        return *chosen;
    return std::nullopt;
}

} // namespace tonemoor
