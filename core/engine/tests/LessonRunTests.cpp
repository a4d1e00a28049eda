/*
 * Drives a lesson run from outside and checks the state, step index, failure count, feedback and
 * interruption reason after each event. Runs come either from a fixture lesson moved forward by
 * events, or from a hand-built checkpoint passed to `LessonRun::restore`, which reaches states and
 * counts that would be awkward to play into. Tables pair each case with its expected outcome, and
 * whole-run equality shows that a refused event changed nothing. The later tests cover the way
 * back: a run to a checkpoint, a checkpoint to JSON, and both back again, with the checkpoints
 * that must be refused. Several tables are indexed by the numeric value of the state, so they
 * depend on its declaration order.
 */
#include "core/engine/lesson/LessonRun.h"

#include "core/engine/tests/LessonFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using testing::lessonOf;
using testing::plainStep;
using testing::runOf;
using testing::startedRun;
using testing::step;
using State = LessonRunState;

// The two ends of the integer range are used in checkpoints, where a count or index can hold a
// value that no played run would reach.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
// Compared word for word with the reason `restore` gives a run it turns into an interrupted one,
// so a change of wording there must be repeated here.
const std::string restoredReason =
    "The app closed during this step. Restart it with fresh keys; completed results remain saved.";

// Sets just the verdict and the text; whatever else an assessment holds keeps its default value.
PerformanceAssessment assessment(bool passed, std::string feedback) {
    PerformanceAssessment result;
    result.passed = passed;
    result.feedback = std::move(feedback);
    return result;
}

// The defaults describe a step without failures, feedback or confirmations. An absent step ID
// belongs with an index equal to the number of steps, which is how a finished run is written.
LessonRunCheckpoint checkpointAt(std::optional<std::string> stepID, std::int64_t stepIndex, State state,
                                 std::int64_t failedAttempts = 0, std::optional<std::string> feedback = {},
                                 std::set<std::string> confirmed = {}) {
    return {std::move(stepID), stepIndex, state, failedAttempts, std::move(feedback), std::move(confirmed)};
}

// A run standing on `first` in `state`, with a played step after it. No run for a played
// step in `presenting`: such a step is always entered in `attempting`.
std::optional<LessonRun> runIn(State state, const StepDefinition& first) {
    // The second step gives a finishing event somewhere to go: without it the run would complete
    // instead of standing at index 1. Being a played step, it is entered in `attempting`, which is
    // what `atNext` in the event table expects.
    const LessonDefinition lesson = lessonOf({first, step("next", StepType::noteSequence)});
    const bool played = isMusicalActivity(first.type);
    std::optional<LessonRun> run = LessonRun::make(lesson);
    switch (state) {
    case State::ready:
        break;
    case State::presenting:
        if (played)
            return std::nullopt;
        run->start();
        break;
    case State::attempting:
        if (played) {
            run->start();
        } else {
            // Starting a shown step leads to `presenting`, so `attempting` is reached by way of
            // `feedback` and a retry. `feedback` is a state that `restore` hands back unchanged.
            run = LessonRun::restore(lesson, checkpointAt(first.id, 0, State::feedback, 0, "Again."));
            run->retry();
        }
        break;
    case State::feedback:
        // One failure is still within a retry limit of 1, so the table's `retry` row is accepted
        // from here; with two it would be over the limit.
        run = LessonRun::restore(lesson, checkpointAt(first.id, 0, State::feedback, 1, "Again."));
        break;
    case State::paused:
        run->start();
        run->pause();
        break;
    case State::interrupted:
        run->start();
        run->interrupt("The keyboard was unplugged.");
        break;
    case State::completed:
        // Index 2 is one past the last of the two steps, the position of a completed run, and so
        // there is no step ID.
        run = LessonRun::restore(lesson, checkpointAt(std::nullopt, 2, State::completed));
        break;
    case State::exhausted:
        // Two failures are one more than the limit of 1 that the failing and restarting rows give
        // their step, the count at which such a step is exhausted in play.
        run = LessonRun::restore(lesson, checkpointAt(first.id, 0, State::exhausted, 2));
        break;
    }
    // Guards the setup itself: if a route above ended in another state, a table row would be
    // judged against the wrong column. It is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    EXPECT_EQ(run->state(), state);
    return run;
}

