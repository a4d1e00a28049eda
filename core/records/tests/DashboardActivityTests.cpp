/*
 * Checks which practice records count towards a learner's activity, how they fall on local days,
 * and which lesson is offered next. Helpers build a small set of packs and plain records; a test
 * alters what it is about, passes in its own now and calendar, and compares the result with
 * instants worked out by hand. A local day is identified by the instant at which it starts, so an
 * expected London day reads as 23:00 UTC of the date before in summer time and as 00:00 UTC in
 * winter.
 */
#include "core/records/DashboardActivity.h"

#include "core/records/tests/ProgressFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

const std::string learnerPackID = "a50.curriculum.beginning";

// The instant of a UTC wall time.
Instant utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int y = year - (month <= 2 ? 1 : 0);
    // Eras are blocks of 400 years, after which the Gregorian calendar repeats. Subtracting 399
    // from a negative year makes the division round down instead of towards zero.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(y - era * 400);
    // Counting the year from March puts the leap day last, so month lengths follow one formula.
    // The -3 becomes unsigned and wraps, which still gives 0 for March; January and February
    // become 10 and 11 of the year before.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
    // For 29 March 2026 the era is 5 and the day of the era 9524, so the result is 730485 + 9524 -
    // 719468 = 20541.
    const long long days = static_cast<long long>(era) * 146097 + dayOfEra - 719468;
    return Instant::fromUnix(static_cast<double>(days * 86400 + hour * 3600 + minute * 60));
}

Calendar calendar(const char* zone, Weekday first = Weekday::monday) {
    return Calendar::named(zone, first).value();
}

// Fills just the id, the versions and the lesson ids. The manifest's kind keeps its default unless
// the caller sets it.
ContentPack pack(const std::string& id, const std::string& version, std::vector<std::string> lessons,
                 std::optional<std::vector<std::string>> compatible = std::nullopt) {
    ContentPack result;
    result.manifest.id = id;
    result.manifest.version = version;
    result.manifest.compatibleProgressVersions = std::move(compatible);
    for (const std::string& lesson : lessons) {
        result.lessons.emplace_back();
        result.lessons.back().id = lesson;
    }
    return result;
}

// The learner pack comes first, and accepts records of 1.1.0 beside its own 1.2.0. The other two
// must not count: one is left with the default kind and is known by its id, the other is marked by
// its kind. The acceptance pack also has a lesson called first-notes, so a lesson id alone does
// not tell the packs apart.
std::vector<ContentPack> installedPacks() {
    ContentPack engineering = pack("a50.acceptance", "1.0.0", {"first-notes"});
    ContentPack flagged = pack("a50.quest.lab", "1.0.0", {"lab"});
    flagged.manifest.kind = ContentPackKind::engineering;
    return {pack(learnerPackID, "1.2.0", {"first-notes", "both-hands"}, std::vector<std::string>{"1.1.0"}),
            engineering, flagged};
}

// A completed timed take of a lesson of the learner pack: the plainest record that counts.
LearningEvidence practice(Instant at) {
    // The pack and the source pack are both set to the learner pack, because the table of cases
    // spoils each of them separately.
    LearningEvidence record = fixture::take(1, "pulse", at);
    record.packID = learnerPackID;
    record.packVersion = "1.2.0";
    record.lessonID = "first-notes";
    record.completed = true;
    record.source = LearningEvidenceSource::timedPerformance;
    record.sourcePackID = learnerPackID;
    record.sourcePackVersion = "1.2.0";
    return record;
}

// Takes share one id, so tests with several of them also show that days are counted by time and
// not by id.
ImportedPracticeResult importedTake(Instant at, bool passed = false) {
    ImportedPracticeResult result;
    result.id = "take";
    result.recordedAt = at;
    result.passed = passed;
    return result;
}

