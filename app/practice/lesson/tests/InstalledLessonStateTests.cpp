/*
 * Each test puts a fresh state through setters, step presentation or a restore, then reads back
 * its fields, its checkpoint callbacks and its change signals. The documents to restore come from
 * the shared fixtures, usually with a single field altered, so that a refusal can be traced to
 * that field. Encoding a restored state again shows whether the document survived the trip. The
 * state's run identity matters throughout, because a stored result is accepted only if it names
 * the run it is stored with.
 */
#include "app/practice/lesson/InstalledLessonState.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// Counts checkpoint callbacks and published-change signals.
struct Counters {
    // Both lambdas keep a pointer to this object, so it must stay where it was built for as long
    // as the state can still call them.
    explicit Counters(InstalledLessonState& state) {
        state.setCheckpointChanged([this] { ++checkpoints; });
        QObject::connect(&state, &InstalledLessonState::changed, [this] { ++changes; });
    }
    int checkpoints = 0;
    int changes = 0;
};

// Works on a copy of the fixture lesson's second step. With a guidance, the presentation is
// replaced by a default one carrying only that guidance; with none, the step comes back exactly as
// the fixture has it.
StepDefinition stepWithGuidance(std::optional<LessonGuidance> guidance) {
    StepDefinition step = fixtureLesson().steps[1];
    if (guidance) {
        step.presentation.emplace();
        step.presentation->guidance = guidance;
    }
    return step;
}

// The first group hands each setter the value the state already holds, so a setter that skipped
// equal values would fail here. Checkpointing depends on the call, not on a difference.
TEST(InstalledLessonState, CheckpointedSettersCallBackOnEveryAssignmentAndTransientOnesNever) {
    InstalledLessonState state;
    Counters counters(state);
    const std::vector<std::function<void()>> checkpointed = {
        [&] { state.setRun(state.run()); },
        [&] { state.setPresentationStepID(state.presentationStepID()); },
        [&] { state.setShowTargets(state.showTargets()); },
        [&] { state.setAssistanceReasons(state.assistanceReasons()); },
        [&] { state.setPendingEvidence(state.pendingEvidence()); },
        [&] { state.setStepOutcomes(state.stepOutcomes()); },
        [&] { state.setMaterializedOutcomeCount(state.materializedOutcomeCount()); },
        [&] { state.setHasSavedEvidence(state.hasSavedEvidence()); },
        [&] { state.setVisibleResult(state.visibleResult()); },
        [&] { state.setExamplePlayedStepID(state.examplePlayedStepID()); },
        [&] { state.setActiveRunID(state.activeRunID()); },
        [&] { state.setDidSelectPracticeScope(state.didSelectPracticeScope()); },
        [&] { state.setSelectedPart(state.selectedPart()); },
        [&] { state.setSelectedSectionID(state.selectedSectionID()); },
        [&] { state.setPlaybackSpeed(state.playbackSpeed()); },
        [&] { state.setSelectedStartBeat(state.selectedStartBeat()); },
        [&] { state.appendOutcome(fixtureOutcome()); },
        [&] { state.insertAssistanceReason("lesson-hint"); },
        [&] {
            // Editing the result in place counts as one assignment too, although no setter is
            // called with a whole value.
            state.modifyVisibleResult([](auto& r) { r = LessonVisibleResult{"play", "Done", true, {}}; });
        },
    };
    // The count is taken again for each entry, so one failure does not spill into the next. The
    // index in the message is the position in the list above: 0 is the run, 16 the appended
    // outcome, 18 the edited result.
    for (std::size_t i = 0; i < checkpointed.size(); ++i) {
        const int before = counters.checkpoints;
        checkpointed[i]();
        EXPECT_EQ(counters.checkpoints, before + 1) << "checkpointed setter " << i;
    }
    // The outcome setter only reassigned the empty list, so the single outcome comes from the
    // append and shows that it really stored something.
    EXPECT_EQ(state.stepOutcomes().size(), 1u);

    // One comparison after the whole group covers the transient setters: a single callback from
    // any of them breaks it.
    const int before = counters.checkpoints;
    state.setWaitFeedback("Play C");
    state.setIsSaving(true);
    state.setWorkspaceActionRevision(4);
    state.setDidSave(true);
    state.setSaveStatus("Saving");
    state.setRecoveryBlocked(true);
    state.setOptionalPracticeTrackID("t");
    state.setWaitSession(std::nullopt);
    state.setLastAssessment(std::nullopt);
    state.setAttemptedSpeed(0.5);
    state.setAttemptedStartBeat(2.0);
    EXPECT_EQ(counters.checkpoints, before);
}

