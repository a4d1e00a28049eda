/*
 * Checks how a finished take is credited to a lesson step and what gets recorded about it. A take
 * is described by an assessment, which says how well it was played, and a scope, which says under
 * what conditions. LessonTakeRules::judge turns the two into a credit, and
 * LessonTakeRules::outcome then combines assessment, scope and credit into a StepOutcome. The
 * fixture supplies the step, lesson, pack and track both calls read, and independent() is the
 * unaided scope from which the cases depart.
 */
#include "app/practice/coordinator/LessonTakeCredit.h"

#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using Reasons = std::vector<std::string>;

// For a passed take that earns no credit, judge gives the same text as summary and as explanation,
// so these three strings are each expected twice in a case.
const std::string helped =
    "You played this with help or a practice selection. Restart Whole piece and Both hands "
    "with targets hidden for the independent check.";
const std::string rehearsed =
    "You rehearsed this passage. Return to Whole piece and Both hands, hide targets and "
    "restart for an independent full take.";
const std::string planNotUsed =
    "Rehearse a hand or passage using Practice tools first, then return to Whole piece "
    "and Both hands and play from the beginning with targets hidden.";

// The raw and adjusted onset errors differ (0.08 and 0.05) so that a mix-up of the two shows in
// the outcome test. The feedback text matters as well: it becomes the summary of a failed take.
PerformanceAssessment assessment(bool passed) {
    PerformanceAssessment a;
    a.passed = passed;
    a.feedback = passed ? "Well played." : "Two notes were missed.";
    a.noteAccuracy = passed ? 0.95 : 0.5;
    a.meanAbsoluteOnsetErrorBeats = 0.08;
    a.adjustedMeanAbsoluteOnsetErrorBeats = 0.05;
    a.calibrationApplied = true;
    a.effectiveMinimumTempoBPM = 88;
    a.effectiveMaximumTempoBPM = 92;
    a.evaluatorVersion = "performance-v3";
    return a;
}

// Holds what judge reads besides the assessment and the scope. The lesson keeps its own copy of
// the step, so a test that changes the step afterwards must put it into the lesson again.
struct Fixture {
    // The step credits "steady" (independence demanded unless `demands` is off) and "loose".
    explicit Fixture(bool demands = true, std::vector<std::string> credits = {"steady"}) {
        SkillDefinition steady = skill("steady");
        steady.requiresIndependentReadiness = demands;
        builder.add(steady).add(skill("loose"));
        // The lesson names steady whatever is passed here. With credits of only loose, a take with
        // targets shown is still credited, because the skills the step credits decide whether
        // independence is demanded.
        step.outcomeSkills = credits;
        step.programmeTaskID = "play-phrase";
        // Comes last because it copies the step as it stands. The testing:: prefix is needed since
        // the member named lesson hides the function inside this struct.
        lesson = testing::lesson("phrase", {"steady"}, {step});
    }
    PackBuilder builder;
    StepDefinition step = musicalStep("play", "phrase-track", "perform", StepType::guidedPerformance);
    LessonDefinition lesson;
    TrackDefinition written = track("phrase-track", 90);

    LessonTakeCredit judge(const PerformanceAssessment& a, const LessonTakeScope& scope) const {
        return LessonTakeRules::judge(a, scope, step, lesson, builder.pack, written);
    }
};

// The baseline scope: perform mode, both hands, no section, from beat 0 and no assistance. A
// passed take with it is credited unless the step also requires a practice selection.
LessonTakeScope independent() {
    return {AssessmentMode::perform, PracticePart::both, std::nullopt, 0, {}, false, std::nullopt};
}