TEST(LessonRun, StatesHaveTheirRawTexts) {
    // Indexed by the numeric value of the state, so the texts must stand in declaration order.
    // These texts are also what a checkpoint's JSON stores, so renaming one would make saved runs
    // unreadable.
    const std::array<std::string_view, 8> raw = {"ready",  "presenting",  "attempting", "feedback",
                                                 "paused", "interrupted", "completed",  "exhausted"};
    for (const State state : allCases<State>()) {
        EXPECT_EQ(toRaw(state), raw[static_cast<std::size_t>(state)]);
        EXPECT_EQ(fromRaw<State>(raw[static_cast<std::size_t>(state)]), state);
    }
    // The lookup is case-sensitive: "ready" is a state and "Ready" is not.
    EXPECT_FALSE(fromRaw<State>("Ready").has_value());
}

TEST(LessonRun, StartsReadyOnTheFirstStepOfALessonWithSteps) {
    // A lesson without steps yields no run at all, so a run that exists has a first step to stand
    // on.
    EXPECT_FALSE(LessonRun::make(lessonOf({})).has_value());

    const LessonRun run = runOf({step("a", StepType::instruction), step("b", StepType::result)});
    EXPECT_EQ(run.state(), State::ready);
    EXPECT_EQ(run.stepIndex(), 0);
    EXPECT_EQ(run.failedAttempts(), 0);
    EXPECT_FALSE(run.feedback().has_value());
    EXPECT_FALSE(run.interruptionReason().has_value());
    EXPECT_TRUE(run.confirmedStepIDs().empty());
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(run.currentStep(), nullptr);
    EXPECT_EQ(run.currentStep()->id, "a");
    EXPECT_FALSE(run.isCompleted());
    EXPECT_FALSE(run.canRetry());
}

TEST(LessonRun, EachStepTypeIsEnteredInItsOwnState) {
    // Goes through all step types, so a newly added one is checked against `isMusicalActivity`
    // without a change here.
    for (const StepType type : allCases<StepType>()) {
        LessonRun run = runOf({step("a", type)});
        EXPECT_TRUE(run.start()) << toRaw(type);
        EXPECT_EQ(run.state(), isMusicalActivity(type) ? State::attempting : State::presenting)
            << toRaw(type);
        // The first start has already left `ready`, the one state in which starting is accepted.
        EXPECT_FALSE(run.start()) << toRaw(type);
    }
}