TEST(DashboardPracticeEvidence, CountsOnlyCompletedTakesOfInstalledLearnerLessons) {
    const Instant now = utc(2026, 5, 6, 12);
    struct Case {
        const char* name;
        std::function<void(LearningEvidence&)> change;
        bool counts;
    };
    // Each row changes one field of a record that counts, so a false row shows that this field
    // alone is enough to exclude it. The time limit is inclusive: a record at now counts and one a
    // second later does not.
    const std::vector<Case> cases{
        {"asRecorded", [](auto&) {}, true},
        {"waitCompletion", [](auto& e) { e.source = LearningEvidenceSource::waitCompletion; }, true},
        {"liveNoteKind", [](auto& e) { e.kind = LearningEvidenceKind::liveNote; }, true},
        {"compatibleOlderVersion", [](auto& e) { e.sourcePackVersion = "1.1.0"; }, true},
        {"recordedNow", [&](auto& e) { e.recordedAt = now; }, true},
        {"engineeringPack", [](auto& e) { e.packID = "a50.acceptance"; }, false},
        {"engineeringSourcePack", [](auto& e) { e.sourcePackID = "a50.acceptance"; }, false},
        {"packOfEngineeringKind", [](auto& e) { e.sourcePackID = "a50.quest.lab"; }, false},
        {"hardwareConfirmed", [](auto& e) { e.kind = LearningEvidenceKind::hardwareConfirmed; }, false},
        {"selfConfirmed", [](auto& e) { e.kind = LearningEvidenceKind::selfConfirmed; }, false},
        {"completionUnknown", [](auto& e) { e.completed.reset(); }, false},
        {"notCompleted", [](auto& e) { e.completed = false; }, false},
        {"noSource", [](auto& e) { e.source.reset(); }, false},
        {"manualConfirmation", [](auto& e) { e.source = LearningEvidenceSource::manualConfirmation; }, false},
        {"programmeOperation", [](auto& e) { e.source = LearningEvidenceSource::programmeOperation; }, false},
        {"importWorkflow", [](auto& e) { e.source = LearningEvidenceSource::importWorkflow; }, false},
        {"importedPractice", [](auto& e) { e.source = LearningEvidenceSource::importedPractice; }, false},
        {"noSourcePack", [](auto& e) { e.sourcePackID.reset(); }, false},
        {"noSourceVersion", [](auto& e) { e.sourcePackVersion.reset(); }, false},
        {"packNotInstalled", [](auto& e) { e.sourcePackID = "a50.curriculum.other"; }, false},
        {"unlistedVersion", [](auto& e) { e.sourcePackVersion = "1.0.0"; }, false},
        {"lessonRemoved", [](auto& e) { e.lessonID = "old-lesson"; }, false},
        {"afterNow", [&](auto& e) { e.recordedAt = now.advanced(1); }, false},
    };
    // The list is held in a variable because the entries of learner point to packs inside it; a
    // temporary would leave them dangling.
    const std::vector<ContentPack> packs = installedPacks();
    const auto learner = DashboardActivity::learnerPacks(packs);
    for (const Case& c : cases) {
        LearningEvidence record = practice(utc(2026, 5, 6, 9));
        c.change(record);
        EXPECT_EQ(DashboardActivity::isPracticeEvidence(record, learner, now), c.counts) << c.name;
    }
}

TEST(DashboardPracticeEvidence, KeepsTheFirstOfTwoPacksWithOneID) {
    std::vector<ContentPack> packs = installedPacks();
    // The duplicate has another version and another lesson. If it replaced the first pack, the
    // 1.2.0 record of first-notes below would stop counting.
    packs.push_back(pack(learnerPackID, "9.0.0", {"other-lesson"}));
    const auto learner = DashboardActivity::learnerPacks(packs);
    EXPECT_EQ(learner.size(), 1u);
    // The pointer is compared with the list as it stands after push_back, which may have moved the
    // packs. Calling learnerPacks before the insertion could leave it with stale pointers.
    EXPECT_EQ(learner.at(learnerPackID).pack, &packs[0]);
    EXPECT_TRUE(
        DashboardActivity::isPracticeEvidence(practice(utc(2026, 5, 6, 9)), learner, utc(2026, 5, 6, 12)));
}

