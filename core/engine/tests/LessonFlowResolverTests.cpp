/*
 * Checks how the current point of a lesson run is turned into what the learner sees: one activity,
 * the plain instructions shown inline before it, and those already read, kept as context. Each
 * test builds steps with the shared fixtures, moves the run forward and resolves it again after
 * each move. The result depends on the run's state as well as its steps, as plain steps are
 * gathered only while the run is presenting.
 */
#include "core/engine/lesson/LessonFlowResolver.h"

#include "core/engine/tests/LessonFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using testing::plainStep;
using testing::runOf;
using testing::startedRun;
using testing::step;

std::vector<std::string> idsOf(const std::vector<StepDefinition>& steps) {
    std::vector<std::string> ids;
    for (const auto& s : steps)
        ids.push_back(s.id);
    return ids;
}

// The expected outcome of one resolve. The terminal flag comes last with a default, so that most
// cases can leave it out.
struct Shown {
    std::vector<std::string> context;
    std::vector<std::string> inlineSteps;
    std::string activity; // "" for none
    LessonPhase phase;
    bool terminalResult = false;
};

void expectFlow(const ResolvedLessonFlow& flow, const Shown& shown) {
    EXPECT_EQ(idsOf(flow.contextSteps), shown.context);
    EXPECT_EQ(idsOf(flow.inlineSteps), shown.inlineSteps);
    // A flow without an activity is compared as an empty ID, which is how the expected side writes
    // it.
    EXPECT_EQ(flow.activity ? flow.activity->id : "", shown.activity);
    EXPECT_EQ(flow.phase, shown.phase);
    EXPECT_EQ(flow.terminalResult, shown.terminalResult);
}

// Works on its own copy, so each variant differs from the base step by this one change.
StepDefinition with(StepDefinition s, const std::function<void(StepDefinition&)>& change) {
    change(s);
    return s;
}

TEST(LessonFlowResolver, OnlyBarePlainInstructionsAreInline) {
    EXPECT_TRUE(LessonFlowResolver::isInlineStep(plainStep("a")));
    // Each entry spoils a single condition of an otherwise inline step, so a failing one points to
    // the check that was lost. The skills list must be present and empty: both a missing list and
    // a filled one rule the step out.
    const StepDefinition notInline[] = {
        with(plainStep("a"), [](StepDefinition& s) { s.type = StepType::demonstration; }),
        with(plainStep("a"), [](StepDefinition& s) { s.outcomeSkills.reset(); }),
        with(plainStep("a"),
             [](StepDefinition& s) { s.outcomeSkills = std::vector<std::string>{"middle-c"}; }),
        with(plainStep("a"), [](StepDefinition& s) { s.trackID = "scale"; }),
        with(plainStep("a"), [](StepDefinition& s) { s.assessmentProfileID = "gentle"; }),
        with(plainStep("a"), [](StepDefinition& s) { s.hardwareControlID = "volume"; }),
        with(plainStep("a"),
             [](StepDefinition& s) { s.presentation->flow->placement = LessonFlowPlacement::activity; }),
        with(plainStep("a"), [](StepDefinition& s) { s.presentation->flow.reset(); }),
        with(plainStep("a"), [](StepDefinition& s) { s.presentation.reset(); }),
    };
    for (const auto& s : notInline)
        EXPECT_FALSE(LessonFlowResolver::isInlineStep(s));
}

TEST(LessonFlowResolver, PlainStepsFoldIntoTheNextActivityAndStayAsContext) {
    StepDefinition result = step("d", StepType::result);
    result.outcomeSkills = std::vector<std::string>{};
    LessonRun run = startedRun(
        {plainStep("a", LessonPhase::listen), plainStep("b"), step("c", StepType::noteSequence), result});

    const ResolvedLessonFlow atA = LessonFlowResolver::resolve(run);
    // Both plain steps are gathered ahead of "c", and the phase is that of "c", not the listen
    // phase of the current step "a".
    expectFlow(atA, {{}, {"a", "b"}, "c", LessonPhase::try_});
    EXPECT_EQ(idsOf(atA.visibleSteps()), (std::vector<std::string>{"a", "b", "c"}));

    // One call, given the ID of the first inline step, passes the whole group: "a" and "b" move
    // from inline to context and "c" becomes current. The visible steps stay the same, so nothing
    // vanishes from the screen.
    ASSERT_TRUE(run.proceedThroughInlineSteps("a"));
    const ResolvedLessonFlow atC = LessonFlowResolver::resolve(run);
    expectFlow(atC, {{"a", "b"}, {}, "c", LessonPhase::try_});
    EXPECT_EQ(idsOf(atC.visibleSteps()), (std::vector<std::string>{"a", "b", "c"}));

    ASSERT_TRUE(run.completeWait());
    expectFlow(LessonFlowResolver::resolve(run), {{}, {}, "d", LessonPhase::result, true});

    ASSERT_TRUE(run.proceed());
    const ResolvedLessonFlow done = LessonFlowResolver::resolve(run);
    // After the last step there is no activity. The phase remains result, but the terminal flag is
    // off again, as there is no step left to carry it.
    expectFlow(done, {{}, {}, "", LessonPhase::result});
    EXPECT_TRUE(done.visibleSteps().empty());
}