// Every event in every state, on a step whose type suits the event. A refused event
// returns false and leaves the whole run as it was.
TEST(LessonRun, EveryEventIsAcceptedOnlyInItsStates) {
    // What an accepted event leaves behind. The default index 0 means the run still stands on its
    // first step.
    struct After {
        State state;
        std::int64_t stepIndex = 0;
    };
    // An empty optional marks a refusal, so a single table entry says both whether the event is
    // accepted and where it leads.
    constexpr std::optional<After> refused;
    const std::optional<After> atNext = After{State::attempting, 1};
    const auto stay = [](State state) { return std::optional<After>(After{state}); };

    const struct {
        const char* name;
        StepDefinition first;
        std::function<bool(LessonRun&)> event;
        // By state, in declaration order: ready, presenting, attempting, feedback, paused,
        // interrupted, completed, exhausted.
        std::array<std::optional<After>, 8> after;
    } rows[] = {
        {"start",
         step("s", StepType::instruction),
         [](LessonRun& r) { return r.start(); },
         {stay(State::presenting), refused, refused, refused, refused, refused, refused, refused}},
        {"proceed",
         step("s", StepType::instruction),
         [](LessonRun& r) { return r.proceed(); },
         {refused, atNext, refused, refused, refused, refused, refused, refused}},
        {"confirm",
         step("s", StepType::reflectionConfirmation),
         [](LessonRun& r) { return r.confirm(); },
         {refused, atNext, refused, refused, refused, refused, refused, refused}},
        {"completeWorkflow",
         step("s", StepType::workflowCheck),
         [](LessonRun& r) { return r.completeWorkflow(); },
         {refused, atNext, refused, refused, refused, refused, refused, refused}},
        {"completeWait",
         step("s", StepType::noteSequence),
         [](LessonRun& r) { return r.completeWait(); },
         {refused, refused, atNext, refused, refused, refused, refused, refused}},
        {"fail",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) { return r.fail("Too early."); },
         {refused, refused, stay(State::feedback), refused, refused, refused, refused, refused}},
        {"record a failed take",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) { return r.record(assessment(false, "Some notes were missed.")); },
         {refused, refused, stay(State::feedback), refused, refused, refused, refused, refused}},
        {"record a passed take",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) { return r.record(assessment(true, "The notes matched this exercise.")); },
         {refused, refused, atNext, refused, refused, refused, refused, refused}},
        {"retry",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) { return r.retry(); },
         {refused, refused, refused, stay(State::attempting), refused, refused, refused, refused}},
        {"restartStep on a played step",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) { return r.restartStep(); },
         {refused, refused, stay(State::attempting), stay(State::attempting), stay(State::attempting),
          stay(State::attempting), refused, stay(State::attempting)}},
        {"restartStep on a shown step",
         step("s", StepType::instruction, 1),
         [](LessonRun& r) { return r.restartStep(); },
         {refused, stay(State::presenting), stay(State::presenting), stay(State::presenting),
          stay(State::presenting), stay(State::presenting), refused, stay(State::presenting)}},
        {"interrupt",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) {
             // The event's outcome is read from the run: any difference counts as accepted. The
             // reason given here differs from the one `runIn` uses, so interrupting an already
             // interrupted run still shows as a change, through its replaced reason.
             const LessonRun before = r;
             r.interrupt("Another program took the keyboard.");
             return r != before;
         },
         {refused, refused, stay(State::interrupted), stay(State::interrupted), stay(State::interrupted),
          stay(State::interrupted), refused, stay(State::interrupted)}},
        {"pause",
         step("s", StepType::instruction, 1),
         [](LessonRun& r) { return r.pause(); },
         {refused, stay(State::paused), stay(State::paused), stay(State::paused), refused, refused, refused,
          refused}},
        {"resume",
         step("s", StepType::noteSequence, 1),
         [](LessonRun& r) { return r.resume(); },
         {refused, refused, refused, refused, stay(State::attempting), stay(State::attempting), refused,
          refused}},
        {"proceedThroughInlineSteps",
         plainStep("s"),
         [](LessonRun& r) { return r.proceedThroughInlineSteps("s"); },
         {refused, atNext, refused, refused, refused, refused, refused, refused}},
    };

    for (const auto& row : rows) {
        for (const State state : allCases<State>()) {
            std::optional<LessonRun> run = runIn(state, row.first);
            // A played step has no run in `presenting`, so that column is skipped for such rows.
            // The `refused` written there just fills the place and is never checked.
            if (!run)
                continue;
            // Copied before the event runs, because the event changes the run in place.
            const LessonRun before = *run;
            const auto& expected = row.after[static_cast<std::size_t>(state)];
            const bool accepted = row.event(*run);
            // The trace covers only the expectations that follow it in this scope, so it has to
            // come before them.
            SCOPED_TRACE(std::string(row.name) + " in " + std::string(toRaw(state)));
            EXPECT_EQ(accepted, expected.has_value());
            if (expected) {
                EXPECT_EQ(run->state(), expected->state);
                EXPECT_EQ(run->stepIndex(), expected->stepIndex);
            } else {
                // Comparing the whole run also catches a refused event that leaves the state alone
                // but touches the failure count, the feedback or the confirmed steps.
                EXPECT_EQ(*run, before);
            }
        }
    }
}