// A day's practice in London as a learner sees it: local wall times.
class DashboardLondonTest : public ::testing::Test {
protected:
    DashboardActivity activity(Instant now, Weekday first = Weekday::monday) const {
        return DashboardActivity::compute(evidence, installedPacks(), imported, now,
                                          calendar("Europe/London", first));
    }

    // Both lists are read at each call of activity, so a test fills them first and may refill them
    // between calls. GoogleTest makes a new fixture object for each test, so they start empty.
    std::vector<LearningEvidence> evidence;
    std::vector<ImportedPracticeResult> imported;
};

TEST_F(DashboardLondonTest, AnEmptyHistoryHasTheWeekAndNothingElse) {
    // Wednesday 1 April 2026; the clocks went forward on Sunday 29 March.
    const Instant now = utc(2026, 4, 1, 10);
    const DashboardActivity monday = activity(now);
    EXPECT_EQ(monday.streak, 0);
    EXPECT_EQ(monday.daysThisWeek, 0);
    EXPECT_TRUE(monday.activeDays.empty());
    // London is an hour ahead of UTC from 29 March on, so Monday 30 March starts at 23:00 UTC on
    // the 29th.
    const std::vector<Instant> mondayWeek{utc(2026, 3, 29, 23), utc(2026, 3, 30, 23), utc(2026, 3, 31, 23),
                                          utc(2026, 4, 1, 23),  utc(2026, 4, 2, 23),  utc(2026, 4, 3, 23),
                                          utc(2026, 4, 4, 23)};
    EXPECT_EQ(monday.weekDays, mondayWeek);

    // A Sunday-first week holds the 23-hour day of the change.
    const std::vector<Instant> sundayWeek{utc(2026, 3, 29),     utc(2026, 3, 29, 23), utc(2026, 3, 30, 23),
                                          utc(2026, 3, 31, 23), utc(2026, 4, 1, 23),  utc(2026, 4, 2, 23),
                                          utc(2026, 4, 3, 23)};
    // Sunday starts at 00:00 UTC, before the change at 01:00, and Monday starts at 23:00 UTC the
    // same date. Adding 24 hours for each day would put the remaining starts an hour late.
    EXPECT_EQ(activity(now, Weekday::sunday).weekDays, sundayWeek);
    const std::vector<Instant> saturdayWeek{utc(2026, 3, 28),     utc(2026, 3, 29),     utc(2026, 3, 29, 23),
                                            utc(2026, 3, 30, 23), utc(2026, 3, 31, 23), utc(2026, 4, 1, 23),
                                            utc(2026, 4, 2, 23)};
    EXPECT_EQ(activity(now, Weekday::saturday).weekDays, saturdayWeek);
}

TEST_F(DashboardLondonTest, CountsTheStreakBackFromTodayOrYesterday) {
    struct Case {
        const char* name;
        std::vector<int> daysAgo;
        std::int64_t streak;
    };
    // A streak survives a day on which nothing has been played yet: practice 1, 2 and 3 days ago
    // still gives 3. Once yesterday is missed as well it is 0, and two takes on one day count
    // once.
    const std::vector<Case> cases{
        {"lastThreeDays", {0, 1, 2}, 3}, {"notYetToday", {1, 2, 3}, 3},
        {"gapYesterday", {0, 2, 3}, 1},  {"neitherTodayNorYesterday", {2, 3, 4}, 0},
        {"twiceToday", {0, 0}, 1},       {"nothing", {}, 0},
    };
    const Instant now = utc(2026, 6, 10, 15);
    for (const Case& c : cases) {
        evidence.clear();
        // Steps of 86400 seconds stay at the same local time here, since London has no clock
        // change in the days before 10 June.
        for (int ago : c.daysAgo)
            evidence.push_back(practice(now.advanced(-86400.0 * ago)));
        const DashboardActivity result = activity(now);
        EXPECT_EQ(result.streak, c.streak) << c.name;
        EXPECT_EQ(result.activeDays.size(), std::set<int>(c.daysAgo.begin(), c.daysAgo.end()).size())
            << c.name;
    }
}

