/*
 * Checks how the planner turns evidence records into progress for each skill: attempts, last
 * practice, independent and perform passes, readiness, mastery, refresh date and prerequisites.
 * Most tests build a small pack, alter a plain record from take() and read one skill's entry
 * through progressOf(). Records are first filtered and reduced to one per record id; passes,
 * readiness and mastery are then judged by separate rules, so a record can count as an attempt and
 * still fail the others. The tests pin those differences down with tables of named cases.
 */
#include "core/records/ProgressPlanner.h"
#include "core/records/tests/ProgressFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace fixture;

const Instant asOf = day(100);

// Accepts the versions that the pack's own manifest accepts. at() throws when the skill has no
// entry, so a mistyped skill id fails the test instead of reading as empty progress.
SkillProgress progressOf(const ContentPack& content, const std::vector<LearningEvidence>& evidence,
                         const std::string& skillID, Instant at = asOf) {
    return ProgressPlanner::progress(content, evidence, content.manifest.progressVersions(), at).at(skillID);
}

using Change = std::function<void(LearningEvidence&)>;

// One altered record and whether it should still count. What counting means is set by the loop
// that reads the table: an attempt, an independent pass or readiness.
struct ChangeCase {
    const char* name;
    Change change;
    bool expected;
};

TEST(ProgressPlanner, CountsOnlyRecordsOfThePackAtAcceptedVersionsUpToAsOfOfAnAdmittedKind) {
    const auto content =
        pack({skill("play"), skill("self", {"self-confirmed"}), skill("hardware", {"hardware-confirmed"})});
    // Failed and assisted takes are attempts too; this table is about which records are looked at,
    // not about how good they are.
    const ChangeCase cases[] = {
        {"plain take", [](LearningEvidence&) {}, true},
        {"failed take", [](LearningEvidence& e) { e.passed = false; }, true},
        {"assisted take", [](LearningEvidence& e) { e.assisted = true; }, true},
        {"at exactly asOf", [](LearningEvidence& e) { e.recordedAt = asOf; }, true},
        {"one second after asOf", [](LearningEvidence& e) { e.recordedAt = asOf.advanced(1); }, false},
        {"other pack", [](LearningEvidence& e) { e.packID = "a50.test.other"; }, false},
        {"version not accepted", [](LearningEvidence& e) { e.packVersion = "1.1.0"; }, false},
        {"unknown skill", [](LearningEvidence& e) { e.skillID = "missing"; }, false},
        {"kind the skill does not ask for",
         [](LearningEvidence& e) { e.kind = LearningEvidenceKind::selfConfirmed; }, false},
        {"explicit live-note kind", [](LearningEvidence& e) { e.kind = LearningEvidenceKind::liveNote; },
         true},
        {"hardware confirmation of a self-confirmed skill",
         [](LearningEvidence& e) {
             // Moves the record to the skill that asks for self-confirmation, where a hardware
             // confirmation is taken in its place.
             e.skillID = "self";
             e.kind = LearningEvidenceKind::hardwareConfirmed;
         },
         true},
        {"self confirmation of a hardware-confirmed skill",
         [](LearningEvidence& e) {
             // The reverse of the row above: self-confirmation does not stand in for hardware
             // confirmation.
             e.skillID = "hardware";
             e.kind = LearningEvidenceKind::selfConfirmed;
         },
         false},
    };
    for (const auto& [name, change, counts] : cases) {
        auto record = take(1, "play", day(10));
        change(record);
        const auto result = ProgressPlanner::progress(content, {record}, {packVersion}, asOf);
        // An unknown skill gets no entry, and at() would throw, so that row looks at "play" to see
        // that the stray record was not credited there.
        const auto& entry = result.at(record.skillID == "missing" ? "play" : record.skillID);
        EXPECT_EQ(entry.attempts, counts ? 1 : 0) << name;
        // Compares with the date after the change, since two rows move it.
        EXPECT_EQ(entry.lastPracticedAt, counts ? std::optional(record.recordedAt) : std::nullopt) << name;
    }

    // No accepted versions means no records count, not even those of the pack's current version.
    EXPECT_EQ(ProgressPlanner::progress(content, {take(1, "play", day(10))}, {}, asOf).at("play").attempts,
              0);
    EXPECT_EQ(ProgressPlanner::progress(content, {take(1, "play", day(10))}, {"1.0.0", packVersion}, asOf)
                  .at("play")
                  .attempts,
              1);
}