TEST(LessonRun, StepsAreFinishedOnlyTheWayTheirTypeAllows) {
    // Unscoped, so a value converts to the number shown in the trace: 0 for `proceed`, 1 for
    // `confirm`, 2 for `completeWorkflow` and 3 for `completeWait`.
    enum Event { proceed, confirm, completeWorkflow, completeWait };
    const struct {
        StepType type;
        // An empty list means that none of the four events finishes the step. A guided
        // performance, for example, is left through a recorded take that passed.
        std::vector<Event> accepted;
    } rows[] = {
        {StepType::instruction, {proceed}},
        {StepType::demonstration, {proceed}},
        {StepType::hardwareAction, {confirm}},
        {StepType::noteSequence, {completeWait}},
        {StepType::chordSequence, {completeWait}},
        {StepType::rhythmExercise, {}},
        {StepType::velocityExercise, {}},
        {StepType::guidedPerformance, {}},
        {StepType::unguidedChallenge, {}},
        {StepType::reflectionConfirmation, {confirm}},
        {StepType::workflowCheck, {completeWorkflow}},
        {StepType::result, {proceed}},
    };
    for (const auto& row : rows) {
        for (const Event event : {proceed, confirm, completeWorkflow, completeWait}) {
            // The step that follows is a shown one, so an accepted event ends in `presenting`
            // whatever the first type was. With a single step the index would also become 1, but
            // the run would be completed.
            LessonRun run = startedRun({step("s", row.type), step("next", StepType::result)});
            const LessonRun before = run;
            const bool accepted = event == proceed            ? run.proceed()
                                  : event == confirm          ? run.confirm()
                                  : event == completeWorkflow ? run.completeWorkflow()
                                                              : run.completeWait();
            const bool expected =
                std::find(row.accepted.begin(), row.accepted.end(), event) != row.accepted.end();
            SCOPED_TRACE(std::string(toRaw(row.type)) + " event " + std::to_string(event));
            EXPECT_EQ(accepted, expected);
            if (expected) {
                EXPECT_EQ(run.stepIndex(), 1);
                EXPECT_EQ(run.state(), State::presenting);
            } else {
                EXPECT_EQ(run, before);
            }
        }
    }
}

TEST(LessonRun, ConfirmingRemembersTheStepAndTheLastStepCompletesTheRun) {
    LessonRun run =
        startedRun({step("plug-in", StepType::hardwareAction), step("think", StepType::instruction),
                    step("reflect", StepType::reflectionConfirmation), step("done", StepType::result)});
    EXPECT_TRUE(run.confirm());
    EXPECT_TRUE(run.proceed());
    EXPECT_TRUE(run.confirm());
    // Confirming records the step's ID and proceeding does not, so "think" is missing although it
    // has been passed.
    EXPECT_EQ(run.confirmedStepIDs(), (std::set<std::string>{"plug-in", "reflect"}));
    EXPECT_EQ(run.currentStep()->id, "done");

    EXPECT_TRUE(run.proceed());
    EXPECT_TRUE(run.isCompleted());
    // The index ends one past the last step: four steps have indexes 0 to 3, and a completed run
    // stands at 4 with no current step.
    EXPECT_EQ(run.stepIndex(), 4);
    EXPECT_EQ(run.currentStep(), nullptr);
    EXPECT_EQ(run.checkpoint(),
              checkpointAt(std::nullopt, 4, State::completed, 0, std::nullopt, {"plug-in", "reflect"}));
}

TEST(LessonRun, FailuresBeyondTheRetryLimitExhaustTheStep) {
    // The limit counts retries, not attempts. With a limit of 2, the first and second failures
    // lead to `feedback` and the third exhausts the step with a count of 3. With 0 the inner loop
    // does not run and the first failure exhausts it.
    for (const std::int64_t retryLimit : {0, 1, 2}) {
        SCOPED_TRACE(retryLimit);
        LessonRun run = startedRun({step("s", StepType::rhythmExercise, retryLimit)});
        for (std::int64_t failure = 1; failure <= retryLimit; ++failure) {
            EXPECT_TRUE(run.fail("Too early."));
            EXPECT_EQ(run.state(), State::feedback);
            EXPECT_EQ(run.failedAttempts(), failure);
            EXPECT_EQ(run.feedback(), "Too early.");
            EXPECT_TRUE(run.canRetry());
            EXPECT_TRUE(run.retry());
            EXPECT_EQ(run.state(), State::attempting);
            // A retry clears the feedback but keeps the count; otherwise the limit would never be
            // reached.
            EXPECT_EQ(run.failedAttempts(), failure);
            EXPECT_FALSE(run.feedback().has_value());
        }
        // The last failure arrives as a failed take instead of through `fail`, which shows that
        // both add to the same count and fall under the same limit.
        EXPECT_TRUE(run.record(assessment(false, "Keep the silent gap between the shown notes.")));
        EXPECT_EQ(run.state(), State::exhausted);
        EXPECT_EQ(run.failedAttempts(), retryLimit + 1);
        EXPECT_EQ(run.feedback(), "Keep the silent gap between the shown notes.");
        EXPECT_FALSE(run.canRetry());

        EXPECT_TRUE(run.restartStep());
        EXPECT_EQ(run.state(), State::attempting);
        // Restarting gives the step its full number of retries back, unlike retrying or resuming,
        // which keep the count.
        EXPECT_EQ(run.failedAttempts(), 0);
        EXPECT_FALSE(run.feedback().has_value());
    }
}