TEST(LessonTakeRules, DecidesWhetherATakeCountsAndWhatTheLearnerIsTold) {
    struct Case {
        const char* name;
        // Held by value, so each case has its own copy and a shared fixture must be changed before
        // the table is built.
        Fixture fixture;
        LessonTakeScope scope;
        // The assessment's verdict, an input. The credited field below is the expected result, and
        // the two differ whenever a good take was played with help.
        bool passed;
        bool credited;
        std::string summary;
        std::optional<std::string> explanation;
        Reasons reasons;
        // Last and defaulted, so that cases expecting no section can leave it out.
        std::optional<std::string> sectionID = std::nullopt;
    };
    // Changes a fresh copy of the baseline, so each case states only how it departs from an
    // independent take.
    const auto with = [](auto change) {
        LessonTakeScope s = independent();
        change(s);
        return s;
    };
    Fixture requiresSelection;
    requiresSelection.step.requiresPracticeSelection = true;
    // Replaces the lesson's copy of the step, which was taken before the flag was set.
    requiresSelection.lesson.steps = {requiresSelection.step};
    Fixture brokenMeter;
    // With no meter to count by, a start at beat 8 is labelled bar 1 instead of bar 3.
    brokenMeter.written.meterMap.clear();

    // A passed take loses credit for help only where independence is demanded, but its reasons are
    // listed either way. A failed take keeps the assessment's own feedback and gets no
    // explanation, even if help was used. A start at beat 8 in 4/4 has two full bars before it,
    // hence from-bar-3.
    const Case cases[] = {
        {"independent pass",
         Fixture(),
         independent(),
         true,
         true,
         "You played this phrase.",
         std::nullopt,
         {}},
        {"failed take", Fixture(), independent(), false, false, "Two notes were missed.", std::nullopt, {}},
        {"targets shown, independence demanded",
         Fixture(),
         with([](auto& s) { s.assistanceReasons = {"show-targets"}; }),
         true,
         false,
         helped,
         helped,
         {"show-targets"}},
        {"targets shown, nothing demanded",
         Fixture(false),
         with([](auto& s) { s.assistanceReasons = {"show-targets"}; }),
         true,
         true,
         "You played this phrase.",
         std::nullopt,
         {"show-targets"}},
        {"demanded only by a skill the step does not credit",
         Fixture(true, {"loose"}),
         with([](auto& s) { s.assistanceReasons = {"show-targets"}; }),
         true,
         true,
         "You played this phrase.",
         std::nullopt,
         {"show-targets"}},
        {"practice mode without reasons",
         Fixture(),
         with([](auto& s) { s.mode = AssessmentMode::practice; }),
         true,
         false,
         helped,
         helped,
         {}},
        {"from beat 8 in 4/4",
         Fixture(),
         with([](auto& s) { s.startBeat = 8; }),
         true,
         false,
         helped,
         helped,
         {"selected-start"},
         "from-bar-3"},
        {"from a beat on a meter map that cannot be read",
         brokenMeter,
         with([](auto& s) { s.startBeat = 8; }),
         true,
         false,
         helped,
         helped,
         {"selected-start"},
         "from-bar-1"},
        {"after a panel-guided continuation",
         Fixture(),
         with([](auto& s) {
             // Both starts are set to show which one names the section: the panel beat wins over
             // from-bar-3, while both reasons are still listed.
             s.panelContinuationStartBeat = 12;
             s.startBeat = 8;
         }),
         true,
         false,
         helped,
         helped,
         {"panel-guided-continuation", "selected-start"},
         "from-panel-beat-12.0"},
        {"a chosen section and one hand",
         Fixture(),
         with([](auto& s) {
             // A chosen section's own ID wins over the bar label that beat 8 would give. Section,
             // start and hand each add a reason.
             s.sectionID = "b";
             s.startBeat = 8;
             s.part = PracticePart::left;
         }),
         true,
         false,
         helped,
         helped,
         {"one-hand", "section-practice", "selected-start"},
         "b"},
        {"rehearsed passage",
         Fixture(),
         with([](auto& s) { s.assistanceReasons = {"repertoire-rehearsal"}; }),
         true,
         false,
         rehearsed,
         rehearsed,
         {"repertoire-rehearsal"}},
        {"practice plan not used",
         requiresSelection,
         independent(),
         true,
         false,
         planNotUsed,
         planNotUsed,
         {"practice-plan-not-used"}},
        {"practice plan used",
         requiresSelection,
         with([](auto& s) { s.practiceSelectionUsed = true; }),
         true,
         true,
         "You played this phrase.",
         std::nullopt,
         {}},
        {"failed with help",
         Fixture(),
         with([](auto& s) { s.assistanceReasons = {"show-targets"}; }),
         false,
         false,
         "Two notes were missed.",
         std::nullopt,
         {"show-targets"}},
    };
    for (const Case& c : cases) {
        const LessonTakeCredit credit = c.fixture.judge(assessment(c.passed), c.scope);
        EXPECT_EQ(credit.credited, c.credited) << c.name;
        EXPECT_EQ(credit.summary, c.summary) << c.name;
        EXPECT_EQ(credit.explanation, c.explanation) << c.name;
        // Compares order too: the reasons are expected alphabetically, not in the order the scope
        // was filled in.
        EXPECT_EQ(credit.assistanceReasons, c.reasons) << c.name;
        EXPECT_EQ(credit.sectionID, c.sectionID) << c.name;
    }
}