TEST(ProgressPlanner, HardwareConfirmationSatisfiesASelfConfirmedRequirement) {
    const auto content = pack({skill("self", {"self-confirmed"})});
    const auto entry = progressOf(
        content, {confirmation(1, "self", day(4), LearningEvidenceKind::hardwareConfirmed)}, "self");
    EXPECT_EQ(entry.attempts, 1);
    EXPECT_EQ(entry.readyAt, day(4));
}

TEST(ProgressPlanner, HistoryKeepsTheEarliestRecordOfEachIdAndTheLatestDate) {
    const auto content = pack({skill("play")});
    auto failedLater = take(2, "play", day(9));
    failedLater.passed = false;
    // Record id 1 appears on days 5, 3 and 7 and is kept once, as of day 3. With the failed record
    // 2 that makes two attempts, one independent pass and a last practice on day 9.
    const auto entry = progressOf(
        content, {take(1, "play", day(5)), failedLater, take(1, "play", day(3)), take(1, "play", day(7))},
        "play");
    EXPECT_EQ(entry.attempts, 2);
    EXPECT_EQ(entry.lastPracticedAt, day(9));
    EXPECT_EQ(entry.independentPasses, 1);
}

TEST(ProgressPlanner, LongHistoriesCountEachRecordIdAndEachPassOnce) {
    // Three copies of each of 1,000 record ids, the earliest passed, the later ones failed; 250 passes.
    std::vector<LearningEvidence> evidence;
    evidence.reserve(3000);
    // The oldest copies are added last, so keeping the first one met in the input would pick the
    // wrong records.
    for (int copy = 2; copy >= 0; --copy)
        for (std::uint16_t n = 0; n < 1000; ++n) {
            // Copy 0 falls on days 0 to 0.999, copy 1 starts on day 10 and copy 2 on day 20, so
            // the copies of one id are well apart.
            auto record = take(n, "play", day(copy * 10 + n * 0.001));
            record.passed = copy == 0;
            // Four record ids share each pass: 0, 250, 500 and 750 all belong to pass 5000. Pass
            // numbers start above the record numbers so that the two cannot meet.
            record.passID = uuid(static_cast<std::uint16_t>(5000 + n % 250));
            evidence.push_back(record);
        }
    auto definition = skill("play");
    // All the takes are in practice mode, so with the default rule this history would not reach
    // mastery.
    definition.requiresPerformPass = false;
    const auto entry = progressOf(pack({definition}), evidence, "play");
    EXPECT_EQ(entry.attempts, 1000);
    // The date of record 999 in copy 0. Had later copies been kept, this would be a day past 20.
    EXPECT_EQ(entry.lastPracticedAt, day(0.999));
    EXPECT_EQ(entry.independentPasses, 250);
    // Record 249 opens the last new pass, 5249. Later records repeat known passes and do not move
    // the date.
    EXPECT_EQ(entry.masteredAt, day(0.249));
}