TEST(LessonRun, APassedTakeMovesOnAndForgetsTheFailures) {
    LessonRun run =
        startedRun({step("s", StepType::guidedPerformance, 3), step("t", StepType::demonstration)});
    EXPECT_TRUE(
        run.record(assessment(false, "Some target notes were missed. Try the highlighted notes again.")));
    EXPECT_EQ(run.feedback(), "Some target notes were missed. Try the highlighted notes again.");
    EXPECT_TRUE(run.retry());
    // The count belongs to the step, so it goes back to 0 on the next one. The text of a passed
    // take is not kept as feedback either.
    EXPECT_TRUE(run.record(assessment(true, "The notes matched this exercise.")));
    EXPECT_EQ(run.state(), State::presenting);
    EXPECT_EQ(run.stepIndex(), 1);
    EXPECT_EQ(run.failedAttempts(), 0);
    EXPECT_FALSE(run.feedback().has_value());
}

TEST(LessonRun, PausingAndInterruptingKeepTheFailedAttempts) {
    LessonRun run = startedRun({step("s", StepType::noteSequence, 5)});
    run.fail("Too late.");
    EXPECT_TRUE(run.pause());
    EXPECT_EQ(run.state(), State::paused);
    // Pausing from `feedback` drops the text, and resuming leads to a new attempt rather than back
    // to the feedback. Only the count carries over.
    EXPECT_FALSE(run.feedback().has_value());
    EXPECT_TRUE(run.resume());
    EXPECT_EQ(run.state(), State::attempting);
    EXPECT_EQ(run.failedAttempts(), 1);

    run.interrupt("The keyboard was unplugged.");
    // An interruption during an interruption is accepted, and the newer reason replaces the older
    // one.
    run.interrupt("The audio output changed.");
    EXPECT_EQ(run.state(), State::interrupted);
    EXPECT_EQ(run.interruptionReason(), "The audio output changed.");
    EXPECT_TRUE(run.resume());
    EXPECT_EQ(run.state(), State::attempting);
    EXPECT_FALSE(run.interruptionReason().has_value());
    EXPECT_EQ(run.failedAttempts(), 1);

    // With a limit of 0 a single failure exhausts the step. Interrupting and then resuming leads
    // from there to `attempting` with the count still at 1, while restarting, as below, sets it to
    // 0.
    LessonRun exhausted = startedRun({step("s", StepType::noteSequence, 0)});
    exhausted.fail("Too late.");
    exhausted.interrupt("The keyboard was unplugged.");
    EXPECT_EQ(exhausted.state(), State::interrupted);
    EXPECT_FALSE(exhausted.feedback().has_value());
    EXPECT_TRUE(exhausted.resume());
    EXPECT_EQ(exhausted.state(), State::attempting);
    EXPECT_EQ(exhausted.failedAttempts(), 1);

    exhausted.interrupt("The keyboard was unplugged.");
    EXPECT_TRUE(exhausted.restartStep());
    EXPECT_EQ(exhausted.state(), State::attempting);
    EXPECT_EQ(exhausted.failedAttempts(), 0);
    EXPECT_FALSE(exhausted.interruptionReason().has_value());
}

