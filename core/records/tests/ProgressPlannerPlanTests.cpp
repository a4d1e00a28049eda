/*
 * Checks the planner's decisions that build on skill progress: which worlds and lessons are open
 * or complete, which step to play next for readiness, which skills to suggest and which lessons
 * fit the time at hand. Most tests feed hand-made SkillProgress entries from entry() and state(),
 * so they do not depend on how progress is worked out from evidence. The next-step tests pass
 * evidence records instead, through SteppedLesson::next() or straight to the planner. Tables of
 * named cases drive most checks, and the name is printed when a row fails.
 */
#include "core/records/ProgressPlanner.h"
#include "core/records/tests/ProgressFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace fixture;

// A skill counts as ready when readyAt has a value, so leaving the argument out gives an entry
// that exists but is not ready.
SkillProgress entry(const std::string& id, std::optional<Instant> readyAt = std::nullopt) {
    SkillProgress progress{};
    progress.skillID = id;
    progress.readyAt = readyAt;
    progress.prerequisitesMet = true;
    return progress;
}

// Shared by the unlocking, completion and planning tests. "missing" is left out on purpose: a
// skill without an entry has to be treated as not ready, just like "unready".
const SkillProgressMap readiness{{"ready", entry("ready", day(1))},
                                 {"other-ready", entry("other-ready", day(2))},
                                 {"unready", entry("unready")}};

TEST(ProgressPlanner, WorldsAndLessonsOpenWhenEveryPrerequisiteIsReady) {
    struct Case {
        std::vector<std::string> prerequisites;
        bool withProgress;
        bool unlocked;
    };
    // An empty list is open even without progress, while one skill that is unready or has no entry
    // keeps the whole list locked.
    const Case cases[] = {
        {{}, false, true},
        {{"ready"}, false, false},
        {{"ready"}, true, true},
        {{"ready", "other-ready"}, true, true},
        {{"ready", "unready"}, true, false},
        {{"missing"}, true, false},
    };
    for (const auto& [prerequisites, withProgress, unlocked] : cases) {
        // The two branches are of different value kinds, so the expression yields a temporary map,
        // copied from readiness in the true case. Binding it to a const reference keeps it alive
        // until the end of the loop body.
        const SkillProgressMap& progress = withProgress ? readiness : SkillProgressMap{};
        WorldDefinition world{};
        world.prerequisiteSkills = prerequisites;
        // World and lesson get the same prerequisites, so one expected value serves both checks.
        const auto course = lesson("lesson", {}, {}, 5, prerequisites);
        EXPECT_EQ(ProgressPlanner::isWorldUnlocked(world, progress), unlocked)
            << ::testing::PrintToString(prerequisites);
        EXPECT_EQ(ProgressPlanner::isLessonUnlocked(course, progress), unlocked)
            << ::testing::PrintToString(prerequisites);
    }
}

TEST(ProgressPlanner, AWorldIsCompleteWhenItNamesOutcomesAndAllAreReady) {
    // Unlike unlocking, an empty list gives false here: a world that names no outcomes is not
    // complete, even though it names a core lesson.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, false},
        {{"ready"}, true},
        {{"ready", "other-ready"}, true},
        {{"ready", "unready"}, false},
        {{"missing"}, false},
    };
    for (const auto& [outcomes, complete] : cases) {
        WorldDefinition world{};
        world.requiredCoreOutcomes = outcomes;
        world.coreLessonIDs = {"lesson"};
        EXPECT_EQ(ProgressPlanner::isWorldComplete(world, readiness), complete)
            << ::testing::PrintToString(outcomes);
    }
}

const Instant asOf = day(100);

// A lesson whose two played steps must each show readiness for the skill "stepped".
struct SteppedLesson {
    ContentPack content;
    LessonDefinition course;

    SteppedLesson() {
        auto stepped = skill("stepped");
        stepped.requiredReadinessStepIDs = std::vector<std::string>{"play1", "play2"};
        // No step has its own skill list, so all three credit the lesson's single outcome,
        // "stepped". "intro" is not in the required list and should not be returned.
        course = lesson("lesson", {"stepped"},
                        {step("intro", StepType::instruction), step("play1", StepType::noteSequence),
                         step("play2", StepType::chordSequence)});
        // The pack takes a copy of the course. A later change to the course member does not reach
        // content, and the other way round.
        content = pack({stepped}, {course});
        // Adds 1.0.0 to the versions whose records are accepted, beside the pack's own 1.2.0.
        content.manifest.compatibleProgressVersions = std::vector<std::string>{"1.0.0"};
    }

    std::optional<std::string> next(const std::vector<LearningEvidence>& evidence) const {
        return ProgressPlanner::nextReadinessStepID(course, content, evidence, {"stepped"}, asOf);
    }
};