TEST(ProgressPlanner, IndependentPassRequiresAnUnaidedPassedWholeTimedTake) {
    // Hardware confirmation is admitted so that its row is still an attempt and fails on
    // independence alone.
    const auto content = pack({skill("play", {"live-note", "hardware-confirmed"})});
    // Completion, source and assistance reasons may be absent here. A record fails when they say
    // something against it, such as completed set to false, not when they say nothing.
    const ChangeCase cases[] = {
        {"plain take", [](LearningEvidence&) {}, true},
        {"both hands", [](LearningEvidence& e) { e.partID = "both"; }, true},
        {"completed", [](LearningEvidence& e) { e.completed = true; }, true},
        {"empty assistance reasons",
         [](LearningEvidence& e) { e.assistanceReasons = std::vector<std::string>{}; }, true},
        {"timed performance",
         [](LearningEvidence& e) { e.source = LearningEvidenceSource::timedPerformance; }, true},
        {"failed", [](LearningEvidence& e) { e.passed = false; }, false},
        {"assisted", [](LearningEvidence& e) { e.assisted = true; }, false},
        {"hardware confirmed", [](LearningEvidence& e) { e.kind = LearningEvidenceKind::hardwareConfirmed; },
         false},
        {"right hand", [](LearningEvidence& e) { e.partID = "right"; }, false},
        {"one section", [](LearningEvidence& e) { e.sectionID = "verse"; }, false},
        {"stopped early", [](LearningEvidence& e) { e.completed = false; }, false},
        {"with guidance",
         [](LearningEvidence& e) { e.assistanceReasons = std::vector<std::string>{"guided-mode"}; }, false},
        {"wait completion", [](LearningEvidence& e) { e.source = LearningEvidenceSource::waitCompletion; },
         false},
    };
    for (const auto& [name, change, independent] : cases) {
        auto record = take(1, "play", day(10));
        // In perform mode an independent pass is also a perform pass, so one expected value covers
        // both counters.
        record.mode = AssessmentMode::perform;
        change(record);
        const auto entry = progressOf(content, {record}, "play");
        EXPECT_EQ(entry.attempts, 1) << name;
        EXPECT_EQ(entry.independentPasses, independent ? 1 : 0) << name;
        EXPECT_EQ(entry.performPasses, independent ? 1 : 0) << name;
    }
}

TEST(ProgressPlanner, RecordsOfOnePassCountOnceAndThePassTakesItsEarliestRecordsMode) {
    const auto content = pack({skill("play")});
    // Takes the record by value, so the rows can wrap a fresh take in place.
    const auto withPass = [](LearningEvidence record, std::uint16_t pass, AssessmentMode mode) {
        record.passID = uuid(pass);
        record.mode = mode;
        return record;
    };
    struct Case {
        const char* name;
        std::vector<LearningEvidence> evidence;
        std::int64_t passes;
        std::int64_t performPasses;
    };
    // A record without a pass id is grouped under its own record id. That is why take 7 and a
    // record with pass id 7 make one pass, which takes practice mode from the earlier take. In the
    // first row the perform record on day 2 joins a pass that began in practice, so it adds no
    // perform pass.
    const Case cases[] = {
        {"shared pass id",
         {withPass(take(1, "play", day(1)), 50, AssessmentMode::practice),
          withPass(take(2, "play", day(2)), 50, AssessmentMode::perform)},
         1,
         0},
        {"different pass ids",
         {withPass(take(1, "play", day(1)), 50, AssessmentMode::practice),
          withPass(take(2, "play", day(2)), 51, AssessmentMode::perform)},
         2,
         1},
        {"no pass ids, different record ids", {take(1, "play", day(1)), take(2, "play", day(1))}, 2, 0},
        {"record id of one equals pass id of another",
         {take(7, "play", day(1)), withPass(take(2, "play", day(2)), 7, AssessmentMode::perform)},
         1,
         0},
        // Equal dates: the lower record id comes first, whatever the input order.
        {"same date, later id listed first",
         {withPass(take(9, "play", day(1)), 50, AssessmentMode::perform),
          withPass(take(3, "play", day(1)), 50, AssessmentMode::practice)},
         1,
         0},
        // One record id twice at one date: the first listed is kept.
        {"repeated record, perform listed first",
         {withPass(take(3, "play", day(1)), 50, AssessmentMode::perform),
          withPass(take(3, "play", day(1)), 50, AssessmentMode::practice)},
         1,
         1},
        {"repeated record, practice listed first",
         {withPass(take(3, "play", day(1)), 50, AssessmentMode::practice),
          withPass(take(3, "play", day(1)), 50, AssessmentMode::perform)},
         1,
         0},
    };
    for (const auto& [name, evidence, passes, performPasses] : cases) {
        const auto entry = progressOf(content, evidence, "play");
        EXPECT_EQ(entry.independentPasses, passes) << name;
        EXPECT_EQ(entry.performPasses, performPasses) << name;
    }
}