TEST(LessonRun, AnAttemptCountRestoredAtTheLargestValueNeverWraps) {
    for (const std::int64_t retryLimit : {std::int64_t{1}, int64Max}) {
        SCOPED_TRACE(retryLimit);
        const LessonDefinition lesson = lessonOf({step("s", StepType::noteSequence, retryLimit)});
        auto run = LessonRun::restore(lesson, checkpointAt("s", 0, State::feedback, int64Max, "Again."));
        ASSERT_TRUE(run.has_value());
        // A count equal to the limit still allows a retry. The largest count is far above a limit
        // of 1, but equal to a limit of `int64Max`.
        EXPECT_EQ(run->canRetry(), retryLimit == int64Max);
        // Builds an attempt that already carries the largest count: resuming after the
        // interruption keeps the count, where a restart would clear it.
        run = LessonRun::restore(lesson, checkpointAt("s", 0, State::exhausted, int64Max));
        run->interrupt("The keyboard was unplugged.");
        run->resume();
        ASSERT_EQ(run->state(), State::attempting);
        EXPECT_TRUE(run->fail("Too late."));
        // One more failure has no larger number to move to, and signed overflow is undefined in
        // C++. The count therefore stays where it is and the step is exhausted, even with the
        // limit at `int64Max`, which the count does not exceed.
        EXPECT_EQ(run->state(), State::exhausted);
        EXPECT_EQ(run->failedAttempts(), int64Max);
    }
}

TEST(LessonRun, InlineStepsArePassedTogetherOntoTheirActivity) {
    const std::vector<StepDefinition> steps = {
        plainStep("a"), plainStep("b"), step("c", StepType::noteSequence), step("d", StepType::result)};
    LessonRun run = startedRun(steps);
    // The ID must be that of the current step. The run stands on "a", so a call naming "b" is
    // refused although "b" is inline too.
    EXPECT_FALSE(run.proceedThroughInlineSteps("b"));
    EXPECT_TRUE(run.proceedThroughInlineSteps("a"));
    // Passes "a" and "b" in one call, from index 0 to 2, and enters the played step "c" in
    // `attempting`. Started from "b", as below, the same call passes just that one step.
    EXPECT_EQ(run.stepIndex(), 2);
    EXPECT_EQ(run.state(), State::attempting);

    LessonRun fromSecond = startedRun(steps);
    fromSecond.proceed();
    EXPECT_TRUE(fromSecond.proceedThroughInlineSteps("b"));
    EXPECT_EQ(fromSecond.stepIndex(), 2);

    // In each lesson "a" is the current step, so the ID is never the cause of the refusal. It lies
    // in the first step not being inline, or in the inline step not leading to a played one.
    const std::vector<StepDefinition> refusedLessons[] = {
        {step("a", StepType::demonstration), step("c", StepType::noteSequence)}, // nothing inline
        {plainStep("a"), step("h", StepType::hardwareAction)},                   // no activity to host it
        {plainStep("a"), step("r", StepType::result)},
        {plainStep("a")},
    };
    for (const auto& lesson : refusedLessons) {
        LessonRun refused = startedRun(lesson);
        const LessonRun before = refused;
        EXPECT_FALSE(refused.proceedThroughInlineSteps("a")) << lesson.back().id;
        EXPECT_EQ(refused, before);
    }
}

