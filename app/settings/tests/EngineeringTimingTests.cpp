/*
 * Checks the rules of the timing check and its lesson flow preview without a view or an audio
 * engine. The caller applies run actions and hands in assessments; the panel is then derived from
 * the state and the connection, and names the one action its button would apply next. The tests
 * follow that loop by hand through a four-step lesson. The enabled controls and the result texts
 * come from separate functions that keep no state.
 */
#include "app/settings/EngineeringTiming.h"
#include "app/settings/tests/SettingsFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace ET = EngineeringTiming;
using ET::RunAction;

StepDefinition step(std::string id, StepType type, std::int64_t retryLimit = 0) {
    StepDefinition s;
    s.id = id;
    s.type = type;
    s.instructions = "Do " + id + ".";
    s.retryLimit = retryLimit;
    return s;
}

// One step of each kind the panel words differently, ending in the step that is attempted. That
// last step allows one retry, which the flow test uses up.
LessonDefinition lesson() {
    LessonDefinition l;
    l.id = "eng";
    l.title = "Engineering";
    l.steps = {step("intro", StepType::instruction), step("panel", StepType::hardwareAction),
               step("flow", StepType::workflowCheck), step("play", StepType::noteSequence, 1)};
    return l;
}

// Extra notes matter here by their number alone, so the indices are left at zero.
PerformanceAssessment assessment(bool passed, double accuracy = 1, std::size_t extras = 0) {
    PerformanceAssessment a;
    a.passed = passed;
    a.noteAccuracy = accuracy;
    a.extraPlayedIndices.resize(extras);
    a.feedback = passed ? "All notes matched." : "Some notes were missed.";
    return a;
}