TEST(LessonFlowResolver, InlineStepsAreCollectedOnlyWhilePresenting) {
    const std::vector<StepDefinition> steps = {plainStep("a"), plainStep("b"),
                                               step("c", StepType::demonstration)};
    // Before the start, and likewise when paused, "a" is itself the activity and its phase is its
    // own. Nothing is gathered, although "c" could host the steps.
    expectFlow(LessonFlowResolver::resolve(runOf(steps)), {{}, {}, "a", LessonPhase::try_});
    LessonRun paused = startedRun(steps);
    paused.pause();
    expectFlow(LessonFlowResolver::resolve(paused), {{}, {}, "a", LessonPhase::try_});

    LessonRun run = startedRun(steps);
    ASSERT_TRUE(run.proceedThroughInlineSteps("a"));
    EXPECT_EQ(run.state(), LessonRunState::presenting);
    expectFlow(LessonFlowResolver::resolve(run), {{"a", "b"}, {}, "c", LessonPhase::listen});
}

TEST(LessonFlowResolver, ContextIsOnlyThePlainRunRightBeforeTheActivity) {
    // An instruction without the inline presentation counts as an activity. It hosts "a" and also
    // breaks the run of plain steps, so at "play" the context goes back only to "b".
    StepDefinition explained = step("x", StepType::instruction);
    LessonRun run = startedRun({plainStep("a"), explained, plainStep("b"), plainStep("c"),
                                step("play", StepType::guidedPerformance)});
    expectFlow(LessonFlowResolver::resolve(run), {{}, {"a"}, "x", LessonPhase::try_});
    ASSERT_TRUE(run.proceedThroughInlineSteps("a"));
    expectFlow(LessonFlowResolver::resolve(run), {{"a"}, {}, "x", LessonPhase::try_});
    ASSERT_TRUE(run.proceed());
    ASSERT_TRUE(run.proceedThroughInlineSteps("b"));
    expectFlow(LessonFlowResolver::resolve(run), {{"b", "c"}, {}, "play", LessonPhase::play});
}

TEST(LessonFlowResolver, PlainStepsWithNothingToHostThemAreShownOnTheirOwn) {
    // Hardware actions, reflections, results and the end of the lesson do not take in plain steps.
    // The setup phase, which differs from the default of an instruction, shows that each step
    // keeps its own phase.
    const std::vector<StepDefinition> lessons[] = {
        {plainStep("a", LessonPhase::setup), plainStep("b", LessonPhase::setup),
         step("h", StepType::hardwareAction)},
        {plainStep("a", LessonPhase::setup), plainStep("b", LessonPhase::setup),
         step("r", StepType::reflectionConfirmation)},
        {plainStep("a", LessonPhase::setup), plainStep("b", LessonPhase::setup), step("r", StepType::result)},
        {plainStep("a", LessonPhase::setup), plainStep("b", LessonPhase::setup)},
    };
    for (const auto& steps : lessons) {
        LessonRun run = startedRun(steps);
        expectFlow(LessonFlowResolver::resolve(run), {{}, {}, "a", LessonPhase::setup});
        // Without a host the steps are passed one by one, and "b" does not get "a" as context even
        // though it comes right before.
        ASSERT_TRUE(run.proceed());
        expectFlow(LessonFlowResolver::resolve(run), {{}, {}, "b", LessonPhase::setup});
    }
}

TEST(LessonFlowResolver, ThePhaseComesFromTheActivitysFlowOrElseItsType) {
    const struct {
        StepType type;
        LessonPhase phase;
    } rows[] = {
        {StepType::instruction, LessonPhase::try_},
        {StepType::demonstration, LessonPhase::listen},
        {StepType::hardwareAction, LessonPhase::setup},
        {StepType::noteSequence, LessonPhase::try_},
        {StepType::chordSequence, LessonPhase::try_},
        {StepType::rhythmExercise, LessonPhase::play},
        {StepType::velocityExercise, LessonPhase::play},
        {StepType::guidedPerformance, LessonPhase::play},
        {StepType::unguidedChallenge, LessonPhase::play},
        {StepType::reflectionConfirmation, LessonPhase::reflect},
        {StepType::workflowCheck, LessonPhase::try_},
        {StepType::result, LessonPhase::result},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toRaw(row.type));
        StepDefinition s = step("s", row.type);
        EXPECT_EQ(LessonFlowResolver::resolve(runOf({s})).phase, row.phase);
        // A presentation without a flow must give the same phase as none at all. Only a flow
        // overrides the type, so the last check expects reflect for every row.
        s.presentation = LessonPresentation{};
        EXPECT_EQ(LessonFlowResolver::resolve(runOf({s})).phase, row.phase);
        s.presentation->flow = LessonFlow{LessonPhase::reflect, LessonFlowPlacement::activity};
        EXPECT_EQ(LessonFlowResolver::resolve(runOf({s})).phase, LessonPhase::reflect);
    }
}

TEST(LessonFlowResolver, OnlyABareLastResultStepIsTheTerminalResult) {
    StepDefinition bare = step("end", StepType::result);
    bare.outcomeSkills = std::vector<std::string>{};
    // The flag needs a result step in last place, with an empty skills list and no control
    // attached. Each false row breaks one of these. The runs are not started, since the flag
    // depends on the current step and not on the run's progress.
    const struct {
        const char* why;
        std::vector<StepDefinition> steps;
        bool terminal;
    } rows[] = {
        {"bare and last", {bare}, true},
        {"not last", {bare, step("more", StepType::instruction)}, false},
        {"with a control", {with(bare, [](StepDefinition& s) { s.hardwareControlID = "volume"; })}, false},
        {"skills absent", {with(bare, [](StepDefinition& s) { s.outcomeSkills.reset(); })}, false},
        {"with a skill",
         {with(bare, [](StepDefinition& s) { s.outcomeSkills = std::vector<std::string>{"middle-c"}; })},
         false},
        {"not a result",
         {with(bare, [](StepDefinition& s) { s.type = StepType::reflectionConfirmation; })},
         false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LessonFlowResolver::resolve(runOf(row.steps)).terminalResult, row.terminal) << row.why;
}

} // namespace
} // namespace tonemoor