TEST_F(DashboardLondonTest, CountsLocalDaysAcrossBothClockChanges) {
    // Spring: 00:30 and 23:30 on Sunday 29 March are one local day; 00:30 on Monday is the next,
    // though it falls on the same UTC day.
    evidence = {practice(utc(2026, 3, 28, 12)), practice(utc(2026, 3, 29, 0, 30)),
                practice(utc(2026, 3, 29, 22, 30)), practice(utc(2026, 3, 29, 23, 30))};
    DashboardActivity spring = activity(utc(2026, 3, 30, 12));
    EXPECT_EQ(spring.activeDays,
              (std::set<Instant>{utc(2026, 3, 28), utc(2026, 3, 29), utc(2026, 3, 29, 23)}));
    // Monday starts at 23:00 UTC on the 29th. Going back 24 hours from there gives 23:00 on
    // Saturday and misses Sunday's start at 00:00, so the streak has to step by calendar days.
    EXPECT_EQ(spring.streak, 3);

    // Autumn: Sunday 25 October lasts 25 hours, so Monday's start is 25 hours after Sunday's;
    // a minute before and after local midnight are two days.
    evidence = {practice(utc(2026, 10, 23, 22, 59)), practice(utc(2026, 10, 23, 23, 1)),
                practice(utc(2026, 10, 25, 12)), practice(utc(2026, 10, 26, 0, 30))};
    // The clocks go back at 01:00 UTC on the 25th. The first two takes, at 22:59 and 23:01 UTC on
    // the 23rd, are therefore at 23:59 on Friday and 00:01 on Saturday in local time.
    DashboardActivity autumn = activity(utc(2026, 10, 26, 12));
    EXPECT_EQ(autumn.activeDays, (std::set<Instant>{utc(2026, 10, 22, 23), utc(2026, 10, 23, 23),
                                                    utc(2026, 10, 24, 23), utc(2026, 10, 26)}));
    EXPECT_EQ(autumn.streak, 4);
}

TEST_F(DashboardLondonTest, CountsThisWeekByTheCalendarsFirstWeekday) {
    // Monday 6 July 2026; practice on Saturday, Sunday and Monday.
    const Instant now = utc(2026, 7, 6, 18);
    evidence = {practice(utc(2026, 7, 4, 9)), practice(utc(2026, 7, 5, 9))};
    imported = {importedTake(utc(2026, 7, 6, 8))};
    struct Case {
        Weekday first;
        std::int64_t daysThisWeek;
    };
    // The first weekday moves the start of the week and nothing else: a week from Monday holds one
    // of the three days, from Sunday two and from Saturday three. The streak crosses the week's
    // edge and stays 3, with Monday supplied by an imported take.
    for (const Case c : {Case{Weekday::monday, 1}, Case{Weekday::sunday, 2}, Case{Weekday::saturday, 3}}) {
        const DashboardActivity result = activity(now, c.first);
        EXPECT_EQ(result.daysThisWeek, c.daysThisWeek) << toRaw(c.first);
        EXPECT_EQ(result.streak, 3) << toRaw(c.first);
    }
}