LearningEvidence pass(std::uint16_t id, Instant at, AssessmentMode mode = AssessmentMode::practice) {
    auto record = take(id, "play", at);
    record.mode = mode;
    return record;
}

TEST(ProgressPlanner, FluencyNeedsEnoughIndependentPassesAndByDefaultOnePerformPass) {
    struct Case {
        const char* name;
        // Left empty in most rows to test the default. One perform pass alone is too few and two
        // passes are enough, so the default is two.
        std::optional<std::int64_t> minimumPasses;
        std::optional<bool> requiresPerformPass;
        std::vector<LearningEvidence> evidence;
        std::optional<Instant> masteredAt;
    };
    // Mastery is dated by the latest independent pass, not by the one that reached the minimum:
    // passes on days 1, 2 and 9 with two needed give day 9. The perform pass may come first; with
    // it on day 1 and a practice pass on day 2 the date is day 2.
    const Case cases[] = {
        {"defaults, no perform pass", {}, {}, {pass(1, day(1)), pass(2, day(2))}, std::nullopt},
        {"defaults, one perform pass",
         {},
         {},
         {pass(1, day(1), AssessmentMode::perform), pass(2, day(2))},
         day(2)},
        {"defaults, a single perform pass", {}, {}, {pass(1, day(1), AssessmentMode::perform)}, std::nullopt},
        {"perform pass not required", {}, false, {pass(1, day(1)), pass(2, day(2))}, day(2)},
        {"perform pass required explicitly", {}, true, {pass(1, day(1)), pass(2, day(2))}, std::nullopt},
        {"a later pass moves the date",
         {},
         false,
         {pass(1, day(1)), pass(2, day(2)), pass(3, day(9))},
         day(9)},
        {"a later failed take does not",
         {},
         false,
         {pass(1, day(1)), pass(2, day(2)),
          [] {
              // Same id and date as the third pass of the row before, so the failure is what keeps
              // the date at day 2.
              auto failed = pass(3, day(9));
              failed.passed = false;
              return failed;
          }()},
         day(2)},
        {"three needed, two given", 3, false, {pass(1, day(1)), pass(2, day(2))}, std::nullopt},
        {"three needed, three given", 3, false, {pass(1, day(1)), pass(2, day(2)), pass(3, day(3))}, day(3)},
        {"no passes, perform pass not required", {}, false, {}, std::nullopt},
    };
    for (const auto& [name, minimumPasses, requiresPerformPass, evidence, masteredAt] : cases) {
        auto definition = skill("play");
        definition.minimumIndependentPasses = minimumPasses;
        definition.requiresPerformPass = requiresPerformPass;
        const auto entry = progressOf(pack({definition}), evidence, "play");
        EXPECT_EQ(entry.masteredAt, masteredAt) << name;
        EXPECT_EQ(entry.isMastered(), masteredAt.has_value()) << name;
        // None of these skills sets refreshAfterDays, so mastery alone brings no refresh date.
        EXPECT_EQ(entry.refreshDueAt, std::nullopt) << name;
    }
}

TEST(ProgressPlanner, RefreshFallsDueWholeFixedDaysAfterTheLastCountedRecord) {
    auto definition = skill("play");
    definition.requiresPerformPass = false;
    definition.refreshAfterDays = 7;
    // 2026-03-25 10:00 UTC; a week later lies across a daylight-saving change in many zones.
    const Instant morning = Instant::fromUnix(1774432800);
    // Thirty days on, the refresh is already overdue, and its date is still reported.
    const Instant later = morning.advanced(30 * 86400);
    // Two passes meet the default minimum, which makes the skill mastered at morning.
    const std::vector<LearningEvidence> passes{pass(1, morning.advanced(-86400)), pass(2, morning)};
    // Seven days of 86400 seconds are 604800, and 1774432800 + 604800 = 1775037600.
    EXPECT_EQ(progressOf(pack({definition}), passes, "play", later).refreshDueAt,
              Instant::fromUnix(1775037600));

    // A failed take an hour later still counts as practice: it moves the refresh by 3600 seconds
    // but leaves the mastery date where it was.
    auto failed = pass(3, morning.advanced(3600));
    failed.passed = false;
    auto withFailure = passes;
    withFailure.push_back(failed);
    const auto moved = progressOf(pack({definition}), withFailure, "play", later);
    EXPECT_EQ(moved.masteredAt, morning);
    EXPECT_EQ(moved.refreshDueAt, Instant::fromUnix(1775037600 + 3600));

    definition.refreshAfterDays.reset();
    EXPECT_EQ(progressOf(pack({definition}), passes, "play", later).refreshDueAt, std::nullopt);
}