TEST(LessonRun, CheckpointJsonIsDeterministicAndOmitsAbsentTexts) {
    // The IDs are given out of order to show that they are written sorted. The order is by
    // character value, which puts the capital of "Mid" before "alpha".
    const LessonRunCheckpoint full =
        checkpointAt("s2", 2, State::feedback, 1, "Too \"early\".", {"zeta", "alpha", "Mid"});
    const std::string fullJson = R"({"stepID":"s2","stepIndex":2,"state":"feedback","failedAttempts":1,)"
                                 R"("feedback":"Too \"early\".","confirmedStepIDs":["Mid","alpha","zeta"]})";
    // An exact text comparison, so the order of the keys and the absence of spaces are part of
    // what is checked.
    EXPECT_EQ(encodeJson(full), fullJson);
    EXPECT_EQ(decodeJson<LessonRunCheckpoint>(fullJson), full);

    // The absent step ID and feedback leave out their keys altogether, while an empty set of
    // confirmed steps is still written as an empty list.
    const LessonRunCheckpoint finished = checkpointAt(std::nullopt, 3, State::completed);
    const std::string finishedJson =
        R"({"stepIndex":3,"state":"completed","failedAttempts":0,"confirmedStepIDs":[]})";
    EXPECT_EQ(encodeJson(finished), finishedJson);
    EXPECT_EQ(decodeJson<LessonRunCheckpoint>(finishedJson), finished);

    // Written by hand or by an older build: any order, repeats, nulls for absent texts.
    EXPECT_EQ(
        decodeJson<LessonRunCheckpoint>(
            R"({"confirmedStepIDs":["zeta","alpha","zeta","Mid"],"failedAttempts":1.0,"feedback":"Too \"early\".",)"
            R"("state":"feedback","stepIndex":2e0,"stepID":"s2","extra":true})"),
        full);
    // A null text decodes to the same checkpoint as a missing key, so both forms of a finished run
    // are equal.
    EXPECT_EQ(
        decodeJson<LessonRunCheckpoint>(
            R"({"stepID":null,"stepIndex":3,"state":"completed","failedAttempts":0,"feedback":null,"confirmedStepIDs":[]})"),
        finished);
}

TEST(LessonRun, MalformedCheckpointJsonFailsToDecode) {
    // Step ID and feedback may be missing; the other four keys may not. Counts must be whole
    // numbers within 64 bits: 0.5 is not whole and 1e19 is above the largest value, about 9.22e18,
    // while 1.0 and 2e0 decode in the test above. Whether the values suit a lesson is left to
    // `restore`.
    const std::string broken[] = {
        R"({"stepIndex":0,"state":"ready","failedAttempts":0})",
        R"({"stepIndex":0,"state":"ready","confirmedStepIDs":[]})",
        R"({"state":"ready","failedAttempts":0,"confirmedStepIDs":[]})",
        R"({"stepIndex":0,"failedAttempts":0,"confirmedStepIDs":[]})",
        R"({"stepIndex":0,"state":"Ready","failedAttempts":0,"confirmedStepIDs":[]})",
        R"({"stepIndex":0.5,"state":"ready","failedAttempts":0,"confirmedStepIDs":[]})",
        R"({"stepIndex":1e19,"state":"ready","failedAttempts":0,"confirmedStepIDs":[]})",
        R"({"stepIndex":0,"state":"ready","failedAttempts":"0","confirmedStepIDs":[]})",
        R"({"stepIndex":0,"state":"ready","failedAttempts":0,"confirmedStepIDs":[1]})",
        R"({"stepIndex":0,"state":"ready","failedAttempts":0,"confirmedStepIDs":"a"})",
        R"({"stepID":4,"stepIndex":0,"state":"ready","failedAttempts":0,"confirmedStepIDs":[]})",
        R"([])",
    };
    for (const auto& json : broken)
        EXPECT_THROW(decodeJson<LessonRunCheckpoint>(json), DecodingError) << json;
}

TEST(LessonRun, ARestoredRunNeverResumesMidAttempt) {
    const LessonDefinition lesson =
        lessonOf({step("read", StepType::instruction, 2), step("play", StepType::guidedPerformance, 2)});
    // A step's type matters as well as the saved state: `presenting` survives on the instruction
    // at index 0 but turns into `interrupted` on the performance at index 1, since a played step
    // is never presented. `attempting` and `paused` come back interrupted, so the learner has to
    // resume or restart.
    const struct {
        std::int64_t stepIndex;
        State saved;
        State restored;
    } rows[] = {
        {0, State::ready, State::ready},
        {0, State::presenting, State::presenting},
        {1, State::presenting, State::interrupted},
        {1, State::attempting, State::interrupted},
        {0, State::paused, State::interrupted},
        {1, State::paused, State::interrupted},
        {0, State::interrupted, State::interrupted},
        {1, State::feedback, State::feedback},
        {1, State::exhausted, State::exhausted},
        {0, State::feedback, State::feedback},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(toRaw(row.saved)) + " at " + std::to_string(row.stepIndex));
        // Taken from the lesson by index, because `restore` refuses a checkpoint whose ID and
        // index name different steps.
        const std::string id = lesson.steps[static_cast<std::size_t>(row.stepIndex)].id;
        // Count, feedback and confirmed steps are carried over whatever the state. The state is
        // not worked out again from the count: two failures with a limit of 2 come back as
        // `feedback` or as `exhausted`, just as saved.
        const auto run = LessonRun::restore(
            lesson, checkpointAt(id, row.stepIndex, row.saved, 2, "Hold longer.", {"read"}));
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->state(), row.restored);
        EXPECT_EQ(run->stepIndex(), row.stepIndex);
        EXPECT_EQ(run->failedAttempts(), 2);
        EXPECT_EQ(run->feedback(), "Hold longer.");
        EXPECT_EQ(run->confirmedStepIDs(), std::set<std::string>{"read"});
        // A checkpoint has no field for the interruption reason, so even a run saved as
        // interrupted returns with the standard text instead of its own.
        if (row.restored == State::interrupted)
            EXPECT_EQ(run->interruptionReason(), restoredReason);
        else
            EXPECT_FALSE(run->interruptionReason().has_value());
    }

    const auto completed = LessonRun::restore(lesson, checkpointAt(std::nullopt, 2, State::completed));
    ASSERT_TRUE(completed.has_value());
    EXPECT_TRUE(completed->isCompleted());
}