TEST(InstalledLessonState, PresentsStepsByModeAndGuidance) {
    struct Case {
        std::string name;
        std::optional<LessonGuidance> guidance;
        std::optional<AssessmentMode> mode;
        bool showTargets;
        std::set<std::string> reasons;
    };
    // The mode is weighed before the guidance: perform hides the targets and records no assistance
    // even for a guided step. In the learn case, recall hides the targets but still counts as
    // guided mode. A missing mode without guidance gives the same result as practice, with targets
    // shown and both reasons recorded.
    const std::vector<Case> cases = {
        {"learn, guided",
         LessonGuidance::guided,
         AssessmentMode::learn,
         true,
         {"guided-mode", "show-targets"}},
        {"practice, no presentation",
         std::nullopt,
         AssessmentMode::practice,
         true,
         {"guided-mode", "show-targets"}},
        {"no mode", std::nullopt, std::nullopt, true, {"guided-mode", "show-targets"}},
        {"learn, recall", LessonGuidance::recall, AssessmentMode::learn, false, {"guided-mode"}},
        {"perform, guided", LessonGuidance::guided, AssessmentMode::perform, false, {}},
    };
    for (const auto& c : cases) {
        InstalledLessonState state;
        Counters counters(state);
        const StepDefinition step = stepWithGuidance(c.guidance);
        state.presentStep(&step, c.mode);
        EXPECT_EQ(state.presentationStepID(), step.id) << c.name;
        EXPECT_EQ(state.showTargets(), c.showTargets) << c.name;
        EXPECT_EQ(state.assistanceReasons(), c.reasons) << c.name;
        // The exact number matters: three checkpoints for a presentation that hides the targets,
        // one more when it shows them. An added or dropped checkpointed assignment in presentStep
        // changes this count.
        EXPECT_EQ(counters.checkpoints, c.showTargets ? 4 : 3) << c.name;

        // The same step again changes nothing.
        state.setSelectedPart(PracticePart::left);
        // Taken after the part is chosen, since choosing it makes a checkpoint of its own.
        const int before = counters.checkpoints;
        // Perform would have emptied the reasons of the first four cases had the step been
        // presented afresh. That they stay shows that the step's ID alone decides whether there is
        // anything to do, even when the mode differs.
        state.presentStep(&step, AssessmentMode::perform);
        EXPECT_EQ(counters.checkpoints, before) << c.name;
        EXPECT_EQ(state.assistanceReasons(), c.reasons) << c.name;
        EXPECT_EQ(state.selectedPart(), PracticePart::left) << c.name;
    }
}

TEST(InstalledLessonState, PresentingNoStepClearsThePresentationAndHintsAddOnlyTheirReason) {
    InstalledLessonState state;
    state.presentStep(nullptr, AssessmentMode::learn); // nothing presented yet: no change
    EXPECT_TRUE(state.assistanceReasons().empty());

    const StepDefinition step = stepWithGuidance(LessonGuidance::guided);
    // Perform leaves the targets hidden and the reasons empty, so whatever appears next comes from
    // the hint alone.
    state.presentStep(&step, AssessmentMode::perform);
    EXPECT_FALSE(state.showTargets());
    state.showHint();
    EXPECT_TRUE(state.showTargets());
    // A hint shows the targets under its own reason; "show-targets" is not added beside it.
    EXPECT_EQ(state.assistanceReasons(), std::set<std::string>{"lesson-hint"});

    // Unlike the first call with no step, this one moves away from a presented step, so it does
    // take effect. The reasons are replaced, not merged: "lesson-hint" is gone afterwards and the
    // learn mode's two reasons stand alone.
    state.presentStep(nullptr, AssessmentMode::learn);
    EXPECT_FALSE(state.presentationStepID());
    EXPECT_TRUE(state.showTargets());
    EXPECT_EQ(state.assistanceReasons(), (std::set<std::string>{"guided-mode", "show-targets"}));
}