TEST(ProgressPlanner, ReadinessPoliciesDateTheRequirementsEarliestOrLatest) {
    using Policy = std::optional<ReadinessRequirementPolicy>;
    const auto any = ReadinessRequirementPolicy::any;
    const auto all = ReadinessRequirementPolicy::all;
    // The three dates differ, on days 5, 3 and 2, so the expected date shows which records were
    // used.
    const auto live = take(1, "s", day(5));
    const auto self = confirmation(2, "s", day(3), LearningEvidenceKind::selfConfirmed);
    const auto hardware = confirmation(3, "s", day(2), LearningEvidenceKind::hardwareConfirmed);
    const std::vector<std::string> liveAndSelf{"live-note", "self-confirmed"};
    struct Case {
        const char* name;
        std::vector<std::string> requirements;
        Policy policy;
        std::vector<LearningEvidence> evidence;
        std::optional<Instant> readyAt;
    };
    // Each requirement is dated by its earliest fitting record; "any" then takes the earliest of
    // those dates and "all" the latest. With the hardware record on day 2 and the
    // self-confirmation on day 3, the self-confirmed requirement is met on day 2, and "any" gives
    // day 2 rather than the live take's day 5.
    const Case cases[] = {
        {"any: earlier of two", liveAndSelf, any, {live, self}, day(3)},
        {"all: later of two", liveAndSelf, all, {live, self}, day(5)},
        {"absent policy means all", liveAndSelf, {}, {live, self}, day(5)},
        {"all: one missing", liveAndSelf, all, {live}, std::nullopt},
        {"any: one is enough", liveAndSelf, any, {live}, day(5)},
        {"hardware stands in for self, earlier wins", liveAndSelf, any, {live, self, hardware}, day(2)},
        {"hardware alone completes all", liveAndSelf, all, {live, hardware}, day(5)},
        {"failed record is no readiness",
         {"live-note"},
         {},
         {[&] {
             // Changes a copy inside a lambda called on the spot, so the row stays one expression
             // and the shared record still passes for the other rows.
             auto failed = live;
             failed.passed = false;
             return failed;
         }()},
         std::nullopt},
        {"assisted take is readiness",
         {"live-note"},
         {},
         {[&] {
             // Help does not prevent readiness under the default rules, though it does prevent an
             // independent pass.
             auto assisted = live;
             assisted.assisted = true;
             return assisted;
         }()},
         day(5)},
        {"any: nothing listed is never met", {}, any, {live}, std::nullopt},
        {"all: nothing listed has no date", {}, all, {live}, std::nullopt},
    };
    for (const auto& [name, requirements, policy, evidence, readyAt] : cases) {
        auto definition = skill("s", requirements);
        // An empty policy is passed on as it is, which lets the planner's own default show.
        definition.readinessRequirementPolicy = policy;
        const auto entry = progressOf(pack({definition}), evidence, "s");
        EXPECT_EQ(entry.readyAt, readyAt) << name;
        EXPECT_EQ(entry.isReady(), readyAt.has_value()) << name;
    }
}