TEST(EngineeringTiming, ControlsAreEnabledByTheTrackTheConnectionAndTheTake) {
    TrackDefinition plain = settingsfixtures::threeNotes();
    TrackDefinition backed = plain;
    TrackNote bass = settingsfixtures::playerNote("bass", 40, 0);
    bass.part = "backing";
    backed.notes.push_back(bass);
    backed.backingAudio.push_back(BackingAudioCue{});
    const AudioMediaMap media{{"groove", "/packs/eng/groove.wav"}};

    // The tracks are held by reference, so both must outlive the table. The expected flags go, in
    // order, with backing notes, a cue that has media, an idle connected A50, and a running take.
    struct Case {
        const char* name;
        const TrackDefinition& track;
        AudioMediaMap media;
        bool connected, running;
        ET::Controls expected;
    };
    // The second and third rows differ in the media map alone, so the second flag depends on the
    // media and not just on the cue. A running take turns off the first three flags, while a
    // missing A50 leaves the two backing choices open.
    const Case cases[] = {
        {"plain track, idle", plain, media, true, false, {false, false, true, false}},
        {"backing notes and a cue with media", backed, media, true, false, {true, true, true, false}},
        {"a cue without media", backed, {}, true, false, {true, false, true, false}},
        {"while a take plays", backed, media, true, true, {false, false, false, true}},
        {"without the A50", backed, media, false, false, {true, true, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ET::controls(c.track, c.media, c.connected, c.running), c.expected) << c.name;
}

TEST(EngineeringTiming, TheFlowPreviewWalksTheLessonAndRecordsOnlyWhileAttempting) {
    EngineeringTimingState state;
    const LessonDefinition l = lesson();
    EXPECT_EQ(ET::panel(state, true).buttonLabel, "Begin lesson flow preview");
    // An assessment without a run is not used.
    ET::record(state, assessment(true));
    EXPECT_EQ(state.lessonRun, std::nullopt);

    ET::apply(state, RunAction::begin, l);
    struct Expect {
        const char* heading;
        const char* button;
        RunAction action;
    };
    // Heading, label and action are compared together, since a button that says one thing and
    // applies another would leave the user stuck.
    const auto check = [&](const Expect& e) {
        const auto model = ET::panel(state, true);
        EXPECT_EQ(model.heading, e.heading);
        EXPECT_EQ(model.buttonLabel, e.button);
        EXPECT_EQ(model.action, e.action);
    };
    check({"Lesson flow preview · presenting", "Continue", RunAction::proceed});
    EXPECT_EQ(ET::panel(state, true).instructions, "Do intro.");
    // An assessment while presenting leaves the run as it was.
    ET::record(state, assessment(true));
    // The step index is still 0: an assessment must not move the run past an instruction nobody
    // has confirmed.
    EXPECT_EQ(state.lessonRun->stepIndex(), 0);
    ET::apply(state, RunAction::proceed, l);
    check({"Lesson flow preview · presenting", "I did this", RunAction::confirm});
    ET::apply(state, RunAction::confirm, l);
    // The workflow step would stall on "Continue"; it is marked done instead.
    check({"Lesson flow preview · presenting", "Mark workflow done", RunAction::completeWorkflow});
    ET::apply(state, RunAction::completeWorkflow, l);
    check({"Lesson flow preview · attempting", "Pause lesson", RunAction::pause});
    EXPECT_EQ(ET::panel(state, true).hint, ET::attemptingHint);

    // The preview is attempting here, so this assessment counts. It fails with a retry left, which
    // gives feedback and a retry instead of the end of the run.
    ET::record(state, assessment(false));
    check({"Lesson flow preview · feedback", "Retry step", RunAction::retry});
    EXPECT_EQ(ET::panel(state, true).feedback, "Some notes were missed.");
    ET::record(state, assessment(true));
    EXPECT_EQ(state.lessonRun->state(), LessonRunState::feedback) << "not recorded outside attempting";
    ET::apply(state, RunAction::retry, l);
    // The return value tells the caller to stop the playing take, which this state can't do
    // itself.
    EXPECT_TRUE(ET::apply(state, RunAction::pause, l)) << "pausing the lesson stops the take";
    check({"Lesson flow preview · paused", "Resume step", RunAction::resume});
    ET::apply(state, RunAction::resume, l);
    ET::record(state, assessment(false));
    // The step's limit is 1 and the earlier retry used it, so this retry and the failed take after
    // it end in exhausted, where the button offers a restart of the whole preview. Pausing and
    // resuming in between did not give the retry back.
    ET::apply(state, RunAction::retry, l);
    ET::record(state, assessment(false));
    check({"Lesson flow preview · exhausted", "Restart lesson preview", RunAction::restart});
    ET::apply(state, RunAction::restart, l);
    check({"Lesson flow preview · presenting", "Continue", RunAction::proceed});
    EXPECT_EQ(state.lessonRun->stepIndex(), 0);
}

TEST(EngineeringTiming, ADisconnectionInterruptsTheRunAndResumeWaitsForTheA50) {
    EngineeringTimingState state;
    const LessonDefinition l = lesson();
    // With no run there is nothing to interrupt, and none is created.
    ET::disconnected(state);
    EXPECT_EQ(state.lessonRun, std::nullopt);
    ET::apply(state, RunAction::begin, l);
    ET::disconnected(state);
    auto model = ET::panel(state, false);
    EXPECT_EQ(model.heading, "Lesson flow preview · interrupted");
    EXPECT_EQ(model.interruption, "The A50 disconnected. Restart this step after reconnecting.");
    EXPECT_EQ(model.buttonLabel, "Resume step");
    // The action stays Resume step in both cases. Its button follows the connection passed to the
    // panel, so reconnecting enables it without any change to the state.
    EXPECT_FALSE(model.buttonEnabled);
    EXPECT_TRUE(ET::panel(state, true).buttonEnabled);

    // A lesson without steps has no preview.
    EngineeringTimingState empty;
    ET::apply(empty, RunAction::begin, LessonDefinition{});
    EXPECT_EQ(empty.lessonRun, std::nullopt);
}

TEST(EngineeringTiming, ResultTexts) {
    EXPECT_EQ(ET::resultTitle(assessment(true)), "Preview result: matched");
    EXPECT_EQ(ET::resultTitle(assessment(false)), "Preview result: try again");
    // Accuracy is rounded to a whole percent with halves going up: 0.665 gives 67 and 0.125 gives
    // 13. Rounding halves to even would give 66 and 12.
    EXPECT_EQ(ET::accuracyLine(assessment(false, 0.665, 2)), "Note accuracy: 67% · Extra attacks: 2");
    EXPECT_EQ(ET::accuracyLine(assessment(false, 0.125, 0)), "Note accuracy: 13% · Extra attacks: 0");
}

} // namespace
} // namespace tonemoor