// Restoring matches pending evidence against this identity, so two states sharing one could claim
// each other's results.
TEST(InstalledLessonState, EachInstanceHasItsOwnRunIdentity) {
    InstalledLessonState a;
    InstalledLessonState b;
    EXPECT_NE(a.activeRunID(), b.activeRunID());
}

// Two kinds of failure are kept apart: having no run is an ordinary empty result, while a run that
// cannot be written down throws.
TEST(InstalledLessonState, GivesNoDocumentWithoutARunAndReportsAnUnencodableOne) {
    InstalledLessonState state;
    EXPECT_FALSE(state.checkpointData(fixtureKey, fixtureVersion));
    auto run = LessonRun::make(fixtureLesson());
    // An assertion rather than an expectation, because the rest of the test needs a run that
    // exists and has started.
    ASSERT_TRUE(run && run->start());
    state.setRun(run);
    EXPECT_TRUE(state.checkpointData(fixtureKey, fixtureVersion));
    state.setPlaybackSpeed(std::numeric_limits<double>::infinity());
    EXPECT_THROW(state.checkpointData(fixtureKey, fixtureVersion), Error);
}

TEST(InstalledLessonState, RestoresEveryStoredFieldAndWritesNothingBack) {
    const auto checkpoint = fixtureCheckpoint();
    InstalledLessonState state;
    ASSERT_TRUE(state.restore(checkpoint.encoded(), fixtureKey, fixtureVersion, fixtureLesson()));
    // Comparing whole encoded documents covers the stored fields without listing them: one that
    // restore dropped would come back with its default and differ wherever the fixture holds
    // something else.
    EXPECT_EQ(state.checkpointData(fixtureKey, fixtureVersion), checkpoint.encoded());
    EXPECT_EQ(state.run()->state(), LessonRunState::presenting);
    EXPECT_TRUE(state.didSave() == false); // the run is not finished
    EXPECT_EQ(state.saveStatus(), InstalledLessonState::placeRestored);
}

// Three leftovers are tried: a finished run counts as saved, waiting evidence is announced as an
// earlier result, and an attempt cut short is not resumed as if it were still going on.
TEST(InstalledLessonState, RestoreSetsTheSavingLinesFromWhatWasLeft) {
    auto completed = fixtureCheckpoint();
    completed.run = {std::nullopt, 5, LessonRunState::completed, 0, std::nullopt, {"setup", "reflect"}};
    auto pending = fixtureCheckpoint();
    // The evidence has to carry the checkpoint's own run identity, or the restore would be refused
    // before any saving line is set.
    pending.pendingEvidence = {fixtureEvidence(pending.activeRunID)};
    auto attempting = fixtureCheckpoint();
    attempting.run = {"play", 1, LessonRunState::attempting, 0, std::nullopt, {}};

    InstalledLessonState done;
    ASSERT_TRUE(done.restore(completed.encoded(), fixtureKey, fixtureVersion, fixtureLesson()));
    EXPECT_TRUE(done.didSave());

    InstalledLessonState waiting;
    ASSERT_TRUE(waiting.restore(pending.encoded(), fixtureKey, fixtureVersion, fixtureLesson()));
    EXPECT_FALSE(waiting.didSave());
    EXPECT_EQ(waiting.saveStatus(), InstalledLessonState::earlierResultWaiting);
    // This question is answered from the encoded text alone, without restoring it into a state.
    EXPECT_TRUE(InstalledLessonState::checkpointHasUnsavedWork(pending.encoded()));

    InstalledLessonState interrupted;
    ASSERT_TRUE(interrupted.restore(attempting.encoded(), fixtureKey, fixtureVersion, fixtureLesson()));
    // The document says attempting, but the restored run says interrupted, so the stored run state
    // is not always taken over as it stands.
    EXPECT_EQ(interrupted.run()->state(), LessonRunState::interrupted);
}