TEST(ProgressPlanner, ReadinessTakesOnlyWholeTakes) {
    // One hand or one section is not enough for readiness, just as it is not for an independent
    // pass. A part left empty is treated like "both".
    const ChangeCase cases[] = {
        {"whole track, no part", [](LearningEvidence&) {}, true},
        {"both hands", [](LearningEvidence& e) { e.partID = "both"; }, true},
        {"right hand", [](LearningEvidence& e) { e.partID = "right"; }, false},
        {"one section", [](LearningEvidence& e) { e.sectionID = "verse"; }, false},
    };
    for (const auto& [name, change, ready] : cases) {
        auto record = take(1, "play", day(6));
        change(record);
        EXPECT_EQ(progressOf(pack({skill("play")}), {record}, "play").readyAt,
                  ready ? std::optional(day(6)) : std::nullopt)
            << name;
    }
}

TEST(ProgressPlanner, RequiredStepsMustEachHaveReadinessEvidence) {
    auto definition = skill("play");
    definition.requiredReadinessStepIDs = std::vector<std::string>{"s1", "s2"};
    const auto content = pack({definition});
    // Unlike take(), names a step, and leaves the lesson at the default "lesson".
    const auto atStep = [](std::uint16_t id, Instant at, const char* stepID) {
        auto record = take(id, "play", at);
        record.stepID = stepID;
        return record;
    };
    // Played at the right step but covering one section, so it must not fill the gap at "s2".
    auto partial = atStep(4, day(1), "s2");
    partial.sectionID = "verse";

    // The live-note requirement is met from day 2, but nothing was played at "s2", so there is no
    // date at all.
    EXPECT_EQ(progressOf(content, {take(1, "play", day(2)), atStep(2, day(3), "s1")}, "play").readyAt,
              std::nullopt);
    EXPECT_EQ(progressOf(content, {atStep(2, day(3), "s1"), partial}, "play").readyAt, std::nullopt);
    // The requirement is dated by the plain take on day 2; the steps by their first records.
    EXPECT_EQ(progressOf(content,
                         {take(1, "play", day(2)), atStep(2, day(3), "s1"), atStep(3, day(6), "s2"),
                          atStep(5, day(8), "s2")},
                         "play")
                  .readyAt,
              day(6));
    // Listed in reverse date order. The steps were first met on days 3 and 4, and the later of the
    // two decides.
    EXPECT_EQ(progressOf(content, {atStep(3, day(4), "s2"), atStep(2, day(3), "s1")}, "play").readyAt,
              day(4));

    // The confirmation names no step and still meets its requirement, because steps and
    // requirements are judged apart. Both steps are done by day 4, so the confirmation on day 10
    // sets the date.
    auto confirmed = definition;
    confirmed.evidenceRequirements = {"live-note", "self-confirmed"};
    EXPECT_EQ(progressOf(pack({confirmed}),
                         {atStep(2, day(3), "s1"), atStep(3, day(4), "s2"),
                          confirmation(6, "play", day(10), LearningEvidenceKind::selfConfirmed)},
                         "play")
                  .readyAt,
              day(10));

    // An empty list asks for no steps, so the plain take alone is enough.
    definition.requiredReadinessStepIDs = std::vector<std::string>{};
    EXPECT_EQ(progressOf(pack({definition}), {take(1, "play", day(2))}, "play").readyAt, day(2));
}

TEST(ProgressPlanner, IndependentReadinessTakesOnlyUnaidedCompleteTimedPerformTakes) {
    auto definition = skill("play", {"live-note", "self-confirmed"});
    definition.requiresIndependentReadiness = true;
    // With "any", one record can make the skill ready, so each row tests its own record without a
    // second one to complete the set.
    definition.readinessRequirementPolicy = ReadinessRequirementPolicy::any;
    const auto content = pack({definition});
    // Stricter than the rule for an independent pass: completion, source and pass id must be
    // recorded here, and their absence counts against the take.
    const ChangeCase cases[] = {
        {"perform take", [](LearningEvidence&) {}, true},
        {"practice mode", [](LearningEvidence& e) { e.mode = AssessmentMode::practice; }, false},
        {"assisted", [](LearningEvidence& e) { e.assisted = true; }, false},
        {"with guidance",
         [](LearningEvidence& e) { e.assistanceReasons = std::vector<std::string>{"show-targets"}; }, false},
        {"completion not recorded", [](LearningEvidence& e) { e.completed.reset(); }, false},
        {"source not recorded", [](LearningEvidence& e) { e.source.reset(); }, false},
        {"no pass id", [](LearningEvidence& e) { e.passID.reset(); }, false},
        {"self confirmation",
         [](LearningEvidence& e) {
             // Replaces the whole record, so the perform mode, completion and pass id set in the
             // loop are gone. It counts even when assisted, since these demands apply to played
             // takes.
             e = confirmation(1, "play", day(6), LearningEvidenceKind::selfConfirmed);
             e.assisted = true;
         },
         true},
    };
    for (const auto& [name, change, ready] : cases) {
        // Starts from a take that meets all the demands; each failing row then takes one of them
        // away.
        auto record = take(1, "play", day(6));
        record.mode = AssessmentMode::perform;
        record.completed = true;
        record.source = LearningEvidenceSource::timedPerformance;
        record.passID = uuid(80);
        change(record);
        EXPECT_EQ(progressOf(content, {record}, "play").readyAt, ready ? std::optional(day(6)) : std::nullopt)
            << name;
    }
}