LearningEvidence atStep(std::uint16_t id, const char* stepID) {
    auto record = take(id, "stepped", day(5));
    record.stepID = stepID;
    return record;
}

TEST(ProgressPlanner, NextReadinessStepIsTheFirstRequiredStepWithoutItsEvidence) {
    const SteppedLesson fixture;
    EXPECT_EQ(fixture.next({}), "play1");
    EXPECT_EQ(fixture.next({atStep(1, "play1")}), "play2");
    EXPECT_EQ(fixture.next({atStep(1, "play1"), atStep(2, "play2")}), std::nullopt);
    // Evidence for the second step does not hide the gap at the first; the answer follows the
    // order of the steps, not of the records.
    EXPECT_EQ(fixture.next({atStep(2, "play2")}), "play1");

    using Change = std::function<void(LearningEvidence&)>;
    // Each change spoils one property of a record that would otherwise satisfy "play1". If the
    // planner stopped checking that property, the answer would move on to "play2".
    const std::pair<const char*, Change> missed[] = {
        {"another lesson", [](LearningEvidence& e) { e.lessonID = "elsewhere"; }},
        {"a section", [](LearningEvidence& e) { e.sectionID = "verse"; }},
        {"one hand", [](LearningEvidence& e) { e.partID = "left"; }},
        {"after asOf", [](LearningEvidence& e) { e.recordedAt = asOf.advanced(1); }},
        {"failed", [](LearningEvidence& e) { e.passed = false; }},
        {"another pack", [](LearningEvidence& e) { e.packID = "a50.test.other"; }},
        {"a version not accepted", [](LearningEvidence& e) { e.packVersion = "0.9.0"; }},
        {"another skill", [](LearningEvidence& e) { e.skillID = "unrelated"; }},
        {"a kind the skill does not ask for",
         [](LearningEvidence& e) { e.kind = LearningEvidenceKind::selfConfirmed; }},
        {"no step", [](LearningEvidence& e) { e.stepID.reset(); }},
    };
    for (const auto& [name, change] : missed) {
        // A new record for each row, so the changes do not add up.
        auto record = atStep(1, "play1");
        change(record);
        EXPECT_EQ(fixture.next({record}), "play1") << name;
    }

    // The accepted side of the same limits: a compatible older version, both hands named outright,
    // and a date exactly at asOf, where one second later was refused above.
    auto compatible = atStep(1, "play1");
    compatible.packVersion = "1.0.0";
    compatible.partID = "both";
    compatible.recordedAt = asOf;
    EXPECT_EQ(fixture.next({compatible}), "play2");
}

TEST(ProgressPlanner, NextReadinessStepHonoursPracticeSelectionAndIndependence) {
    SteppedLesson selecting;
    // Sets the demand on the course member alone. The copy inside content does not have it, so the
    // result shows that the demand is read from the lesson passed in.
    selecting.course.steps[1].requiresPracticeSelection = true;
    auto used = atStep(1, "play1");
    used.practiceSelectionUsed = true;
    EXPECT_EQ(selecting.next({atStep(1, "play1")}), "play1");
    EXPECT_EQ(selecting.next({used}), "play2");

    SteppedLesson independent;
    independent.content.skills[0].requiresIndependentReadiness = true;
    // "self-confirmed" is listed so that the hardware confirmation below is an admitted kind;
    // without it that record would be refused for its kind, and the test would say nothing about
    // independence.
    independent.content.skills[0].evidenceRequirements = {"live-note", "self-confirmed"};
    auto timed = atStep(1, "play1");
    timed.mode = AssessmentMode::perform;
    timed.completed = true;
    timed.source = LearningEvidenceSource::timedPerformance;
    timed.passID = uuid(90);
    // Differs from the timed take in mode alone, so mode is what makes it fail.
    auto practised = timed;
    practised.mode = AssessmentMode::practice;
    // Keeps the practice mode and has no pass id or completion, yet counts: the demand for
    // independence applies to played takes, not to confirmations.
    auto confirmed = confirmation(2, "stepped", day(5), LearningEvidenceKind::hardwareConfirmed);
    confirmed.stepID = "play1";
    EXPECT_EQ(independent.next({practised}), "play1");
    EXPECT_EQ(independent.next({timed}), "play2");
    EXPECT_EQ(independent.next({confirmed}), "play2");
}