TEST_F(DashboardLondonTest, CountsImportedTakesPassedOrNotButNothingAfterNow) {
    const Instant now = utc(2026, 7, 8, 12);
    imported = {importedTake(utc(2026, 7, 7, 9), false), importedTake(utc(2026, 7, 8, 9), true),
                importedTake(utc(2026, 7, 9, 9), true)};
    // This record and the imported take of 9 July fall in the same Monday-first week as now. If
    // later records were let in, daysThisWeek would be 4 instead of 2.
    evidence = {practice(utc(2026, 7, 10, 9))};
    const DashboardActivity result = activity(now);
    EXPECT_EQ(result.activeDays, (std::set<Instant>{utc(2026, 7, 6, 23), utc(2026, 7, 7, 23)}));
    EXPECT_EQ(result.streak, 2);
    EXPECT_EQ(result.daysThisWeek, 2);
}

TEST(DashboardActivity, StartsADayWithoutAMidnightWhenTheClocksJump) {
    // In São Paulo the clocks went from 00:00 to 01:00 on Sunday 4 November 2018.
    const Calendar saoPaulo = calendar("America/Sao_Paulo", Weekday::sunday);
    const Instant now = utc(2018, 11, 4, 15);
    const DashboardActivity result =
        DashboardActivity::compute({practice(utc(2018, 11, 4, 12))}, installedPacks(), {}, now, saoPaulo);
    // With midnight skipped, the day starts at 01:00 local time, two hours behind UTC, which is
    // 03:00 UTC. The next day starts at an ordinary midnight, 02:00 UTC, only 23 hours later.
    EXPECT_EQ(result.activeDays, std::set<Instant>{utc(2018, 11, 4, 3)});
    EXPECT_EQ(result.weekDays.front(), utc(2018, 11, 4, 3));
    EXPECT_EQ(result.weekDays[1], utc(2018, 11, 5, 2));
    EXPECT_EQ(result.streak, 1);
    EXPECT_EQ(result.daysThisWeek, 1);
}

TEST(DashboardActivity, SummarisesAHundredThousandRecords) {
    // 400 consecutive days up to today, 250 records a day, half of them imported takes; one
    // record in ten does not count.
    const Calendar london = calendar("Europe/London");
    const Instant now = utc(2026, 7, 8, 20); // a Wednesday
    std::vector<LearningEvidence> evidence;
    std::vector<ImportedPracticeResult> imported;
    for (int day = 0; day < 400; ++day)
        for (int i = 0; i < 125; ++i) {
            // The takes of a day run from 12:00 UTC to 13:02, 30 seconds apart. That is far from
            // midnight in London in winter and summer, so 400 steps back give 400 different local
            // days.
            const Instant at = utc(2026, 7, 8, 12).advanced(-86400.0 * day + i * 30);
            evidence.push_back(practice(at));
            if (i % 10 == 0)
                evidence.back().completed = false;
            // The imported take has the same instant as the evidence, so a day stays active even
            // where the evidence is marked as not completed.
            imported.push_back(importedTake(at));
        }
    evidence.push_back(practice(now.advanced(3600)));
    // Three days on is Saturday of the current week, so counting this take would raise both the
    // active days and the days of this week.
    imported.push_back(importedTake(now.advanced(86400 * 3)));
    const DashboardActivity result =
        DashboardActivity::compute(evidence, installedPacks(), imported, now, london);
    EXPECT_EQ(result.activeDays.size(), 400u);
    EXPECT_EQ(result.streak, 400);
    EXPECT_EQ(result.daysThisWeek, 3);
    // The oldest day lies 399 days before 8 July 2026, which is 4 June 2025. It starts at 23:00
    // UTC on the 3rd because of summer time.
    EXPECT_EQ(*result.activeDays.begin(), utc(2025, 6, 3, 23));
}