TEST(ProgressPlanner, PracticeSelectionStepsNeedTheSelectionUsed) {
    // The demand sits on the step definition, so the planner has to look the record's step up in
    // the pack to learn of it.
    auto selecting = step("loop", StepType::noteSequence);
    selecting.requiresPracticeSelection = true;
    // The step list is pack-wide: the id is matched whichever lesson the record names.
    const auto content = pack({skill("play")}, {lesson("other", {"play"}, {selecting})});
    struct Case {
        const char* name;
        std::optional<std::string> stepID;
        std::optional<bool> selectionUsed;
        bool ready;
    };
    // The flag may be absent, and for the demanding step absent is as bad as false. "plain" is not
    // a step of this pack, so nothing is asked of records that name it.
    const Case cases[] = {
        {"selection not recorded", "loop", std::nullopt, false},
        {"selection not used", "loop", false, false},
        {"selection used", "loop", true, true},
        {"step without the demand", "plain", std::nullopt, true},
        {"no step", std::nullopt, std::nullopt, true},
    };
    for (const auto& [name, stepID, selectionUsed, ready] : cases) {
        auto record = take(1, "play", day(6));
        record.stepID = stepID;
        record.practiceSelectionUsed = selectionUsed;
        EXPECT_EQ(progressOf(content, {record}, "play").readyAt, ready ? std::optional(day(6)) : std::nullopt)
            << name;
    }
}

TEST(ProgressPlanner, PrerequisitesAreMetByReadySkillsOfThePackOnly) {
    const auto content = pack({skill("first"), skill("second", {"live-note"}, {"first"}),
                               skill("foreign", {"live-note"}, {"a50.other:first"}),
                               skill("third", {"live-note"}, {"second"})});
    // Without evidence each skill of the pack still gets an entry, so callers can look up any of
    // them.
    const auto empty = ProgressPlanner::progress(content, {}, content.manifest.progressVersions(), asOf);
    ASSERT_EQ(empty.size(), 4u);
    for (const auto& [id, entry] : empty) {
        // Three zero counts, four absent dates, and prerequisites met only for "first", which has
        // none to meet.
        EXPECT_EQ(entry, (SkillProgress{id, 0, 0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        id == "first"}))
            << id;
    }

    const auto withFirst = ProgressPlanner::progress(content, {take(1, "first", day(1))},
                                                     content.manifest.progressVersions(), asOf);
    // A ready "first" opens "second" but not "third": having its prerequisites met does not make
    // "second" ready. "foreign" names a skill of another pack, which the local "first" does not
    // satisfy.
    EXPECT_TRUE(withFirst.at("second").prerequisitesMet);
    EXPECT_FALSE(withFirst.at("foreign").prerequisitesMet);
    EXPECT_FALSE(withFirst.at("third").prerequisitesMet);

    // Entries come from the pack's skills, not from the evidence, so a pack without skills gives
    // an empty map.
    EXPECT_TRUE(ProgressPlanner::progress(pack({}), {take(1, "first", day(1))}, {packVersion}, asOf).empty());
}

} // namespace
} // namespace tonemoor
