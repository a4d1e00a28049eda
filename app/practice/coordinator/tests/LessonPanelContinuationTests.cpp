// A lesson take that stops for an A50 panel change and goes on after the learner confirms it:
// the continuation is judged as the registered take it continues.

#include "app/practice/coordinator/tests/LessonHarness.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace std::chrono_literals;

// The phrase asks for OCTAVE + in the rest at beat 4 and is practised, not performed, so the
// engine waits for the change instead of ending the take.
void panelPhrase(ContentPack& pack) {
    for (TrackDefinition& t : pack.tracks)
        if (t.id == "phrase") {
            t.notes = {note("p1", 60, 0, 1), note("p2", 62, 1, 1), note("p3", 72, 5, 1), note("p4", 74, 6, 1)};
            t.sections = {{"whole", 0, 8}};
            t.panelActions = {A50PanelAction{"up", "octave_up", 4.5, "1", "0", 1, A50ActionObservation::display}};
        }
    pack.assessmentProfiles.push_back(profile("practice", AssessmentMode::practice));
    for (StepDefinition& s : pack.lessons.front().steps)
        if (s.id == "play-phrase") {
            s.assessmentProfileID = "practice";
            s.outcomeSkills = std::vector<std::string>{"find-notes"}; // asks for no independent take
        }
}

TEST(LessonPanelContinuation, ATakeThatGoesOnAfterAPanelChangeIsJudgedForTheLesson) {
    TemporaryFolder root;
    LessonHarness lesson(root.path(), panelPhrase);
    SimulatedA50 a50(lesson.clock, lesson.controller);
    lesson.startRun();
    auto run = LessonRun::restore(lesson.lesson(), {"play-phrase", 2, LessonRunState::ready, 0, {}, {}});
    ASSERT_TRUE(run && run->start());
    lesson.state->setRun(*run);
    a50.service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);

    const TrackDefinition& phrase = lesson.byID(lesson.pack.tracks, "phrase");
    const AssessmentProfileDefinition& practice = lesson.byID(lesson.pack.assessmentProfiles, "practice");
    MetronomeAudioCheck& audio = lesson.controller.audio();
    audio.start(phrase, practice, false, false, false, {}, 1.0);
    ASSERT_TRUE(audio.isRunning()) << audio.status();
    const Uuid original = audio.currentAttemptID();
    lesson.controller.registerLessonAttempt(lesson.key, "play-phrase", lesson.state, lesson.lesson(), lesson.pack,
                                            practice, phrase, lesson.store.get(), lesson.registry);
    // 120 bpm: half a second a beat.
    HostTime zero = *audio.beatZeroHostTime();
    a50.pressAt(60, zero);
    a50.releaseAt(60, zero + 250'000'000);
    a50.pressAt(62, zero + 500'000'000);
    a50.releaseAt(62, zero + 750'000'000);
    lesson.clock.advanceTo(zero + 2'000'000'000); // beat 4: the change is due
    ASSERT_TRUE(audio.pendingPanelAction());
    ASSERT_TRUE(audio.isPaused());

    a50.service->confirmPanelAction(*audio.pendingPanelAction(), audio);
    ASSERT_TRUE(audio.isRunning()) << audio.status();
    ASSERT_NE(audio.currentAttemptID(), original);
    // The continuation counts from the change at beat 4.5: the phrase's last notes at 0.5 and 1.5.
    zero = *audio.beatZeroHostTime();
    a50.pressAt(72, zero + 250'000'000);
    a50.releaseAt(72, zero + 500'000'000);
    a50.pressAt(74, zero + 750'000'000);
    a50.releaseAt(74, zero + 1'000'000'000);
    lesson.clock.advanceTo(*audio.endHostTime() + 200'000'000);

    ASSERT_EQ(lesson.state->stepOutcomes().size(), 1u);
    const StepOutcome& outcome = lesson.state->stepOutcomes().front();
    EXPECT_EQ(outcome.passID, audio.currentAttemptID());
    EXPECT_EQ(outcome.sectionID, "from-panel-beat-4.5");
    EXPECT_TRUE(std::ranges::count(outcome.assistanceReasons, "panel-guided-continuation") == 1);
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(lesson.currentStep()->id, "set-voice");

    // The same judgement again counts for nothing.
    lesson.controller.recordLessonAssessment(*lesson.state->lastAssessment(), std::nullopt);
    EXPECT_EQ(lesson.state->stepOutcomes().size(), 1u);
}

} // namespace
} // namespace tonemoor