TEST(DashboardActivity, FindsEveryInstantsOwnDayAroundClockChanges) {
    // Takes every 37 minutes for two years, in a scrambled order, must fall on the same days
    // as the calendar gives each of them alone, including the 23- and 25-hour days, the
    // half-hour changes of Lord Howe Island and the midnights that São Paulo skipped.
    for (const char* zone : {"Europe/London", "Australia/Lord_Howe", "America/Sao_Paulo"}) {
        const Calendar local = calendar(zone);
        const Instant first = utc(2017, 6, 1);
        std::vector<ImportedPracticeResult> takes;
        std::set<Instant> expected;
        for (long long step = 0; step < 2 * 365 * 24 * 60 / 37; ++step) {
            // Since 7919 and 28410 share no factor, the product modulo 28410 visits each multiple
            // from 0 to 28409 once: 0, 7919, 15838, 23757, 3266 and so on. The modulus equals the
            // number of steps in the loop, so the two must change together.
            const Instant at = first.advanced(static_cast<double>((step * 7919) % 28410) * 37 * 60);
            takes.push_back(importedTake(at));
            expected.insert(local.startOfDay(at).value());
        }
        // The takes end before June 2019, so a now in 2020 cuts none of them off.
        const DashboardActivity result = DashboardActivity::compute({}, {}, takes, utc(2020, 1, 1), local);
        EXPECT_EQ(result.activeDays, expected) << zone;
    }
}

TEST(DashboardLessonCandidate, PicksTheLatestResumableElseTheFirstUnclearedLesson) {
    // The parameters are ordered for short table rows, with the rarely changed ones last. The
    // struct takes available and completedRun earlier, so the return statement reorders them.
    const auto candidate = [](const char* key, bool cleared, bool resumable, std::optional<double> updated,
                              bool available = true, bool completedRun = false) {
        std::optional<Instant> at;
        if (updated)
            at = Instant{*updated};
        return DashboardLessonCandidate{key, available, cleared, completedRun, resumable, at};
    };
    struct Case {
        const char* name;
        std::vector<DashboardLessonCandidate> candidates;
        std::optional<std::string> picked;
    };
    // A resumable lesson wins even if it is already cleared and an uncleared one stands before it.
    // Among resumable ones the latest date wins, a tie keeps the earlier in the list, and no date
    // ranks below even a large negative one. An unavailable lesson or a completed run is passed
    // over in both searches.
    const std::vector<Case> cases{
        {"none", {}, std::nullopt},
        {"firstUncleared",
         {candidate("a", true, false, {}), candidate("b", false, false, {}),
          candidate("c", false, false, {})},
         "b"},
        {"allCleared", {candidate("a", true, false, {}), candidate("b", true, false, {})}, std::nullopt},
        {"resumableBeforeUncleared",
         {candidate("a", false, false, {}), candidate("b", true, true, 5.0)},
         "b"},
        {"latestResumable",
         {candidate("a", false, true, 5.0), candidate("b", false, true, 9.0),
          candidate("c", false, true, 7.0)},
         "b"},
        {"sameInstantKeepsTheFirst",
         {candidate("a", false, true, 5.0), candidate("b", false, true, 5.0)},
         "a"},
        {"datedBeatsUndated", {candidate("a", false, true, {}), candidate("b", false, true, -1e9)}, "b"},
        {"undatedOnly", {candidate("a", false, true, {}), candidate("b", false, true, {})}, "a"},
        {"unavailableNeverPicked",
         {candidate("a", false, true, 9.0, false), candidate("b", true, true, 1.0)},
         "b"},
        {"completedRunNeverPicked",
         {candidate("a", false, true, 9.0, true, true), candidate("b", false, false, {}, true, true)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const auto picked = DashboardLessonCandidate::pickNext(c.candidates);
        EXPECT_EQ(picked ? std::optional<std::string>(picked->key) : std::nullopt, c.picked) << c.name;
        if (picked) {
            // Keys are unique within a case, so the lookup finds the original candidate and shows
            // that it was returned whole, not just with the right key.
            EXPECT_EQ(*picked, *std::ranges::find(c.candidates, picked->key, &DashboardLessonCandidate::key))
                << c.name;
        }
    }
}

} // namespace
} // namespace tonemoor
