/*
 * Checks how saved evidence records become task, function and programme status, with calendar
 * days, recall and refresh times judged in real time zones. The helpers playPass, operatePass and
 * stepConfirmation make records that count as they stand, and the tables then change one or two
 * things to see whether they still do. The later tests go from single records to passes, then to
 * one task's progress, one function's status and the summary of the whole programme. Times are
 * given in UTC and passed in as "now", so the results do not depend on the machine's clock.
 */
#include "core/content/ProgrammeFluency.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/tests/ProgrammeFixture.h"

#include <gtest/gtest.h>

#include <date/date.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tonemoor {
namespace {

using testing::ProgrammeFixture;
using Evidence = std::vector<LearningEvidence>;

// Shares the fixture's pack ID, so records made here belong to the pack the fixture builds.
const std::string route = ProgrammeFixture::packID;

// An instant from a UTC calendar date and time.
Instant utc(int year, unsigned month, unsigned day, int hour, int minute, int second = 0) {
    // The count is in whole days since 1 January 1970. For utc(2025, 1, 1, 12, 0) it is 20089, and
    // 20089 * 86400 + 12 * 3600 gives 1735732800 seconds.
    const auto days = date::sys_days(date::year(year) / month / day).time_since_epoch().count();
    return Instant::fromUnix(static_cast<double>(days) * 86400 + hour * 3600 + minute * 60 + second);
}

// The group goes into the first byte of an ID, so record 1 and pass 1 are different IDs.
enum class IDGroup : std::uint8_t { record = 1, pass = 2 };

Uuid uuid(IDGroup group, unsigned number) {
    Uuid::Bytes bytes{};
    bytes[0] = static_cast<std::uint8_t>(group);
    bytes[6] = 0x40;
    // The number is split over the last two bytes: 300 becomes 1 and 44. Numbers above 65535 would
    // lose their upper bits and repeat earlier IDs.
    bytes[14] = static_cast<std::uint8_t>(number >> 8);
    bytes[15] = static_cast<std::uint8_t>(number);
    return Uuid(bytes);
}

// Shared by all tests in the file, so two records made by separate helper calls do not get the
// same ID. A test that wants a shared ID copies a finished record instead.
unsigned nextRecordNumber = 0;

// A record that passes every common condition, stamped with its own zone's local day.
LearningEvidence stamped(LearningEvidence e, Instant at, const std::string& zone) {
    // These assignments come after the caller's and overwrite whatever it set in the same fields.
    // The argument is taken by value, so the caller's own record stays unchanged.
    e.id = uuid(IDGroup::record, ++nextRecordNumber);
    e.packID = route;
    e.packVersion = "1.2.0";
    e.recordedAt = at;
    e.mode = AssessmentMode::perform;
    e.passed = true;
    e.partID = "both";
    e.sourcePackID = route;
    e.sourcePackVersion = "1.2.0";
    e.completed = true;
    e.timeZoneIdentifier = zone;
    // The day is worked out by the function under test, so agreement between the two proves little
    // by itself. Tests that depend on a certain day also compare it with a literal text.
    e.localDay = ProgrammeFluency::localDay(at, *Calendar::named(zone));
    return e;
}

// Makes a full play of the piece that counts for "play-piece". Its tempo range, 80 to 100, sits
// exactly on the task's limits, so a small step outwards fails. The kind is left unset, which
// reads as a live note. Calls with the same pass number give separate records of one pass.
LearningEvidence playPass(Instant at, const std::string& zone, unsigned pass) {
    LearningEvidence e;
    e.skillID = "perform-skill";
    e.lessonID = "performance";
    e.stepID = "perform";
    e.passID = uuid(IDGroup::pass, pass);
    e.evaluatorVersion = "performance-v3";
    e.effectiveMinimumTempoBPM = 80;
    e.effectiveMaximumTempoBPM = 100;
    e.source = LearningEvidenceSource::timedPerformance;
    e.programmeTaskID = "play-piece";
    e.targetTrackID = "piece";
    return stamped(e, at, zone);
}

// An operating task has no lesson step behind it, so both the skill ID and the step ID hold the
// task ID.
LearningEvidence operatePass(const std::string& taskID, Instant at, unsigned pass) {
    LearningEvidence e;
    e.skillID = taskID;
    e.lessonID = "operations";
    e.kind = LearningEvidenceKind::hardwareConfirmed;
    e.stepID = taskID;
    e.passID = uuid(IDGroup::pass, pass);
    e.source = LearningEvidenceSource::programmeOperation;
    e.programmeTaskID = taskID;
    return stamped(e, at, "UTC");
}

// A confirmed pass of an operations step, as the lesson records it.
LearningEvidence stepConfirmation(const std::string& stepID) {
    // Does not go through stamped(), so there is no mode, pass ID, zone, local day or source pack.
    // Step evidence must count without them, whereas a programme task would refuse such a record.
    LearningEvidence e;
    e.id = uuid(IDGroup::record, ++nextRecordNumber);
    e.packID = route;
    e.packVersion = "1.2.0";
    e.skillID = "operate";
    e.lessonID = "operations";
    // A fixed noon, so a test has to choose a "now" at or after it, or the record lies in the
    // future and is ignored.
    e.recordedAt = utc(2025, 1, 1, 12, 0);
    e.passed = true;
    e.kind = LearningEvidenceKind::hardwareConfirmed;
    e.stepID = stepID;
    e.source = LearningEvidenceSource::manualConfirmation;
    return e;
}

TEST(ProgrammeFluency, LocalDayIsTheCalendarDayInTheZone) {
    // The same instant can fall on different days: 23:59:59 UTC on 31 December is 08:59:59 on 1
    // January in Tokyo, nine hours ahead. At 03:00 UTC on 1 March, New York is five hours behind
    // and still on 28 February. The last row is the final second of the first day of year 1 and
    // shows that the year is padded to four digits.
    const std::tuple<Instant, const char*, const char*> cases[] = {
        {utc(2024, 12, 31, 23, 59, 59), "UTC", "2024-12-31"},
        {utc(2024, 12, 31, 23, 59, 59), "Asia/Tokyo", "2025-01-01"},
        {utc(2025, 3, 1, 23, 30), "Europe/Berlin", "2025-03-02"},
        {utc(2025, 3, 1, 3, 0), "America/New_York", "2025-02-28"},
        {Instant::fromUnix(-62135596800.0 + 86399), "UTC", "0001-01-01"},
    };
    for (const auto& [at, zone, day] : cases)
        EXPECT_EQ(ProgrammeFluency::localDay(at, *Calendar::named(zone)), day) << zone;
}

TEST(ProgrammeFluency, LocalDayConsistencyNeedsAKnownZoneAndTheExactText) {
    const LearningEvidence good = playPass(utc(2025, 3, 1, 23, 30), "Europe/Berlin", 1);
    // At 23:30 UTC it is 00:30 the next day in Berlin, so the local day differs from the UTC day.
    // That lets the "day of another zone" row use 2025-03-01, the right day in UTC but not in
    // Berlin.
    ASSERT_EQ(good.localDay, "2025-03-02");
    EXPECT_TRUE(ProgrammeFluency::isLocalDayConsistent(good));
    const std::pair<const char*, std::function<void(LearningEvidence&)>> failures[] = {
        {"no leading zeros", [](auto& e) { e.localDay = "2025-3-2"; }},
        {"day of another zone", [](auto& e) { e.localDay = "2025-03-01"; }},
        {"no day", [](auto& e) { e.localDay.reset(); }},
        {"unknown zone", [](auto& e) { e.timeZoneIdentifier = "Mars/Olympus"; }},
        {"no zone", [](auto& e) { e.timeZoneIdentifier.reset(); }},
        {"time that is not finite",
         [](auto& e) { e.recordedAt = {std::numeric_limits<double>::quiet_NaN()}; }},
    };
    for (const auto& [name, change] : failures) {
        // Each change works on a new copy, so one row's damage does not reach the next.
        auto e = good;
        change(e);
        EXPECT_FALSE(ProgrammeFluency::isLocalDayConsistent(e)) << name;
    }
}

using Change = std::function<void(LearningEvidence&, ProgrammeFixture&)>;

// Runs a table of changes against one base record and one task. A fresh fixture and a fresh copy
// of the record are made for each row, and the task is looked up after the change, so a row may
// edit either side.
void expectQualifying(const LearningEvidence& base, const std::string& taskID,
                      const std::vector<std::tuple<const char*, bool, Change>>& cases) {
    // Both callers record their base at this same instant, so the unchanged rows show that
    // evidence from exactly now counts. The row one second later shows that the future does not.
    const Instant now = utc(2025, 6, 1, 12, 0);
    for (const auto& [name, qualifies, change] : cases) {
        auto f = ProgrammeFixture::make();
        auto e = base;
        change(e, f);
        EXPECT_EQ(ProgrammeFluency::isQualifyingEvidence(e, f.task(taskID), f.packs, now), qualifies) << name;
    }
}

TEST(ProgrammeFluency, PlayingTaskQualifyingConditions) {
    const auto base = playPass(utc(2025, 6, 1, 12, 0), "Europe/London", 1);
    auto same = [](LearningEvidence&, ProgrammeFixture&) {};
    // Most rows break one condition and leave the others met, so a false result points to that
    // condition. The tolerance row uses 79.9999999995, which is 5e-10 below 80 and within 1e-9,
    // while 79.99 is well outside. An empty list of assistance reasons counts the same as none.
    expectQualifying(
        base, "play-piece",
        {
            {"the fixture record", true, same},
            {"recorded one second after now", false,
             [](auto& e, auto&) { e.recordedAt = e.recordedAt.advanced(1); }},
            {"not passed", false, [](auto& e, auto&) { e.passed = false; }},
            {"assisted", false, [](auto& e, auto&) { e.assisted = true; }},
            {"completion absent", false, [](auto& e, auto&) { e.completed.reset(); }},
            {"no pass ID", false, [](auto& e, auto&) { e.passID.reset(); }},
            {"assistance reasons", false,
             [](auto& e, auto&) { e.assistanceReasons = std::vector<std::string>{"slowed"}; }},
            {"empty assistance reasons", true,
             [](auto& e, auto&) { e.assistanceReasons = std::vector<std::string>{}; }},
            {"inconsistent day", false, [](auto& e, auto&) { e.localDay = "2025-06-02"; }},
            {"another task", false, [](auto& e, auto&) { e.programmeTaskID = "power-recall"; }},
            {"a version that no longer counts", false,
             [](auto& e, auto&) {
                 // Both versions change together. If only one did, the record could fail because
                 // its source version differs, and the row would say nothing about which versions
                 // are accepted.
                 e.packVersion = "1.0.0";
                 e.sourcePackVersion = "1.0.0";
             }},
            {"a compatible version", true,
             [](auto& e, auto&) {
                 e.packVersion = "1.1.0";
                 e.sourcePackVersion = "1.1.0";
             }},
            {"source pack absent", false, [](auto& e, auto&) { e.sourcePackID.reset(); }},
            {"source version differs", false, [](auto& e, auto&) { e.sourcePackVersion = "1.1.0"; }},
            {"another lesson", false, [](auto& e, auto&) { e.lessonID = "operations"; }},
            {"another kind", false, [](auto& e, auto&) { e.kind = LearningEvidenceKind::selfConfirmed; }},
            {"a section", false, [](auto& e, auto&) { e.sectionID = "a"; }},
            {"one hand", false, [](auto& e, auto&) { e.partID = "right"; }},
            {"selection required but unused", false,
             [](auto&, auto& f) { f.task("play-piece").requiresPracticeSelection = true; }},
            {"selection required and used", true,
             [](auto& e, auto& f) {
                 // The flag is set on the task and on the record. The row before it sets just the
                 // task's flag and fails, so together they show that the use is what matters.
                 f.task("play-piece").requiresPracticeSelection = true;
                 e.practiceSelectionUsed = true;
             }},
            {"practice mode", false, [](auto& e, auto&) { e.mode = AssessmentMode::practice; }},
            {"wait completion", false,
             [](auto& e, auto&) { e.source = LearningEvidenceSource::waitCompletion; }},
            {"another step", false, [](auto& e, auto&) { e.stepID = "other"; }},
            {"another track", false, [](auto& e, auto&) { e.targetTrackID.reset(); }},
            {"old evaluator", false, [](auto& e, auto&) { e.evaluatorVersion = "evaluator-3"; }},
            {"tempo not finite", false,
             [](auto& e, auto&) { e.effectiveMaximumTempoBPM = std::numeric_limits<double>::infinity(); }},
            {"skill the step does not credit", false, [](auto& e, auto&) { e.skillID = "operate"; }},
            {"minimum within 1e-9", true, [](auto& e, auto&) { e.effectiveMinimumTempoBPM = 79.9999999995; }},
            {"minimum too slow", false, [](auto& e, auto&) { e.effectiveMinimumTempoBPM = 79.99; }},
            {"maximum too fast", false, [](auto& e, auto&) { e.effectiveMaximumTempoBPM = 100.01; }},
            {"task without a minimum tempo", false,
             [](auto&, auto& f) { f.task("play-piece").minimumTempoBPM.reset(); }},
            {"task without a step", false,
             [](auto& e, auto& f) {
                 // With both step IDs removed the two sides would compare as equal. The row shows
                 // that a task without a step is refused all the same, and that two absent values
                 // are no match.
                 f.task("play-piece").stepID.reset();
                 e.stepID.reset();
             }},
        });
}

TEST(ProgrammeFluency, OperatingTaskQualifyingConditions) {
    // The record already carries the task ID as skill and step. The rows that put in a real lesson
    // step or the lesson's own skill must fail, so confirmations made inside the lesson cannot
    // stand in for the programme task.
    const auto base = operatePass("power-recall", utc(2025, 6, 1, 12, 0), 1);
    expectQualifying(
        base, "power-recall",
        {
            {"the fixture record", true, [](auto&, auto&) {}},
            {"manual confirmation", false,
             [](auto& e, auto&) { e.source = LearningEvidenceSource::manualConfirmation; }},
            {"practice mode", false, [](auto& e, auto&) { e.mode = AssessmentMode::practice; }},
            {"step ID of a lesson step", false, [](auto& e, auto&) { e.stepID = "power-apply"; }},
            {"skill of the lesson", false, [](auto& e, auto&) { e.skillID = "operate"; }},
            {"kind absent reads as live note", false, [](auto& e, auto&) { e.kind.reset(); }},
        });
}

TEST(ProgrammeFluency, RecordsSharingAnIDAndPassesSharingAPassID) {
    auto f = ProgrammeFixture::make();
    const auto& task = f.task("play-piece");
    const Instant now = utc(2025, 6, 30, 0, 0);
    const auto first = playPass(utc(2025, 6, 1, 9, 0), "UTC", 1);

    // Two identical records with one ID are a repeated copy and count once.
    EXPECT_EQ(ProgrammeFluency::taskProgress(task, {first, first}, f.packs, now).independentPasses, 1);
    // The copy keeps the ID but says something else. Neither version is then believed, so even the
    // passing one is dropped and the task is not started.
    auto differing = first;
    differing.passed = false;
    EXPECT_EQ(ProgrammeFluency::taskProgress(task, {first, differing}, f.packs, now).status,
              ProgrammeStatus::notStarted);

    // Three records of one pass count once; the pass is placed at its earliest record.
    auto later = playPass(utc(2025, 6, 2, 9, 0), "UTC", 1);
    auto latest = playPass(utc(2025, 6, 3, 9, 0), "UTC", 1);
    // The latest record comes first in the list, so the result cannot rest on list order. The
    // earliest record, on 1 June, sets the recall day to 2 June; placing the pass at its last
    // record would have given 4 June.
    const auto onePass = ProgrammeFluency::taskProgress(task, {latest, first, later}, f.packs, now);
    EXPECT_EQ(onePass, (ProgrammeTaskProgress{"play-piece", ProgrammeStatus::independent, 1, std::nullopt,
                                              "2025-06-02", false}));
}

TEST(ProgrammeFluency, RecallAcrossDaylightSavingChangesInThreeZones) {
    auto f = ProgrammeFixture::make();
    auto& task = f.task("play-piece");
    // One day instead of the fixture's thirty puts the refresh right on the clock changes, where a
    // calendar day and 24 hours differ.
    task.refreshAfterDays = 1;
    auto progress = [&](const Evidence& evidence, Instant now) {
        return ProgrammeFluency::taskProgress(task, evidence, f.packs, now);
    };
    using P = ProgrammeTaskProgress;
    const auto independent = ProgrammeStatus::independent;
    const auto retained = ProgrammeStatus::retained;
    const auto refresh = ProgrammeStatus::needsRefresh;

    // London springs forward at 01:00 on 30 March 2025. The recall day starts at local
    // midnight; the refresh is one calendar day later at the same wall time, 23 hours on.
    const auto london1 = playPass(utc(2025, 3, 29, 23, 30), "Europe/London", 1);
    const auto london2 = playPass(utc(2025, 3, 29, 23, 59, 59), "Europe/London", 2);
    // Thirty seconds after London midnight is enough to be on another day than the first pass, so
    // the task becomes retained although little more than half an hour has gone by.
    const auto london3 = playPass(utc(2025, 3, 30, 0, 0, 30), "Europe/London", 3);
    EXPECT_EQ(progress({london2, london1}, utc(2025, 3, 30, 0, 0, 10)),
              (P{"play-piece", independent, 2, std::nullopt, "2025-03-30", false}));
    // One calendar day after 00:00:30 on 30 March is 00:00:30 on 31 March in summer time, which is
    // 23:00:30 UTC on 30 March. One second earlier the task is still retained; at this instant it
    // needs a refresh.
    const Instant londonDue = utc(2025, 3, 30, 23, 0, 30);
    EXPECT_EQ(progress({london1, london2, london3}, londonDue.advanced(-1)),
              (P{"play-piece", retained, 3, london3.recordedAt, std::nullopt, false}));
    EXPECT_EQ(progress({london1, london2, london3}, londonDue).status, refresh);

    // Santiago skips midnight on 8 September 2024: that day starts at 01:00 local, 04:00 UTC.
    const auto santiago1 = playPass(utc(2024, 9, 8, 3, 59), "America/Santiago", 1);
    // Santiago is four hours behind UTC until the change, so this is 23:59:59 on 7 September, the
    // same day as the first pass. One second later the clock reads 01:00 on 8 September and the
    // recall day has begun.
    const auto santiagoSameDay = playPass(utc(2024, 9, 8, 3, 59, 59), "America/Santiago", 2);
    const auto santiagoNextDay = playPass(utc(2024, 9, 8, 4, 0), "America/Santiago", 3);
    ASSERT_EQ(santiagoNextDay.localDay, "2024-09-08");
    EXPECT_EQ(progress({santiago1, santiagoSameDay}, utc(2024, 9, 8, 4, 0)),
              (P{"play-piece", independent, 2, std::nullopt, "2024-09-08", false}));
    EXPECT_EQ(progress({santiago1, santiagoSameDay, santiagoNextDay}, utc(2024, 9, 8, 12, 0)),
              (P{"play-piece", retained, 3, santiagoNextDay.recordedAt, std::nullopt, false}));

    // Days are judged on the first pass's calendar: 14:30 UTC on 5 April 2025 is still that
    // morning in New York, where it was recorded, but already the next day in Sydney. Sydney
    // falls back at 03:00 on 6 April, so the refresh a calendar day later is 25 hours on.
    const auto sydney1 = playPass(utc(2025, 4, 5, 12, 0), "Australia/Sydney", 1);
    // On the first pass's Sydney calendar, eleven hours ahead, this is 01:30 on 6 April and so a
    // new day. The record keeps its own New York day, 5 April, which must stay valid for the
    // record itself.
    const auto newYork = playPass(utc(2025, 4, 5, 14, 30), "America/New_York", 2);
    ASSERT_EQ(newYork.localDay, "2025-04-05");
    // A calendar day after 01:30 on 6 April is 01:30 on 7 April in Sydney, by then ten hours ahead
    // of UTC, which gives 15:30 UTC on 6 April.
    const Instant sydneyDue = utc(2025, 4, 6, 15, 30);
    EXPECT_EQ(progress({newYork, sydney1}, sydneyDue.advanced(-1)),
              (P{"play-piece", retained, 2, newYork.recordedAt, std::nullopt, false}));
    EXPECT_EQ(progress({newYork, sydney1}, sydneyDue).status, refresh);
    // With the first pass in New York instead, at 08:00, the second at 10:30 is on the same day.
    // The same pair of instants then gives no recall, so the first pass's zone makes the
    // difference.
    const auto newYorkFirst = playPass(utc(2025, 4, 5, 12, 0), "America/New_York", 1);
    EXPECT_EQ(progress({newYorkFirst, newYork}, sydneyDue),
              (P{"play-piece", independent, 2, std::nullopt, "2025-04-06", false}));
}

TEST(ProgrammeFluency, RefreshIsDueFromTheLatestPassPlusItsDays) {
    auto f = ProgrammeFixture::make();
    auto& task = f.task("power-recall");
    // The second pass, on a later day, makes the task retained and also starts the refresh count.
    // Thirty days after 1 March at 10:00 is 31 March at 10:00, while counting from the first pass
    // would have ended two days earlier.
    const Evidence passes{operatePass("power-recall", utc(2025, 2, 27, 10, 0), 1),
                          operatePass("power-recall", utc(2025, 3, 1, 10, 0), 2)};
    const auto at = [&](Instant now) { return ProgrammeFluency::taskProgress(task, passes, f.packs, now); };
    EXPECT_EQ(at(utc(2025, 3, 31, 9, 59, 59)),
              (ProgrammeTaskProgress{"power-recall", ProgrammeStatus::retained, 2, passes[1].recordedAt,
                                     std::nullopt, true}));
    EXPECT_EQ(at(utc(2025, 3, 31, 10, 0)).status, ProgrammeStatus::needsRefresh);
    // The largest possible number of days must not wrap round to a date in the past. The task
    // stays retained at a time when thirty days had already made it due.
    task.refreshAfterDays = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(at(utc(2025, 3, 31, 10, 0)).status, ProgrammeStatus::retained);
}

TEST(ProgrammeFluency, StepEvidenceCountsAnyPassedRecordOfTheStep) {
    LearningEvidence base = stepConfirmation("keys-apply");
    base.packVersion = "1.1.0";
    base.assisted = true; // assistance, any mode and a missing pass ID or stamp all count
    const Instant now = base.recordedAt;
    // Unlike the task tables, a change here also receives the reference, so a row can make the
    // evidence and the step it is checked against disagree from either side.
    struct Case {
        const char* name;
        bool counts;
        std::function<void(LearningEvidence&, ProgrammeStepReference&, ProgrammeFixture&)> change;
    };
    // Source pack fields may be absent, as in the base record, but a value that is present has to
    // agree. That is why 1.2.0 fails as source version beside the record's pack version 1.1.0,
    // although 1.2.0 is the pack's current version.
    const Case cases[] = {
        {"the fixture record", true, [](auto&, auto&, auto&) {}},
        {"recorded after now", false, [](auto& e, auto&, auto&) { e.recordedAt = e.recordedAt.advanced(1); }},
        {"not passed", false, [](auto& e, auto&, auto&) { e.passed = false; }},
        {"not completed", false, [](auto& e, auto&, auto&) { e.completed = false; }},
        {"completed", true, [](auto& e, auto&, auto&) { e.completed = true; }},
        {"a section", false, [](auto& e, auto&, auto&) { e.sectionID = "a"; }},
        {"both hands", true, [](auto& e, auto&, auto&) { e.partID = "both"; }},
        {"one hand", false, [](auto& e, auto&, auto&) { e.partID = "left"; }},
        {"from another source pack", false, [](auto& e, auto&, auto&) { e.sourcePackID = "a50.other"; }},
        {"source version differs", false, [](auto& e, auto&, auto&) { e.sourcePackVersion = "1.2.0"; }},
        {"a version that no longer counts", false, [](auto& e, auto&, auto&) { e.packVersion = "1.0.0"; }},
        {"another step", false, [](auto& e, auto&, auto&) { e.stepID = "keys-guide"; }},
        {"no step", false, [](auto& e, auto&, auto&) { e.stepID.reset(); }},
        {"kind absent", false, [](auto& e, auto&, auto&) { e.kind.reset(); }},
        {"programme operation", false,
         [](auto& e, auto&, auto&) { e.source = LearningEvidenceSource::programmeOperation; }},
        {"skill not credited", false, [](auto& e, auto&, auto&) { e.skillID = "perform-skill"; }},
        {"reference to a missing step", false, [](auto&, auto& r, auto&) { r.stepID = "missing"; }},
    };
    for (const auto& c : cases) {
        auto f = ProgrammeFixture::make();
        auto e = base;
        // This is a copy, so the row that points it at an unknown step leaves the fixture's own
        // function unchanged.
        auto reference = f.function("keys").application;
        c.change(e, reference, f);
        EXPECT_EQ(ProgrammeFluency::hasStepEvidence(reference, {e}, f.packs, now), c.counts) << c.name;
    }

    // A live-note record without a source counts only from a step that assesses no function.
    auto f = ProgrammeFixture::make();
    const ProgrammeStepReference perform{route, "performance", "perform", LearningEvidenceKind::liveNote};
    auto live = base;
    // Without a kind the record reads as a live note, which is what this reference asks for.
    // Without a source it is accepted as long as the step names no function, so giving the step a
    // function turns the same record away until a source is set.
    live.kind.reset();
    live.source.reset();
    live.lessonID = "performance";
    live.stepID = "perform";
    live.skillID = "perform-skill";
    EXPECT_TRUE(ProgrammeFluency::hasStepEvidence(perform, {live}, f.packs, now));
    f.step("performance", "perform").programmeFunctionID = "keys";
    EXPECT_FALSE(ProgrammeFluency::hasStepEvidence(perform, {live}, f.packs, now));
    live.source = LearningEvidenceSource::waitCompletion;
    EXPECT_TRUE(ProgrammeFluency::hasStepEvidence(perform, {live}, f.packs, now));
}

TEST(ProgrammeFluency, FunctionStatusFallsBackToTheFurthestStep) {
    auto f = ProgrammeFixture::make();
    // Twelve hours after the time used by stepConfirmation, so those records lie in the past and
    // count.
    const Instant now = utc(2025, 1, 2, 0, 0);
    const auto confirmed = stepConfirmation;
    // Looks the function up again on each call, so the edit to its independent task near the end
    // of the test takes effect.
    auto status = [&](const Evidence& evidence) {
        return ProgrammeFluency::functionStatus(f.function("keys"), f.programme, evidence, f.packs, now);
    };
    EXPECT_EQ(status({}), ProgrammeStatus::notStarted);
    EXPECT_EQ(status({confirmed("keys-introduce")}), ProgrammeStatus::introduced);
    EXPECT_EQ(status({confirmed("keys-introduce"), confirmed("keys-guide")}), ProgrammeStatus::guided);
    // The apply step counts without a record of the introduce step, so the status is that of the
    // furthest step reached and not of an unbroken run.
    EXPECT_EQ(status({confirmed("keys-apply"), confirmed("keys-guide")}), ProgrammeStatus::applied);
    // Step evidence reads every saved record, even one whose ID another copy contradicts.
    auto contradicted = confirmed("keys-apply");
    // The same pair of contradicting records would be dropped when a task's passes are counted, as
    // the test on shared IDs shows. Here the passing one still gives the applied status.
    auto copy = contradicted;
    copy.passed = false;
    EXPECT_EQ(status({contradicted, copy}), ProgrammeStatus::applied);
    EXPECT_EQ(status({confirmed("keys-guide"), operatePass("keys-independent", utc(2025, 1, 1, 9, 0), 1)}),
              ProgrammeStatus::independent);
    // The recall task is never consulted.
    EXPECT_EQ(status({operatePass("keys-recall", utc(2025, 1, 1, 9, 0), 1)}), ProgrammeStatus::notStarted);
    // If the independent task cannot be found, the status is not started even though the apply
    // step is confirmed. The lookup of the task therefore comes before the fallback to steps.
    f.function("keys").independentTaskID = "missing";
    EXPECT_EQ(status({confirmed("keys-apply")}), ProgrammeStatus::notStarted);
}

TEST(ProgrammeFluency, SummaryCountsWorldsFunctionsAndMusic) {
    auto f = ProgrammeFixture::make();
    const Instant now = utc(2025, 1, 20, 0, 0);
    Evidence evidence;
    unsigned pass = 0;
    // Two passes on neighbouring days, 10 and 11 January, make each independent task retained, and
    // its thirty days are not over on 20 January.
    for (const auto& function : f.programme.functions) {
        evidence.push_back(operatePass(function.independentTaskID, utc(2025, 1, 10, 9, 0), ++pass));
        evidence.push_back(operatePass(function.independentTaskID, utc(2025, 1, 11, 9, 0), ++pass));
    }
    // The playing task's last pass is old enough to need a refresh.
    evidence.push_back(playPass(utc(2024, 11, 1, 9, 0), "UTC", 1));
    // Thirty days after 2 November is 2 December, well before "now". The pass numbers 1 and 2 were
    // also used for the first function, but the records belong to another task and are counted
    // apart.
    evidence.push_back(playPass(utc(2024, 11, 2, 9, 0), "UTC", 2));

    SkillProgressByPack progress;
    // Entries are given under both the bare and the qualified skill ID, the two forms that
    // skillProgress returns for a pack's own skills.
    progress[route]["operate"].readyAt = utc(2025, 1, 1, 0, 0);
    progress[route][route + ":operate"].readyAt = utc(2025, 1, 1, 0, 0);
    // A task that needs a refresh has still been done independently, so the route is complete.
    // Only the sixth count, 0, and the last flag, false, show that it is no longer retained; both
    // change at the end of the test after a new pass.
    const ProgrammeSummary expected{10, 10, 58, 58, 1, 0, 1, true, false};
    EXPECT_EQ(ProgrammeFluency::summary(f.programme, evidence, f.packs, now, progress), expected);

    // Without a registry no world is cleared; everything else still counts.
    auto unregistered = expected;
    unregistered.clearedWorlds = 0;
    unregistered.routeComplete = false;
    EXPECT_EQ(ProgrammeFluency::summary(f.programme, evidence, f.packs, now, std::nullopt), unregistered);

    // A world with no required outcomes is never cleared; one whose outcome is not ready neither.
    f.pack().worlds[0].requiredCoreOutcomes.clear();
    // The progress above has no entry for perform-skill, so this world is not ready. Together with
    // the world that has no outcomes, that leaves 8 of 10 cleared.
    f.pack().worlds[1].requiredCoreOutcomes = {"perform-skill"};
    EXPECT_EQ(ProgrammeFluency::summary(f.programme, evidence, f.packs, now, progress).clearedWorlds, 8);

    // Built from the packs themselves: a set that cannot form a registry clears no world.
    auto twice = f.packs;
    // Two packs with one ID make the registry throw. The summary must take that as having no
    // registry and return the other counts, and the error must not reach the caller.
    twice.push_back(f.packs.front());
    EXPECT_EQ(ProgrammeFluency::summary(f.programme, evidence, twice, now),
              ProgrammeFluency::summary(f.programme, evidence, twice, now, std::nullopt));
    const CurriculumRegistry registry(f.packs);
    SkillProgressByPack rolledUp;
    // Builds by hand the progress map that the summary without a progress argument should work out
    // for itself, so the two results can be compared directly.
    for (const auto& [packID, pack] : registry.packs())
        rolledUp[packID] = registry.skillProgress(packID, evidence, now);
    EXPECT_EQ(ProgrammeFluency::summary(f.programme, evidence, f.packs, now),
              ProgrammeFluency::summary(f.programme, evidence, f.packs, now, rolledUp));

    // Once the playing task is retained again, the whole route is retained.
    evidence.push_back(playPass(utc(2025, 1, 15, 9, 0), "UTC", 3));
    // The worlds were edited above, so a fresh fixture is needed to have all ten cleared again.
    // The new pass on 15 January moves the refresh to 14 February, after "now".
    f = ProgrammeFixture::make();
    EXPECT_EQ(ProgrammeFluency::summary(f.programme, evidence, f.packs, now, progress),
              (ProgrammeSummary{10, 10, 58, 58, 1, 1, 1, true, true}));
}

} // namespace
} // namespace tonemoor