TEST(ProgressPlanner, NextReadinessStepWalksPractisingStepsAndWantedSkills) {
    auto open = skill("open");
    auto closed = skill("closed");
    // An engaged but empty list, in contrast to "open", which has no list at all. With no list any
    // practising step will do; with an empty one no step is asked for.
    closed.requiredReadinessStepIDs = std::vector<std::string>{};
    const auto content = pack({open, closed});
    struct Case {
        const char* name;
        LessonDefinition course;
        std::set<std::string> wanted;
        std::optional<std::string> next;
    };
    // With no evidence given, the first step that qualifies is the answer. In the first row a, b
    // and c all credit "open" but are of types that do not practise, so d is chosen. In the row
    // crediting "closed" and "open", "closed" asks for no step, and the walk goes on to "open"
    // instead of giving up on step a.
    const Case cases[] = {
        {"instruction, demonstration and result are passed over",
         lesson("l", {},
                {step("a", StepType::instruction, {{"open"}}), step("b", StepType::demonstration, {{"open"}}),
                 step("c", StepType::result, {{"open"}}), step("d", StepType::hardwareAction, {{"open"}})}),
         {"open"},
         "d"},
        {"reflection and workflow steps count",
         lesson("l", {},
                {step("a", StepType::reflectionConfirmation, {{"open"}}),
                 step("b", StepType::workflowCheck, {{"open"}})}),
         {"open"},
         "a"},
        {"an empty required list names no step",
         lesson("l", {}, {step("a", StepType::noteSequence, {{"closed"}})}),
         {"closed"},
         std::nullopt},
        {"a later credited skill can choose the step",
         lesson("l", {}, {step("a", StepType::noteSequence, {{"closed", "open"}})}),
         {"closed", "open"},
         "a"},
        {"a skill not wanted is passed over",
         lesson("l", {}, {step("a", StepType::noteSequence, {{"open"}})}),
         {"closed"},
         std::nullopt},
        {"a skill of another pack is passed over",
         lesson("l", {}, {step("a", StepType::noteSequence, {{"a50.other:open"}})}),
         {"a50.other:open"},
         std::nullopt},
        {"a step without a list credits the lesson's single outcome",
         lesson("l", {"open"}, {step("a", StepType::rhythmExercise)}),
         {"open"},
         "a"},
        {"a step with an empty list credits nothing",
         lesson("l", {"open"},
                {step("a", StepType::rhythmExercise, std::vector<std::string>{}),
                 step("b", StepType::velocityExercise)}),
         {"open"},
         "b"},
        {"a lesson of two outcomes credits only through its steps",
         lesson("l", {"open", "closed"}, {step("a", StepType::guidedPerformance)}),
         {"open"},
         std::nullopt},
    };
    for (const auto& [name, course, wanted, next] : cases)
        EXPECT_EQ(ProgressPlanner::nextReadinessStepID(course, content, {}, wanted, asOf), next) << name;
}

// Sets the fields that suggestions depend on. readyAt stays empty, so a test that needs a ready
// but unmastered skill sets it afterwards.
SkillProgress state(const std::string& id, std::int64_t attempts,
                    std::optional<Instant> masteredAt = std::nullopt,
                    std::optional<Instant> refreshDueAt = std::nullopt, bool prerequisitesMet = true) {
    SkillProgress progress{};
    progress.skillID = id;
    progress.attempts = attempts;
    progress.masteredAt = masteredAt;
    progress.refreshDueAt = refreshDueAt;
    progress.prerequisitesMet = prerequisitesMet;
    return progress;
}

TEST(ProgressPlanner, SuggestionsCoverPlayedSkillsInPriorityThenIdOrder) {
    const Instant now = day(50);
    auto readyOnly = state("ready", 3);
    readyOnly.readyAt = day(40);
    // Listed out of order, with "b" before "a", so the expected order has to come from sorting.
    // "unmapped" has no progress entry below. "mixed" and "hardware" ask for something other than
    // live notes, so they are left out although they are untried and unlocked.
    const std::vector<SkillDefinition> skills{
        skill("b"),
        skill("due"),
        skill("a"),
        skill("later"),
        skill("unset"),
        skill("ready"),
        skill("locked"),
        skill("unmapped"),
        skill("mixed", {"live-note", "self-confirmed"}),
        skill("hardware", {"hardware-confirmed"}),
        skill("tried"),
    };
    // Three things earn a suggestion: no attempts with prerequisites met, attempts without
    // mastery, and mastery with a refresh due. "due" falls due exactly at now and counts; "later"
    // is one second off and does not. "unset" is mastered with no due date, and "locked" lacks its
    // prerequisites.
    const SkillProgressMap progress{
        {"b", state("b", 0)},
        {"a", state("a", 0)},
        {"due", state("due", 4, day(40), now)},
        {"later", state("later", 4, day(40), now.advanced(1))},
        {"unset", state("unset", 4, day(40))},
        {"ready", readyOnly},
        {"locked", state("locked", 0, std::nullopt, std::nullopt, false)},
        {"mixed", state("mixed", 0)},
        {"hardware", state("hardware", 0)},
        {"tried", state("tried", 1)},
    };
    // Sorted by priority, lowest number first, then by id. "ready" shares priority 1 with "tried",
    // since readiness without mastery still calls for practice.
    const std::vector<PracticeSuggestion> expected{
        {"a", "New available skill", 0},
        {"b", "New available skill", 0},
        {"ready", "More independent practice will build confidence", 1},
        {"tried", "More independent practice will build confidence", 1},
        {"due", "Ready for a refresh", 2},
    };
    EXPECT_EQ(ProgressPlanner::suggestions(skills, progress, now), expected);
    EXPECT_TRUE(ProgressPlanner::suggestions(skills, {}, now).empty());
}

