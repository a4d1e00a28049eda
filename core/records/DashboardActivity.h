#pragma once

// The home dashboard's figures: how regularly the learner practises, and which lesson to
// continue. Pure functions of their arguments; they read nothing and never fail.

#include "core/base/Calendar.h"
#include "core/base/Instant.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"
#include "core/model/StoredMIDIFile.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tonemoor {

struct DashboardActivity {
    // A learner pack as the practice test looks it up: the versions whose evidence counts
    // for it and the lessons it holds.
    struct LearnerPack {
        const ContentPack* pack = nullptr;
        std::set<std::string> progressVersions;
        std::unordered_set<std::string> lessonIDs;
    };
    using LearnerPacks = std::unordered_map<std::string, LearnerPack>;

    // Consecutive active days ending today, or yesterday while today is not yet active.
    std::int64_t streak = 0;
    std::int64_t daysThisWeek = 0;
    // The start of each day of the week holding now, first day first.
    std::vector<Instant> weekDays;
    // The start of each local day with practice at or before now.
    std::set<Instant> activeDays;

    bool operator==(const DashboardActivity&) const = default;

    // All day arithmetic is on the calendar's local days, in its zone, with its first weekday.
    static DashboardActivity compute(const std::vector<LearningEvidence>& evidence,
                                     const std::vector<ContentPack>& packs,
                                     const std::vector<ImportedPracticeResult>& importedResults, Instant now,
                                     const Calendar& calendar);
    // The same, given the learner packs and only the times the imported results were recorded:
    // a full imported library holds tens of thousands of results, too many to copy on each
    // refresh of the page.
    static DashboardActivity compute(const std::vector<LearningEvidence>& evidence,
                                     const LearnerPacks& learner,
                                     const std::vector<Instant>& importedResultTimes, Instant now,
                                     const Calendar& calendar);

    // The learner packs among the packs, by manifest ID; engineering packs are left out, and
    // of two packs with one ID the first is kept.
    static LearnerPacks learnerPacks(const std::vector<ContentPack>& packs);
    static LearnerPacks learnerPacks(const std::vector<const ContentPack*>& packs);

    // Whether one record counts as a day's practice: a completed, timed or waited-for
    // live-note take of a lesson that an installed learner pack still holds, at or before now.
    static bool isPracticeEvidence(const LearningEvidence& evidence, const LearnerPacks& learnerPacks,
                                   Instant now);
};

// A lesson the dashboard could offer to continue.
struct DashboardLessonCandidate {
    std::string key; // "packID:lessonID@packVersion"
    bool available = false;
    bool cleared = false;
    bool completedRun = false;
    bool resumable = false;
    std::optional<Instant> updatedAt;

    bool operator==(const DashboardLessonCandidate&) const = default;

    // The most recently saved resumable lesson, else the first one not yet cleared; only
    // available lessons whose run is not complete are offered.
    static std::optional<DashboardLessonCandidate>
    pickNext(const std::vector<DashboardLessonCandidate>& candidates);
};

} // namespace tonemoor