// Follows one passed but uncredited take through judge and outcome, then an independent one on a
// track without a tempo.
TEST(LessonTakeRules, TheOutcomeCarriesTheTakeTheScopeAndTheCredit) {
    const Fixture f;
    LessonTakeScope scope = independent();
    scope.assistanceReasons = {"show-targets"};
    scope.startBeat = 4;
    scope.practiceSelectionUsed = true;
    const PerformanceAssessment passed = assessment(true);
    // The same assessment and scope go to outcome below, so the credit and the recorded conditions
    // describe one take.
    const LessonTakeCredit credit = f.judge(passed, scope);
    const Uuid attempt = Uuid::generate();
    const StepOutcome o = LessonTakeRules::outcome(passed, scope, credit, f.step, f.written, 0.75, attempt,
                                                   {500}, "2026-12-14", "UTC");

    EXPECT_EQ(o.stepID, "play");
    EXPECT_EQ(o.kind, LearningEvidenceKind::liveNote);
    EXPECT_EQ(o.mode, AssessmentMode::perform);
    EXPECT_TRUE(o.assisted);
    EXPECT_FALSE(o.passed); // passed the assessment, not credited
    EXPECT_EQ(o.recordedAt, Instant{500});
    EXPECT_EQ(o.passID, attempt);
    EXPECT_EQ(o.noteAccuracy, 0.95);
    // The main field takes the adjusted error, and the raw one is kept beside it.
    EXPECT_EQ(o.meanAbsoluteOnsetErrorBeats, 0.05);
    EXPECT_EQ(o.rawMeanAbsoluteOnsetErrorBeats, 0.08);
    EXPECT_EQ(o.calibrationApplied, true);
    // The track's written tempo, not scaled by the playback speed of 0.75, which is recorded
    // separately.
    EXPECT_EQ(o.tempoBPM, 90);
    EXPECT_EQ(o.partID, "both");
    // Beat 4 in 4/4 is where the second bar begins.
    EXPECT_EQ(o.sectionID, "from-bar-2");
    // The scope supplied only show-targets. The start at beat 4 added the other reason, sorted in
    // before it.
    EXPECT_EQ(o.assistanceReasons, (Reasons{"selected-start", "show-targets"}));
    EXPECT_EQ(o.playbackSpeed, 0.75);
    EXPECT_EQ(o.effectiveMinimumTempoBPM, 88);
    EXPECT_EQ(o.effectiveMaximumTempoBPM, 92);
    EXPECT_EQ(o.source, LearningEvidenceSource::timedPerformance);
    EXPECT_EQ(o.evaluatorVersion, "performance-v3");
    EXPECT_EQ(o.programmeTaskID, "play-phrase");
    EXPECT_EQ(o.localDay, "2026-12-14");
    EXPECT_EQ(o.timeZoneIdentifier, "UTC");
    EXPECT_EQ(o.targetTrackID, "phrase-track");
    EXPECT_EQ(o.practiceSelectionUsed, true);

    Fixture untimed;
    // Without a tempo map the outcome has no tempo at all, rather than a default, and the take
    // still passes.
    untimed.written.tempoMap.clear();
    const LessonTakeCredit plain = untimed.judge(passed, independent());
    const StepOutcome independentTake = LessonTakeRules::outcome(
        passed, independent(), plain, untimed.step, untimed.written, 1, attempt, {500}, std::nullopt, "UTC");
    EXPECT_EQ(independentTake.tempoBPM, std::nullopt);
    EXPECT_TRUE(independentTake.passed);
    EXPECT_FALSE(independentTake.assisted);
    EXPECT_TRUE(independentTake.assistanceReasons.empty());
    EXPECT_EQ(independentTake.sectionID, std::nullopt);
}

} // namespace
} // namespace tonemoor