TEST(InstalledLessonState, RefusesDocumentsThatDoNotFitTheLessonAndChangesNothing) {
    using Change = std::function<void(InstalledLessonCheckpoint&)>;
    struct Case {
        std::string name;
        Change change;
        bool restores;
    };
    // The unchanged document is the control: it restores, so a refusal below is due to the change.
    // Limits are tried on both sides. The fixture has one outcome, so a materialised count of 1
    // passes while 2 and -1 fail. Speeds 0.5 and 1.25 pass while 0.49 and 1.26 fail, so both ends
    // are included. A start beat may be zero or absent, but not negative.
    const std::vector<Case> cases = {
        {"as written", [](auto&) {}, true},
        {"all outcomes materialised", [](auto& c) { c.materializedOutcomeCount = 1; }, true},
        {"one above the outcomes", [](auto& c) { c.materializedOutcomeCount = 2; }, false},
        {"negative count", [](auto& c) { c.materializedOutcomeCount = -1; }, false},
        {"speed 0.5", [](auto& c) { c.playbackSpeed = 0.5; }, true},
        {"speed 1.25", [](auto& c) { c.playbackSpeed = 1.25; }, true},
        {"speed 0.49", [](auto& c) { c.playbackSpeed = 0.49; }, false},
        {"speed 1.26", [](auto& c) { c.playbackSpeed = 1.26; }, false},
        {"start beat 0", [](auto& c) { c.selectedStartBeat = 0.0; }, true},
        {"start beat absent", [](auto& c) { c.selectedStartBeat.reset(); }, true},
        {"start beat -0.5", [](auto& c) { c.selectedStartBeat = -0.5; }, false},
        {"outcome of another lesson's step", [](auto& c) { c.outcomes[0].stepID = "elsewhere"; }, false},
        {"other key", [](auto& c) { c.key = "a.b:other@1.0.0"; }, false},
        {"other version", [](auto& c) { c.packVersion = "1.1.0"; }, false},
        {"evidence of this run", [](auto& c) { c.pendingEvidence = {fixtureEvidence(c.activeRunID)}; }, true},
        {"evidence without source version",
         [](auto& c) {
             // Evidence that would be accepted is put in first, so that only the missing version
             // can cause the refusal. The pack and lesson cases below are built the same way.
             c.pendingEvidence = {fixtureEvidence(c.activeRunID)};
             c.pendingEvidence[0].sourcePackVersion.reset();
         },
         false},
        {"evidence of another run", [](auto& c) { c.pendingEvidence = {fixtureEvidence(Uuid::generate())}; },
         false},
        {"evidence of another pack",
         [](auto& c) {
             c.pendingEvidence = {fixtureEvidence(c.activeRunID)};
             c.pendingEvidence[0].sourcePackID = "a.c";
         },
         false},
        {"evidence of another lesson",
         [](auto& c) {
             c.pendingEvidence = {fixtureEvidence(c.activeRunID)};
             c.pendingEvidence[0].lessonID = "other";
         },
         false},
        {"run at a step the lesson does not have", [](auto& c) { c.run.stepID = "play"; }, false},
        {"without scope flag", [](auto& c) { c.didSelectPracticeScope.reset(); }, true},
    };
    for (const auto& c : cases) {
        auto checkpoint = fixtureCheckpoint();
        c.change(checkpoint);
        InstalledLessonState state;
        Counters counters(state);
        // A new state already has a run identity of its own. Finding it unchanged after a refusal
        // shows that restore checks the document before it takes anything from it.
        const Uuid before = state.activeRunID();
        EXPECT_EQ(state.restore(checkpoint.encoded(), fixtureKey, fixtureVersion, fixtureLesson()),
                  c.restores)
            << c.name;
        if (!c.restores) {
            EXPECT_EQ(state.activeRunID(), before) << c.name;
            EXPECT_FALSE(state.run()) << c.name;
            // Nobody listening may be told of a change when the document was refused.
            EXPECT_EQ(counters.changes, 0) << c.name;
        }
        // The flag may be missing from a document; it then reads as not selected instead of making
        // the document unusable.
        if (c.name == "without scope flag") {
            EXPECT_FALSE(state.didSelectPracticeScope());
        }
    }

    InstalledLessonState state;
    EXPECT_FALSE(state.restore("not json", fixtureKey, fixtureVersion, fixtureLesson()));
    // Unreadable text gives an empty version, not an exception.
    EXPECT_FALSE(InstalledLessonState::checkpointPackVersion("not json"));
    auto older = fixtureCheckpoint();
    // A checkpoint of 1.0.0 is refused when 1.1.0 is asked for, yet its version can still be read,
    // so a caller can tell an outdated checkpoint from a broken one.
    EXPECT_FALSE(state.restore(older.encoded(), fixtureKey, "1.1.0", fixtureLesson()));
    EXPECT_EQ(InstalledLessonState::checkpointPackVersion(older.encoded()), "1.0.0");
}

} // namespace
} // namespace tonemoor
