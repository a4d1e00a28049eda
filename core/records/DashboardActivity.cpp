/*
 * Turns practice records into the dashboard's streak and week figures, and picks the lesson to
 * continue. Packs are first reduced to a lookup table by ID, against which each evidence record is
 * tested. The times that pass, together with the imported results' times, go through a collector
 * that reduces them to a set of local day starts. Streak and week are then both read from that set
 * by asking the same calendar for day starts, so the values compare exactly. The lesson choice is
 * independent of all this and works on its candidate list alone.
 */
#include "core/records/DashboardActivity.h"

#include "core/model/ContentClassification.h"

#include <algorithm>
#include <iterator>

namespace tonemoor {
namespace {

constexpr std::int64_t daysPerWeek = 7;

bool isEngineeringPackID(const std::string& id) {
    return ContentClassification::engineeringPackIDs().contains(id);
}

// Collects the start of the local day of many instants. Asking the time-zone database for
// each of a long history dominates the dashboard's rebuild, so days of exactly 24 hours are
// kept, sorted, and instants inside one are answered from them. Days of any other length
// hold a clock change, where an instant after the start of a day may still lie on the day
// before; they are always asked anew.
class ActiveDays {
public:
    explicit ActiveDays(const Calendar& calendar) : calendar_(calendar) {}

    // Tries the cheapest answer first: the day of the previous hit, then a binary search of the
    // kept days, and only then the calendar. Records in time order mostly end at the first test.
    void add(Instant instant) {
        // The bound check covers the start, when no day is kept yet and the index 0 points at
        // nothing.
        if (last_ < days_.size() && days_[last_].contains(instant))
            return;
        // Finds the first kept day that starts after the instant. Kept days are sorted and do not
        // overlap, so only the one just before it can hold the instant.
        const auto after = std::upper_bound(days_.begin(), days_.end(), instant,
                                            [](Instant value, const Day& day) { return value < day.start; });
        if (after != days_.begin() && std::prev(after)->contains(instant)) {
            last_ = static_cast<std::size_t>(std::prev(after) - days_.begin());
            return;
        }
        // When the calendar gives no start for the instant, it is left out of the active days.
        const auto start = calendar_.startOfDay(instant);
        if (!start)
            return;
        // Done before the length test, so a day that is not kept still counts; the set absorbs the
        // repeats when later instants of that day come through here again.
        starts_.insert(*start);
        const auto next = calendar_.startOfDay(instant, 1);
        // A 23-hour day measures 82800 seconds and is not kept. Inserting at the position found
        // above keeps the list sorted, and that position is still valid because the list has not
        // changed since the search.
        if (next && next->secondsSince(*start) == secondsPerDay && *start <= instant && instant < *next)
            last_ = static_cast<std::size_t>(days_.insert(after, Day{*start, *next}) - days_.begin());
    }

    // Callable only on an expiring collector, because it moves the set out; everything must have
    // been added before.
    std::set<Instant> take() && { return std::move(starts_); }

private:
    static constexpr double secondsPerDay = 86400;

    struct Day {
        // The start belongs to the day and the end to the next one, so an instant at midnight
        // matches one day only.
        Instant start;
        Instant end;
        bool contains(Instant instant) const { return start <= instant && instant < end; }
    };

    // Held by reference, so the calendar must outlive the collector.
    const Calendar& calendar_;
    std::set<Instant> starts_;
    std::vector<Day> days_; // whole 24-hour days already counted, by start
    // An index rather than an iterator, because inserting into the vector may move its storage.
    std::size_t last_ = 0;  // the day the previous instant fell on, when it is one of them
};

} // namespace

// Copies only pointers, so the entries of the result point into the given vector, which must stay
// alive and unchanged while they are used.
DashboardActivity::LearnerPacks DashboardActivity::learnerPacks(const std::vector<ContentPack>& packs) {
    std::vector<const ContentPack*> pointers;
    pointers.reserve(packs.size());
    for (const ContentPack& pack : packs)
        pointers.push_back(&pack);
    return learnerPacks(pointers);
}

DashboardActivity::LearnerPacks
DashboardActivity::learnerPacks(const std::vector<const ContentPack*>& packs) {
    LearnerPacks result;
    for (const ContentPack* pointer : packs) {
        // Pointers must not be null, as they are followed without a check.
        const ContentPack& pack = *pointer;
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
    // Both the pack the record is filed under and the pack it came from are tested; without a
    // source the second test merely repeats the first.
    if (isEngineeringPackID(evidence.packID) ||
        isEngineeringPackID(evidence.sourcePackID ? *evidence.sourcePackID : evidence.packID))
        return false;
    if (evidence.effectiveKind() != LearningEvidenceKind::liveNote || evidence.completed != true)
        return false;
    if (evidence.source != LearningEvidenceSource::timedPerformance &&
        evidence.source != LearningEvidenceSource::waitCompletion)
        return false;
    // Must come before the lookup, which dereferences both values.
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
    std::vector<Instant> times;
    times.reserve(importedResults.size());
    for (const ImportedPracticeResult& result : importedResults)
        times.push_back(result.recordedAt);
    return compute(evidence, learnerPacks(packs), times, now, calendar);
}

DashboardActivity DashboardActivity::compute(const std::vector<LearningEvidence>& evidence,
                                             const LearnerPacks& learner,
                                             const std::vector<Instant>& importedResultTimes, Instant now,
                                             const Calendar& calendar) {
    DashboardActivity activity;
    ActiveDays days(calendar);
    for (const LearningEvidence& record : evidence)
        if (isPracticeEvidence(record, learner, now))
            days.add(record.recordedAt);
    for (const Instant recordedAt : importedResultTimes)
        if (recordedAt <= now)
            days.add(recordedAt);
    activity.activeDays = std::move(days).take();

    if (const auto today = calendar.startOfDay(now)) {
        // An inactive today does not break the streak; counting then begins at yesterday.
        std::int64_t offset = activity.activeDays.contains(*today) ? 0 : -1;
        // Each day is derived from now by a whole-day offset, not by taking 24 hours off the
        // cursor, so it matches the set across clock changes. With today and yesterday active but
        // not the day before, offsets 0 and -1 count, -2 ends the loop and the streak is 2.
        for (auto cursor = calendar.startOfDay(now, offset); cursor && activity.activeDays.contains(*cursor);
             cursor = calendar.startOfDay(now, --offset))
            ++activity.streak;
    }

    if (const auto week = calendar.weekInterval(now))
        for (std::int64_t day = 0; day < daysPerWeek; ++day)
            if (const auto start = calendar.startOfDay(week->start, day)) {
                // A day for which the calendar gives no start is skipped, so the list can be
                // shorter than seven. Days after today add nothing to the count, as the set holds
                // no later times.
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
        // A completed run rules a lesson out even if it is also marked resumable.
        if (!candidate.available || candidate.completedRun)
            continue;
        // An absent date orders before every date; of equal dates the first stays.
        if (candidate.resumable && (!resumable || candidate.updatedAt > resumable->updatedAt))
            resumable = &candidate;
        // List order decides here, since dates matter only among resumable lessons.
        if (!candidate.cleared && !uncleared)
            uncleared = &candidate;
    }
    // A resumable lesson wins even when an uncleared one stands earlier in the list.
    if (const DashboardLessonCandidate* chosen = resumable ? resumable : uncleared)
        return *chosen;
    return std::nullopt;
}

} // namespace tonemoor