TEST(LessonRun, ACheckpointRestoresTheRunItCameFrom) {
    LessonRun run =
        startedRun({step("plug-in", StepType::hardwareAction), step("read", StepType::instruction, 1),
                    step("play", StepType::chordSequence, 1)});
    // Moves on to "read" in `presenting`, which `restore` keeps. Equality would not hold for a run
    // saved in the middle of an attempt, as that returns interrupted.
    run.confirm();
    const std::string json = encodeJson(run.checkpoint());
    EXPECT_EQ(LessonRun::restore(run.lesson(), decodeJson<LessonRunCheckpoint>(json)), run);

    run.proceed();
    // The first failure is within the limit of 1, so the run is saved in `feedback`, with a count,
    // a text and a confirmed step to bring back.
    run.fail("Play the chord notes closer together.");
    EXPECT_EQ(LessonRun::restore(run.lesson(), run.checkpoint()), run);
}

TEST(LessonRun, ACheckpointThatDoesNotFitTheLessonIsRefused) {
    // With two steps, indexes 0 and 1 need the matching step ID, and index 2 is valid only without
    // an ID and as `completed`.
    const LessonDefinition lesson =
        lessonOf({step("a", StepType::instruction), step("b", StepType::noteSequence)});
    // Each row breaks one of the rules for fitting a lesson. The extreme indexes matter because
    // the index selects a step and so has to be checked against the number of steps first.
    const struct {
        const char* why;
        LessonRunCheckpoint checkpoint;
    } rows[] = {
        {"step ID of another step", checkpointAt("a", 1, State::presenting)},
        {"step ID missing inside the steps", checkpointAt(std::nullopt, 0, State::presenting)},
        {"step ID past the end", checkpointAt("b", 2, State::completed)},
        {"past the end but not completed", checkpointAt(std::nullopt, 2, State::ready)},
        {"completed inside the steps", checkpointAt("b", 1, State::completed)},
        {"negative failed attempts", checkpointAt("a", 0, State::feedback, -1)},
        {"least failed attempts", checkpointAt("a", 0, State::feedback, int64Min)},
        {"negative index", checkpointAt("a", -1, State::presenting)},
        {"least index", checkpointAt(std::nullopt, int64Min, State::completed)},
        {"index beyond the end", checkpointAt(std::nullopt, 3, State::completed)},
        {"largest index", checkpointAt(std::nullopt, int64Max, State::completed)},
        {"confirmed ID of no step", checkpointAt("b", 1, State::attempting, 0, std::nullopt, {"a", "gone"})},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(LessonRun::restore(lesson, row.checkpoint).has_value()) << row.why;
    // Index 0 equals the number of steps here, so this checkpoint has the form of a finished run.
    // It is still refused, because a lesson without steps has no run.
    EXPECT_FALSE(
        LessonRun::restore(lessonOf({}), checkpointAt(std::nullopt, 0, State::completed)).has_value());
}

} // namespace
} // namespace tonemoor