TEST(ProgressPlanner, PlannedLessonsFitTheBudgetOnePerSuggestion) {
    const PracticeSuggestion first{"s1", "More independent practice will build confidence", 1};
    const PracticeSuggestion second{"s2", "Ready for a refresh", 2};
    // Names the same skill as the first suggestion but with the reason and priority of a new one.
    // Two rows below use the same lessons with one or the other, so the different choice comes
    // from the suggestion alone.
    const PracticeSuggestion fresh{"s1", "New available skill", 0};
    const std::set<std::string> core{"core"};
    struct Case {
        const char* name;
        std::vector<LessonDefinition> lessons;
        std::vector<PracticeSuggestion> suggestions;
        std::int64_t minutes;
        std::vector<PlannedLesson> expected;
    };
    // In the first row the budget is 10: "six" leaves 4, "five" is too long and "four" just fits.
    // In the second row nothing fits the remaining 4, so the plan stays at one lesson. In the row
    // with the lesson "both", 8 minutes are left after it is planned, so the second suggestion
    // goes without because the lesson is taken, not for lack of time.
    const Case cases[] = {
        {"the second suggestion takes what still fits",
         {lesson("six", {"s1"}, {}, 6), lesson("five", {"s2"}, {}, 5), lesson("four", {"s2"}, {}, 4)},
         {first, second},
         10,
         {{"six", "s1", 6, first.reason}, {"four", "s2", 4, second.reason}}},
        {"nothing fits the rest",
         {lesson("six", {"s1"}, {}, 6), lesson("five", {"s2"}, {}, 5)},
         {first, second},
         10,
         {{"six", "s1", 6, first.reason}}},
        {"the whole budget may be used",
         {lesson("ten", {"s1"}, {}, 10)},
         {first},
         10,
         {{"ten", "s1", 10, first.reason}}},
        {"a lesson without an estimate is never planned",
         {lesson("zero", {"s1"}, {}, 0), lesson("negative", {"s1"}, {}, -3)},
         {first},
         10,
         {}},
        {"no time, no plan", {lesson("one", {"s1"}, {}, 1)}, {first}, 0, {}},
        {"negative time, no plan", {lesson("one", {"s1"}, {}, 1)}, {first}, -5, {}},
        {"a new skill prefers a core lesson",
         {lesson("quick", {"s1"}, {}, 3), lesson("core", {"s1"}, {}, 9)},
         {fresh},
         10,
         {{"core", "s1", 9, fresh.reason}}},
        {"practice prefers the shorter lesson",
         {lesson("quick", {"s1"}, {}, 3), lesson("core", {"s1"}, {}, 9)},
         {first},
         10,
         {{"quick", "s1", 3, first.reason}}},
        {"equal estimates go by id",
         {lesson("m", {"s1"}, {}, 4), lesson("k", {"s1"}, {}, 4), lesson("z", {"s1"}, {}, 4)},
         {first},
         10,
         {{"k", "s1", 4, first.reason}}},
        {"one lesson serves one suggestion",
         {lesson("both", {"s1", "s2"}, {}, 2)},
         {first, second},
         10,
         {{"both", "s1", 2, first.reason}}},
        {"a locked lesson is passed over",
         {lesson("locked", {"s1"}, {}, 2, {"unready"}), lesson("open", {"s1"}, {}, 5, {"ready"})},
         {first},
         10,
         {{"open", "s1", 5, first.reason}}},
        {"a lesson for another skill is passed over", {lesson("other", {"s3"}, {}, 2)}, {first}, 10, {}},
    };
    // Suggestions are served in the order given, so an earlier one has first claim on the minutes.
    // The readiness map decides the row with a locked lesson.
    for (const auto& [name, lessons, suggestions, minutes, expected] : cases)
        EXPECT_EQ(ProgressPlanner::plannedLessons(lessons, suggestions, readiness, minutes, core), expected)
            << name;
}

} // namespace
} // namespace tonemoor
