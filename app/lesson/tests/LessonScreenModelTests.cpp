// The lesson screen's model over the real coordinator: each step type's primary action, the
// stale-press guard, the launch request, the practice tools, the teaching panel's blocks, the
// stage and the announcements.

#include "app/lesson/tests/LessonScreenFixture.h"
#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/stores/Sqlite.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/records/InstalledLessonCheckpoint.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

bool hasReason(const InstalledLessonState& state, std::string_view reason) {
    return state.assistanceReasons().contains(std::string(reason));
}

class LessonScreen : public LessonScreenFixture {};

// The learning store kept from taking a result until the test lets it go, so that the screen can
// be looked at while the result is saved.
class HeldStore {
public:
    explicit HeldStore(LessonHarness& lesson)
        : lesson_(lesson), held_(lesson.store->withConnectionForTesting(
                               [goes = go_.get_future().share()](SqliteConnection&) { goes.wait(); })) {}
    // A test that stops early leaves no store waiting.
    ~HeldStore() {
        if (!released_)
            go_.set_value();
    }
    // The store takes the result; the save and the checkpoint write after it are done and told.
    void letGo() {
        released_ = true;
        go_.set_value();
        held_.get();
        lesson_.waitForSaves();
        lesson_.controller.settleCheckpointWrites();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private:
    LessonHarness& lesson_;
    std::promise<void> go_;
    std::future<void> held_;
    bool released_ = false;
};

TEST_F(LessonScreen, TwoPressesOnOneRenderedStateActOnce) {
    openPlayer();
    ASSERT_EQ(currentID(), "intro");
    EXPECT_EQ(player().actionBar.title, "Continue");
    const std::int64_t revision = player().actionBar.revision;
    model->primaryAction(revision);
    model->primaryAction(revision);
    EXPECT_EQ(currentID(), "hear-it");

    // Return pressed twice before the screen is rebuilt: the captured revision is spent.
    model->refresh();
    const std::int64_t shown = player().actionBar.revision;
    model->primaryKey(shown);
    ASSERT_TRUE(lesson.controller.audio().isRunning()); // the example plays
    model->primaryKey(shown);
    EXPECT_TRUE(lesson.controller.audio().isRunning());
    EXPECT_EQ(state().workspaceActionRevision(), revision + 2);
}

// The learner presses again while the last step's result is still being saved (a busy machine):
// the press, by button or by key, acts once when the save is done, on the step then shown; a
// save that failed leaves "Retry saving" unpressed.
TEST_F(LessonScreen, APressWhileAResultIsSavedActsOnceWhenTheSaveIsDone) {
    struct Case {
        const char* name;
        bool byKey;
        bool saveFails;
        const char* stepAfter;
    };
    const Case cases[] = {
        {"the button, the save done", false, false, "hear-it"},
        {"the key, the save done", true, false, "hear-it"},
        {"the button, the save failed", false, true, "intro"},
    };
    // The lesson ends on a closing result, as the course's lessons do: its last confirmation ends it.
    lesson.pack.lessons.front().steps.back().outcomeSkills = std::vector<std::string>{};
    openPlayer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(jumpTo("intro"));
        state().setIsSaving(true);
        const std::int64_t shown = player().actionBar.revision;
        ASSERT_FALSE(player().actionBar.enabled);
        for (int stroke = 0; stroke < 2; ++stroke) {
            if (c.byKey)
                model->primaryKey(shown);
            else
                model->primaryAction(shown);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(currentID(), "intro") << "nothing acts while the save is under way";
        if (c.saveFails) {
            state().setPendingEvidence({LearningEvidence{}});
            state().setSaveStatus("Could not save the lesson result. You can retry without duplicating it.");
        }
        state().setIsSaving(false);
        if (!c.saveFails)
            runEventsUntil([&] { return currentID() != "intro"; });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(currentID(), c.stepAfter);
        EXPECT_EQ(state().workspaceActionRevision(), shown + (c.saveFails ? 0 : 1)) << "acted once";
        EXPECT_FALSE(state().isSaving()) << "no save was retried";
    }

    // At the lesson's end the button follows the lesson's standing in the course, which the host
    // reads again once the result is saved: the press waits for that, and acts once on the button
    // as it then stands ("Next lesson"), never on the standing from before the save ("Continue",
    // which would reopen the step just confirmed).
    struct EndCase {
        const char* name;
        bool saveFails;
        bool playsAgainFirst; // "Play again" after the save, before the standing is read
        bool leaves;          // the learner leaves the lesson while the result is saved
        int nextLessonsOpened;
    };
    const EndCase endCases[] = {
        {"the standing read", false, false, false, 1},
        {"another action first", false, true, false, 0},
        {"the save failed", true, false, false, 0},
        {"the learner left", false, false, true, 0},
    };
    // The made-up failure above is put aside: these results go to the store itself.
    state().setPendingEvidence({});
    state().setSaveStatus(std::nullopt);
    int opened = 0;
    const auto standing = [&](bool afterTheSave) {
        if (afterTheSave)
            model->updateHostInputs(
                true, true, [&] { ++opened; }, std::nullopt, std::nullopt, lesson.store.get(),
                lesson.registry, lesson.controller.lessonEvidenceRevision());
        else
            model->updateHostInputs(true, false, {}, std::string("set-voice"), std::nullopt,
                                    lesson.store.get(), lesson.registry,
                                    lesson.controller.lessonEvidenceRevision());
    };
    for (const EndCase& c : endCases) {
        SCOPED_TRACE(c.name);
        opened = 0;
        standing(false);
        ASSERT_NO_FATAL_FAILURE(jumpTo("set-voice"));
        // The store takes the result only when the test lets it.
        HeldStore store(lesson);
        if (c.saveFails)
            lesson.store->withConnectionForTesting(
                [](SqliteConnection& db) { db.execute("PRAGMA query_only = 1"); });
        press(); // "I checked this": the lesson ends and its result is saved
        ASSERT_TRUE(state().isSaving());
        ASSERT_TRUE(model->snapshot().atEnd);
        const std::int64_t shown = player().actionBar.revision;
        model->primaryKey(shown);
        model->primaryKey(shown);
        if (c.leaves)
            model->close();
        store.letGo();
        EXPECT_EQ(currentID(), "wrap-up") << "nothing acted on the standing from before the save";
        EXPECT_EQ(opened, 0);
        if (c.playsAgainFirst)
            model->playAgain(player().actionBar.revision);
        standing(true);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        standing(true); // read again: the press is made once
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, c.nextLessonsOpened);
        if (c.saveFails) {
            EXPECT_TRUE(state().holdsUnsavedResults()) << "\"Retry saving\" was not pressed";
            lesson.store
                ->withConnectionForTesting([](SqliteConnection& db) { db.execute("PRAGMA query_only = 0"); })
                .get();
            model->retrySaving();
            lesson.waitForSaves();
        }
        if (!c.playsAgainFirst)
            model->playAgain(player().actionBar.revision);
    }
}

TEST_F(LessonScreen, ADemonstrationPlaysItsExampleThenMovesOnAtTheSecondPress) {
    openPlayer();
    jumpTo("hear-it");
    EXPECT_EQ(player().phase, "Listen");
    EXPECT_EQ(player().actionBar.title, "Listen");
    press();
    MetronomeAudioCheck& audio = lesson.controller.audio();
    ASSERT_TRUE(audio.isRunning());
    EXPECT_EQ(audio.startConfiguration()->track.id, "melody");
    EXPECT_FALSE(audio.isScored());
    EXPECT_EQ(state().examplePlayedStepID(), "hear-it");
    EXPECT_EQ(player().actionBar.title, "Stop example");

    press();
    EXPECT_FALSE(audio.isRunning());
    EXPECT_EQ(currentID(), "hear-it");
    EXPECT_EQ(player().actionBar.title, "Try it");
    press();
    EXPECT_EQ(currentID(), "find-melody");
}

class FailingExample : public LessonScreenFixture {
protected:
    FailingExample()
        : LessonScreenFixture([](ContentPack& pack) {
              withTeachingSteps(pack);
              TrackDefinition silent = track("silent", 90, {note("s", 60, 0, 1)});
              silent.tempoMap.clear(); // no timing plan: the engine refuses to play it
              pack.tracks.push_back(silent);
              pack.lessons.front().steps[1].trackID = "silent";
          }) {}
};

TEST_F(FailingExample, AnExampleThatCouldNotPlayIsOfferedAgainInsteadOfMovingOn) {
    openPlayer();
    jumpTo("hear-it");
    press();
    EXPECT_FALSE(lesson.controller.audio().isRunning());
    EXPECT_TRUE(model->hasAudioProblem());
    EXPECT_EQ(player().actionBar.title, "Listen");
    EXPECT_TRUE(player().teaching.showsAudioProblem);
    EXPECT_EQ(player().teaching.audioProblem,
              "The computer sound could not start. Try listening again. Details has the error message.");
    press();
    EXPECT_EQ(currentID(), "hear-it");
}

TEST_F(LessonScreen, InWaitModeThePrimaryButtonPlaysTheMissingNotesAndNeverStartsATake) {
    confirmLayout(); // the line beside the button gives the speed, not the layout to confirm
    openPlayer();
    jumpTo("find-chords");
    EXPECT_EQ(player().actionBar.title, "Hear the notes");
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM · Your turn");
    EXPECT_TRUE(player().actionBar.enabled);
    state().setShowTargets(false);
    press();

    MetronomeAudioCheck& audio = lesson.controller.audio();
    ASSERT_TRUE(audio.isRunning());
    const TrackDefinition& guide = audio.startConfiguration()->track;
    EXPECT_EQ(guide.id, "wait-guide");
    ASSERT_EQ(guide.notes.size(), 3u);
    std::vector<std::int64_t> pitches;
    for (const TrackNote& n : guide.notes) {
        pitches.push_back(n.pitch);
        EXPECT_EQ(n.startBeat, 0);
        EXPECT_EQ(n.durationBeats, 0.75);
    }
    EXPECT_EQ(pitches, (std::vector<std::int64_t>{60, 64, 67}));
    EXPECT_EQ(guide.notes[2].id, "guide-2");
    EXPECT_FALSE(audio.isScored());
    EXPECT_TRUE(lesson.controller.lessonAttempts().empty());
    EXPECT_TRUE(state().showTargets());
    EXPECT_TRUE(hasReason(state(), "lesson-hint"));
    EXPECT_TRUE(hasReason(state(), "target-preview"));
    EXPECT_EQ(state().waitFeedback(),
              "Listen to the computer target. Play your A50 key after the guide ends.");
    EXPECT_EQ(player().actionBar.title, "Stop example");
}

// An instruction shown inline before the first wait-mode step.
class CuedWaitStep : public LessonScreenFixture {
protected:
    CuedWaitStep()
        : LessonScreenFixture([](ContentPack& pack) {
              withTeachingSteps(pack);
              StepDefinition cue = step("cue", StepType::instruction);
              cue.instructions = "Rest your thumb on middle C.";
              cue.outcomeSkills = std::vector<std::string>{};
              cue.presentation = LessonPresentation{};
              cue.presentation->flow =
                  LessonFlow{LessonPhase::try_, LessonFlowPlacement::inlineBeforeNextActivity};
              auto& steps = pack.lessons.front().steps;
              steps.insert(steps.begin() + 2, cue); // intro, hear-it, cue, find-melody…
          }) {}
};

TEST_F(CuedWaitStep, ACueShownAboveAWaitStepIsPassedSoTheLitKeysCountAtOnce) {
    confirmLayout(); // the line beside the button gives the speed, not the layout to confirm
    openPlayer();
    jumpTo("cue");
    // The cue stays on screen above the step, and the keys the screen lights are heard.
    EXPECT_EQ(currentID(), "find-melody");
    ASSERT_EQ(player().teaching.stepRows.size(), 2u) << "the cue and the wait-mode step";
    EXPECT_EQ(player().teaching.stepRows.front().stepID, "cue");
    ASSERT_TRUE(state().waitSession());
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM · Your turn");
    a50.press(60, 1.0);
    a50.release(60, 1.1);
    EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{62}));
}

// Plays the keys of one wait-mode group together.
void playGroup(SimulatedA50& a50, const std::vector<std::uint8_t>& pitches, double at) {
    for (const std::uint8_t pitch : pitches)
        a50.press(pitch, at);
    for (const std::uint8_t pitch : pitches)
        a50.release(pitch, at + 0.1);
}

TEST_F(LessonScreen, AWaitStepRightAfterAnotherNamesItsKeysInPlaceOfTheLastVerdict) {
    confirmLayout(); // the line beside the button gives the speed, not the layout to confirm
    openPlayer();
    jumpTo("find-melody");
    for (const std::uint8_t pitch : {60, 62, 64})
        playGroup(a50, {pitch}, 1.0 + pitch / 100.0);
    ASSERT_EQ(currentID(), "find-chords");
    lesson.waitForSaves();
    // The melody's verdict has given way to the chords' own line: which keys to find now.
    EXPECT_FALSE(state().visibleResult());
    EXPECT_FALSE(player().teaching.resultPanel);
    EXPECT_EQ(player().teaching.waitFeedback, "Find C4, E4, G4. The music waits for you.");
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM · Your turn");
    ASSERT_EQ(player().teaching.stepRows.size(), 1u);
    EXPECT_EQ(player().teaching.stepRows.front().stepID, "find-chords");

    // A wrong key is told.
    playGroup(a50, {50}, 2.0);
    EXPECT_EQ(state().waitFeedback(), "Try C4, E4, G4. Take your time.");
    EXPECT_FALSE(state().visibleResult());
    EXPECT_EQ(player().teaching.waitFeedback, "Try C4, E4, G4. Take your time.");
    playGroup(a50, {60, 64, 67}, 3.0);
    playGroup(a50, {60, 65, 69}, 4.0);
    EXPECT_EQ(currentID(), "play-phrase");
    EXPECT_FALSE(hasReason(state(), "target-preview")) << "no guide was needed";
}

TEST_F(LessonScreen, WhileTheGuidePlaysTheScreenSaysToWaitAndThenTheKeysCountAgain) {
    confirmLayout(); // the line beside the button gives the speed, not the layout to confirm
    openPlayer();
    jumpTo("find-melody");
    press(); // "Hear the notes"
    MetronomeAudioCheck& audio = lesson.controller.audio();
    ASSERT_TRUE(audio.isRunning());
    const std::string wait = "Listen to the computer target. Play your A50 key after the guide ends.";
    // A refreshed wait session does not change what the screen says while keys are kept out.
    model->syncPresentedStep();
    EXPECT_EQ(player().teaching.waitFeedback, wait);
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM");
    playGroup(a50, {60}, 1.0);
    EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{60}));

    audio.stop(false);
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM · Your turn");
    EXPECT_EQ(player().teaching.waitFeedback, "Find C4. The music waits for you.");
    playGroup(a50, {60}, 2.0);
    EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{62}));
}

TEST_F(LessonScreen, AWaitStepLeftAndShownAgainListensWithoutAPress) {
    confirmLayout(); // the line beside the button gives the speed, not the layout to confirm
    openPlayer();
    jumpTo("find-melody");
    for (const LessonRunState left : {LessonRunState::paused, LessonRunState::interrupted}) {
        SCOPED_TRACE(toRaw(left));
        LessonRun run = *state().run();
        if (left == LessonRunState::paused)
            run.pause();
        else
            run.interrupt("The lesson was left.");
        state().setRun(run);
        // The player comes back, as after "Lessons" or a restart.
        model = std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(), inputs(true));
        model->appear();
        EXPECT_EQ(state().run()->state(), LessonRunState::attempting);
        EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM · Your turn");
        playGroup(a50, {60}, 1.0);
        EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{62}));
    }
    // Paused in the open player, the step says nothing about a turn until it starts again: it
    // says that it stopped.
    model->pauseAction();
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM");
    EXPECT_EQ(player().teaching.waitFeedback, "This step is stopped, so the keys do not count. Press Start "
                                              "again to find its notes from the first one.");
}

TEST_F(LessonScreen, ATimedStepWaitsForTheConfirmedLayoutThenStartsAndPausesATake) {
    openPlayer();
    jumpTo("play-phrase");
    EXPECT_EQ(player().actionBar.title, "Start playing");
    EXPECT_FALSE(player().actionBar.enabled);
    press();
    EXPECT_FALSE(lesson.controller.audio().isRunning());

    confirmLayout();
    state().setPlaybackSpeed(0.75);
    EXPECT_TRUE(player().actionBar.enabled);
    EXPECT_EQ(player().actionBar.helper, "75% · 90 BPM · Four clicks, then your turn");
    press();
    MetronomeAudioCheck& audio = lesson.controller.audio();
    ASSERT_TRUE(audio.isRunning()) << audio.status();
    EXPECT_TRUE(audio.isScored());
    EXPECT_EQ(audio.playbackSpeed(), 0.75);
    ASSERT_EQ(lesson.controller.lessonAttempts().size(), 1u);
    const auto& attempt = lesson.controller.lessonAttempts().begin()->second;
    EXPECT_EQ(attempt.stepID, "play-phrase");
    EXPECT_EQ(attempt.speed, 0.75);
    EXPECT_TRUE(attempt.assistanceReasons.contains("tempo-change"));
    EXPECT_EQ(player().actionBar.title, "Pause");

    press();
    EXPECT_FALSE(audio.isRunning());
    EXPECT_EQ(state().run()->state(), LessonRunState::paused);
    EXPECT_EQ(player().actionBar.title, "Start again");
    press();
    EXPECT_TRUE(audio.isRunning());
    EXPECT_EQ(state().run()->state(), LessonRunState::attempting);
}

TEST_F(LessonScreen, APanelStepIsConfirmedOnceAndMovesOn) {
    openPlayer();
    jumpTo("set-voice");
    EXPECT_EQ(player().phase, "Setup");
    EXPECT_EQ(player().stage.kind, StageContent::Kind::panelDrawing);
    EXPECT_EQ(player().actionBar.title, "I checked this");
    press();
    ASSERT_EQ(state().stepOutcomes().size(), 1u);
    const StepOutcome& outcome = state().stepOutcomes().front();
    EXPECT_EQ(outcome.stepID, "set-voice");
    EXPECT_EQ(outcome.kind, LearningEvidenceKind::hardwareConfirmed);
    EXPECT_EQ(outcome.source, LearningEvidenceSource::manualConfirmation);
    EXPECT_EQ(outcome.assistanceReasons, std::vector<std::string>{"manual-confirmation"});
    EXPECT_EQ(outcome.partID, "both");
    EXPECT_TRUE(outcome.assisted && outcome.passed);
    EXPECT_EQ(currentID(), "wrap-up");
    EXPECT_TRUE(state().run()->confirmedStepIDs().contains("set-voice"));

    lesson.waitForSaves();
    EXPECT_EQ(lesson.stored().size(), 1u);
}

TEST_F(LessonScreen, EachLearnerActionWritesTheCheckpointOnceOffTheGuiThreadWithEverythingItChanged) {
    openPlayer();
    confirmLayout();
    const std::filesystem::path file = lesson.controller.checkpointURL(lesson.key);
    // Every replacement of the checkpoint on disk, and the thread that made it; every file of the
    // folder made durable, and every change of the folder the GUI thread made itself.
    std::mutex mutex;
    std::vector<std::thread::id> writers;
    int synchronised = 0;
    std::vector<std::filesystem::path> onGuiThread;
    const std::thread::id gui = std::this_thread::get_id();
    Files::FaultHookScope watch([&](FileOperation operation, const std::filesystem::path& path) {
        const std::lock_guard lock(mutex);
        if (operation == FileOperation::rename && path == file)
            writers.push_back(std::this_thread::get_id());
        if (operation == FileOperation::sync && path.parent_path() == file.parent_path())
            ++synchronised;
        if ((operation == FileOperation::rename || operation == FileOperation::write) &&
            path.parent_path() == file.parent_path() && std::this_thread::get_id() == gui)
            onGuiThread.push_back(path);
        return 0;
    });
    MetronomeAudioCheck& audio = lesson.controller.audio();
    const auto beat = [&](int n) {
        return *audio.beatZeroHostTime() + static_cast<HostTime>(n) * 500'000'000;
    };
    struct Action {
        const char* name;
        const char* from;
        std::function<void()> prepare; // not counted
        std::function<void()> act;
        const char* to;
        bool addsOutcome;
    };
    // Moving on presents the next step with its assistance; a panel step, a judged take and a
    // found wait step add their outcome and hand the evidence to the store, which must find it
    // in the file first.
    const std::vector<Action> actions = {
        {"Continue", "intro", [] {}, [&] { press(); }, "hear-it", false},
        {"I checked this", "set-voice", [] {}, [&] { press(); }, "wrap-up", true},
        {"the end of a judged take", "play-phrase",
         [&] {
             press(); // "Start playing"
             runEventsUntil([&] { return audio.isRunning(); });
             ASSERT_TRUE(audio.isRunning()) << audio.status();
             for (int n = 0; n < 4; ++n) {
                 const auto pitch = static_cast<std::uint8_t>(std::vector{60, 62, 64, 65}[n]);
                 a50.pressAt(pitch, beat(n));
                 a50.releaseAt(pitch, beat(n) + 250'000'000);
             }
         },
         [&] { lesson.clock.advanceTo(*audio.endHostTime() + 100'000'000); }, "set-voice", true},
        {"the last note of a wait step", "find-melody",
         [&] {
             for (const std::uint8_t pitch : {60, 62})
                 playGroup(a50, {pitch}, 1.0 + pitch / 100.0);
         },
         [&] { playGroup(a50, {64}, 2.0); }, "find-chords", true},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        lesson.waitForSaves();
        jumpTo(a.from);
        ASSERT_NO_FATAL_FAILURE(a.prepare());
        lesson.controller.settleCheckpointWrites();
        {
            const std::lock_guard lock(mutex);
            writers.clear();
            synchronised = 0;
            onGuiThread.clear();
        }
        const std::size_t outcomesBefore = state().stepOutcomes().size();

        a.act();
        model->refresh(); // the screen's one rebuild after the change
        ASSERT_EQ(currentID(), a.to);
        lesson.controller.settleCheckpointWrites();
        {
            const std::lock_guard lock(mutex);
            EXPECT_EQ(writers.size(), 1u);
            EXPECT_EQ(std::count(writers.begin(), writers.end(), std::this_thread::get_id()), 0)
                << "written on the GUI thread";
        }
        const auto saved = InstalledLessonCheckpoint::decode(LessonCheckpointFiles::read(file).bytes);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->presentationStepID, a.to);
        EXPECT_EQ(saved->assistanceReasons, state().assistanceReasons());
        EXPECT_EQ(saved->outcomes.size(), outcomesBefore + (a.addsOutcome ? 1 : 0));
        EXPECT_EQ(saved->pendingEvidence.size(), a.addsOutcome ? 1u : 0u);

        // Once the evidence is saved, and the home page has scanned the folder as it does after
        // each press, the action has still made one durable write, none of it on this thread.
        (void)lesson.controller.hasCheckpointWithUnsavedWork();
        lesson.waitForSaves();
        lesson.controller.settleCheckpointWrites();
        EXPECT_FALSE(lesson.controller.hasCheckpointWithUnsavedWork());
        const std::lock_guard lock(mutex);
        EXPECT_EQ(writers.size(), 1u);
        EXPECT_EQ(synchronised, 1);
        EXPECT_TRUE(onGuiThread.empty()) << onGuiThread.front();
    }
}

TEST(LessonScreenRestart, ALessonEndedByItsConfirmationIsFinishedAfterAQuitWithNothingLeftToSave) {
    // A course lesson: its closing result credits nothing of its own.
    const auto adjust = [](ContentPack& pack) {
        withTeachingSteps(pack);
        pack.lessons.front().steps.back().outcomeSkills = std::vector<std::string>{};
    };
    TemporaryFolder root;
    const auto screen = [&](LessonHarness& lesson, SimulatedA50& a50, bool playerOnly) {
        return std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(),
                                                   screenInputs(lesson, root.path(), playerOnly));
    };
    {
        LessonHarness lesson(root.path(), adjust);
        SimulatedA50 a50(lesson.clock, lesson.controller);
        ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
        const auto model = screen(lesson, a50, true);
        const auto& steps = lesson.lesson().steps;
        auto run = LessonRun::restore(
            lesson.lesson(),
            {"set-voice", static_cast<std::int64_t>(steps.size()) - 2, LessonRunState::ready, 0, {}, {}});
        ASSERT_TRUE(run && run->start());
        lesson.state->setRun(*run);
        model->syncPresentedStep();
        model->refresh();
        ASSERT_EQ(model->player().actionBar.title, "I checked this");
        model->primaryAction(model->player().actionBar.revision);
        ASSERT_EQ(lesson.currentStep()->id, "wrap-up");
        lesson.waitForSaves();
        ASSERT_EQ(lesson.stored().size(), 1u);
        ASSERT_TRUE(PracticeSessionController::isRunFinished(*lesson.state));
        // The press's one write is all the disk has seen: it lists the evidence as pending.
        lesson.controller.settleCheckpointWrites();
        const auto written = InstalledLessonCheckpoint::decode(
            LessonCheckpointFiles::read(lesson.controller.checkpointURL(lesson.key)).bytes);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->pendingEvidence.size(), 1u);
    } // the learner quits

    LessonHarness again(root.path(), adjust);
    again.controller.markLibraryReady();
    // What the home page and the world rows read before any lesson is opened.
    const auto status = again.controller.checkpointStatus(again.key, again.lesson(), packVersion);
    EXPECT_TRUE(status.completed);
    EXPECT_FALSE(status.inProgress);
    EXPECT_FALSE(status.holdsUnsavedWork);
    EXPECT_FALSE(again.controller.hasCheckpointWithUnsavedWork());
    // The lesson's card, as it opens.
    SimulatedA50 a50(again.clock, again.controller);
    again.state = again.controller.lessonState(again.key, again.lesson(), packVersion);
    EXPECT_TRUE(again.state->pendingEvidence().empty());
    const auto card = screen(again, a50, false);
    EXPECT_EQ(card->card().status, "Completed run");
    EXPECT_EQ(card->card().main.title, "Play again");
    EXPECT_EQ(card->card().stepLine, std::nullopt);
    EXPECT_EQ(again.stored().size(), 1u);
}

TEST_F(LessonScreen, APlaceTheWriterCouldNotSaveIsToldAndNeverReportedAsSaved) {
    openPlayer();
    jumpTo("set-voice");
    lesson.waitForSaves();
    // The writes that moved the player are on disk but their answers have not come back, as
    // when the learner presses before the GUI thread has had a turn.
    lesson.controller.settleCheckpointWrites();
    const std::filesystem::path file = lesson.controller.checkpointURL(lesson.key);
    {
        Files::FaultHookScope fault([&](FileOperation operation, const std::filesystem::path& path) {
            return operation == FileOperation::rename && path == file ? EIO : 0;
        });
        press(); // "I checked this"
        lesson.waitForSaves();
        lesson.controller.settleCheckpointWrites();
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(lesson.stored().size(), 1u) << "the result itself reached the store";
    const std::string told = std::string(PracticeSessionController::placeNotSaved) + " The file \"" +
                             file.string() + "\" could not be saved. (Input/output error)";
    EXPECT_EQ(state().saveStatus(), told);
    // Where the learner looks, under the step's instructions.
    ASSERT_EQ(player().teaching.result, TeachingPanelContent::Result::steps);
    EXPECT_EQ(player().teaching.stepsSavingStatus, told);

    // The next write that succeeds brings the file up to date, and the screen with it.
    state().setPlaybackSpeed(0.75);
    lesson.controller.settleCheckpointWrites();
    const auto saved = InstalledLessonCheckpoint::decode(LessonCheckpointFiles::read(file).bytes);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->presentationStepID, "wrap-up");
    EXPECT_TRUE(saved->hasSavedEvidence);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(state().saveStatus(), std::nullopt);
    EXPECT_EQ(player().teaching.stepsSavingStatus, std::nullopt);
}

TEST_F(LessonScreen, TheEndOfTheLessonOffersPlayAgainOnceAndReturnsTheLearner) {
    openPlayer();
    jumpTo("wrap-up");
    press(); // "Next activity" completes the run
    ASSERT_TRUE(state().run()->isCompleted());
    EXPECT_EQ(player().actionBar.title, "Back to world");
    EXPECT_TRUE(player().actionBar.playAgain.shown);
    EXPECT_EQ(player().teaching.result, TeachingPanelContent::Result::endOfRun);
    // A lesson that teaches the panel ends on the keyboard, not on the falling notes.
    EXPECT_EQ(player().stage.kind, StageContent::Kind::keyboard);

    const Uuid run = state().activeRunID();
    const std::int64_t revision = player().actionBar.revision;
    model->playAgain(revision);
    model->playAgain(revision);
    EXPECT_NE(state().activeRunID(), run);
    const Uuid second = state().activeRunID();
    EXPECT_EQ(currentID(), "intro");
    model->playAgain(revision);
    EXPECT_EQ(state().activeRunID(), second);
}

TEST_F(LessonScreen, LeavingAtTheEndGivesUpTheFocusOrOpensTheNextLesson) {
    int opened = 0;
    openPlayer([&](LessonScreenInputs& in) {
        in.isCleared = true;
        in.nextLessonAction = [&] { ++opened; };
    });
    jumpTo("wrap-up");
    press();
    EXPECT_EQ(player().actionBar.title, "Next lesson");
    press();
    EXPECT_EQ(opened, 1);

    model->updateHostInputs(true, true, {}, std::nullopt, std::nullopt, lesson.store.get(), lesson.registry,
                            0);
    EXPECT_EQ(player().actionBar.title, "Back to world");
    press();
    EXPECT_EQ(lesson.controller.focusedLessonKey(), std::nullopt);
}

TEST_F(LessonScreen, EscapeClosesThePracticeToolsBeforeItPauses) {
    openPlayer();
    confirmLayout();
    jumpTo("play-phrase");
    press();
    ASSERT_TRUE(lesson.controller.audio().isRunning());
    model->setShowingAttemptOptions(true);
    model->pauseKey();
    EXPECT_FALSE(model->showingAttemptOptions());
    EXPECT_TRUE(lesson.controller.audio().isRunning());
    model->pauseKey();
    EXPECT_FALSE(lesson.controller.audio().isRunning());
    EXPECT_EQ(state().run()->state(), LessonRunState::paused);
}

TEST_F(LessonScreen, RestartDuringATakeStartsAFreshTakeAndInWaitModeOnlyRestarts) {
    openPlayer();
    confirmLayout();
    jumpTo("play-phrase");
    press();
    const Uuid first = lesson.controller.audio().currentAttemptID();
    model->restart();
    EXPECT_TRUE(lesson.controller.audio().isRunning()) << lesson.controller.audio().status();
    EXPECT_NE(lesson.controller.audio().currentAttemptID(), first);
    EXPECT_EQ(state().run()->state(), LessonRunState::attempting);

    jumpTo("find-melody");
    press(); // the guide plays
    ASSERT_TRUE(lesson.controller.audio().isRunning());
    model->restart();
    EXPECT_FALSE(lesson.controller.audio().isRunning());
    EXPECT_TRUE(state().waitSession().has_value());
}

TEST_F(LessonScreen, PassagesAndTargetsAddTheirReasonsOnceAndKeepThem) {
    confirmLayout(); // the line beside the button gives the speed, not the layout to confirm
    openPlayer();
    jumpTo("find-chords");
    const PracticeToolsContent& tools = player().tools;
    ASSERT_TRUE(tools.passageRows);
    EXPECT_EQ(tools.passageRows->size(), 3u);
    EXPECT_EQ((*tools.passageRows)[1].label, "First");
    EXPECT_FALSE(tools.hands); // every note is in the right hand
    EXPECT_EQ(tools.speedSelection, 2u);
    EXPECT_EQ(tools.note, PracticeToolsContent::Note::none);

    state().setSelectedStartBeat(1.0);
    model->choosePassage("second");
    EXPECT_TRUE(hasReason(state(), "section-practice"));
    EXPECT_TRUE(state().didSelectPracticeScope());
    EXPECT_EQ(state().selectedStartBeat(), std::nullopt);
    // The wait session follows the passage: its first chord is the second one of the track.
    ASSERT_TRUE(state().waitSession());
    EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{60, 65, 69}));
    EXPECT_EQ(player().tools.passageSelection, 2u);
    EXPECT_EQ(player().tools.note, PracticeToolsContent::Note::passage);
    EXPECT_EQ(player().actionBar.helper, "100% · 90 BPM · passage practice");

    model->choosePassage(std::nullopt);
    EXPECT_TRUE(hasReason(state(), "section-practice"));
    EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{60, 64, 67}));

    model->setShowTargets(false);
    model->setShowTargets(true);
    model->setShowTargets(false);
    EXPECT_TRUE(hasReason(state(), "show-targets"));
    EXPECT_FALSE(state().showTargets());
}

TEST_F(LessonScreen, AMissingPassageLeavesNoPracticeTrackSoNoTakeCanStart) {
    openPlayer();
    confirmLayout();
    jumpTo("play-phrase");
    state().setSelectedSectionID("not-there");
    EXPECT_FALSE(model->snapshot().practiceTrack);
    EXPECT_EQ(player().tools.passageSelection, 0u); // reads as the whole piece
    press();
    EXPECT_FALSE(lesson.controller.audio().isRunning());
    EXPECT_TRUE(lesson.controller.lessonAttempts().empty());
}

class TwoHandedPhrase : public LessonScreenFixture {
protected:
    TwoHandedPhrase()
        : LessonScreenFixture([](ContentPack& pack) {
              withTeachingSteps(pack);
              for (TrackDefinition& t : pack.tracks)
                  if (t.id == "phrase") {
                      t.notes[2].hand = NoteHand::left;
                      t.notes[3].hand = NoteHand::left;
                      t.sections = {{"verse_one", 0, 2}, {"verse_two", 2, 4}};
                  }
              pack.assessmentProfiles[1].requiredNoteIDs = std::vector<std::string>{"p1", "p4"};
          }) {}
};

TEST_F(TwoHandedPhrase, OneHandBecomesThePracticeTrackAndTheProfileFollowsIt) {
    openPlayer();
    jumpTo("play-phrase");
    ASSERT_TRUE(player().tools.hands);
    EXPECT_EQ(player().tools.hands->size(), 3u);
    EXPECT_EQ((*player().tools.passageRows)[2].label, "Verse Two");

    model->chooseHands(PracticePart::right);
    EXPECT_TRUE(state().didSelectPracticeScope());
    const LessonSnapshot s = model->snapshot();
    ASSERT_TRUE(s.practiceTrack);
    EXPECT_EQ(s.practiceTrack->notes[2].part, "backing");
    EXPECT_EQ(s.activityProfile->requiredNoteIDs, std::vector<std::string>{"p1"});
    EXPECT_EQ(player().tools.note, PracticeToolsContent::Note::passage);

    model->chooseHands(PracticePart::both);
    EXPECT_TRUE(state().didSelectPracticeScope()); // choosing both hands does not clear it
    model->choosePassage("verse_two");
    model->useWholePhrase();
    EXPECT_EQ(state().selectedSectionID(), std::nullopt);
    EXPECT_EQ(state().selectedPart(), PracticePart::both);
    EXPECT_EQ(player().tools.note, PracticeToolsContent::Note::none);
}

TEST_F(LessonScreen, TheTeachingPanelShowsTheResultAndTheStepsAsTheRunStands) {
    openPlayer();
    jumpTo("play-phrase");
    EXPECT_EQ(player().teaching.result, TeachingPanelContent::Result::steps);
    ASSERT_EQ(player().teaching.stepRows.size(), 1u);
    EXPECT_EQ(player().teaching.stepRows[0].stepID, "play-phrase");

    state().setVisibleResult(LessonVisibleResult{"play-phrase", "Two notes were late.", false, 0.5});
    TeachingPanelContent panel = player().teaching;
    EXPECT_EQ(panel.result, TeachingPanelContent::Result::stepResult);
    EXPECT_EQ(panel.resultPanel->title, "Try this phrase again");
    EXPECT_EQ(panel.resultPanel->summary, "Two notes were late.");
    EXPECT_TRUE(panel.stepRows.empty());
    EXPECT_EQ(panel.details[1], "Result belongs to activity 5."); // the step's place, not its identifier
    EXPECT_EQ(panel.details[2], "Notes matched: 50%");

    state().setVisibleResult(LessonVisibleResult{"play-phrase", "You played this phrase.", true, 1.0});
    panel = player().teaching;
    EXPECT_EQ(panel.resultPanel->title, "Phrase finished");
    EXPECT_TRUE(panel.rowsAfterResult);
    EXPECT_EQ(panel.stepRows.size(), 1u);

    // Optional practice shows its banner even over a result.
    state().setOptionalPracticeTrackID("melody");
    EXPECT_EQ(player().teaching.result, TeachingPanelContent::Result::optionalPractice);
    EXPECT_EQ(player().actionBar.title, "Return to check");
    EXPECT_EQ(player().tools.note, PracticeToolsContent::Note::optionalPractice);
    EXPECT_FALSE(player().tools.passageRows);
}

TEST_F(LessonScreen, WaitFeedbackShowsUntilAResultAndSavingReadsTheSameEverywhere) {
    openPlayer();
    jumpTo("find-melody");
    state().setWaitFeedback("");
    EXPECT_EQ(player().teaching.waitFeedback, "Your turn. Find the highlighted notes at your own pace.");
    state().setWaitFeedback("Find C4. The music waits for you.");
    EXPECT_EQ(player().teaching.waitFeedback, "Find C4. The music waits for you.");

    state().setVisibleResult(LessonVisibleResult{"find-melody", "Found them.", true, std::nullopt});
    state().setIsSaving(true);
    EXPECT_EQ(player().teaching.waitFeedback, std::nullopt);
    EXPECT_EQ(player().teaching.resultPanel->savingStatus, "Saving…");
    EXPECT_EQ(player().actionBar.title, "Saving…");
    EXPECT_FALSE(player().actionBar.enabled);

    state().setIsSaving(false);
    state().setPendingEvidence({LearningEvidence{}});
    state().setSaveStatus("Could not save the lesson result. You can retry without duplicating it.");
    EXPECT_EQ(player().teaching.resultPanel->savingStatus, state().saveStatus());
    EXPECT_EQ(player().actionBar.title, "Retry saving");
    EXPECT_EQ(player().actionBar.helper, "Keep this result here while saving is retried.");
}

class GuidedPanel : public LessonScreenFixture {
protected:
    GuidedPanel()
        : LessonScreenFixture([](ContentPack& pack) {
              withTeachingSteps(pack);
              for (StepDefinition& s : pack.lessons.front().steps) {
                  if (s.id == "set-voice")
                      s.hardwareControlID = "octave_up";
                  if (s.id == "find-melody") {
                      s.presentation = LessonPresentation{};
                      s.presentation->guidance = LessonGuidance::recall;
                  }
              }
          }) {}
};

TEST_F(GuidedPanel, RecallStepsOfferAHintAndPanelStepsTheirControlGuide) {
    openPlayer();
    jumpTo("find-melody");
    model->refreshAssistance();
    EXPECT_FALSE(state().showTargets());
    EXPECT_EQ(player().teaching.hintPrompt, "Take your time. You can show a hint.");
    model->showHint();
    EXPECT_TRUE(state().showTargets());
    EXPECT_TRUE(hasReason(state(), "lesson-hint"));
    EXPECT_EQ(player().teaching.hintPrompt, std::nullopt);

    jumpTo("set-voice");
    ASSERT_TRUE(player().teaching.controlGuide);
    const auto guide = A50ControlGuide::guide("octave_up");
    EXPECT_EQ(player().teaching.controlGuide->title, "A50 control: " + guide->label);
    EXPECT_EQ(player().teaching.controlGuide->action, guide->action);
}

TEST_F(LessonScreen, APanelChangeTheEngineWaitsForIsConfirmedThroughTheA50Connection) {
    openPlayer();
    confirmLayout();
    jumpTo("play-phrase");
    // The phrase asks for OCTAVE + before it starts.
    TrackDefinition phrase = lesson.byID(lesson.pack.tracks, "phrase");
    phrase.panelActions = {
        A50PanelAction{"up", "octave_up", std::nullopt, "1", std::nullopt, 0, A50ActionObservation::display}};
    lesson.controller.audio().start(phrase, std::nullopt, false, false, false, {}, 1.0);
    EXPECT_EQ(player().teaching.panelConfirmation, "A50: octave_up → 1");
    EXPECT_FALSE(lesson.controller.audio().isRunning());

    model->confirmPanelAction();
    EXPECT_EQ(player().teaching.panelConfirmation, std::nullopt);
    EXPECT_EQ(a50.service->confirmedPanelMapping(), (A50PanelMapping{1, 0}));
    EXPECT_EQ(lesson.controller.audio().status(), "Panel action confirmed. Start when ready.");
    EXPECT_EQ(player().stage.mapping, (A50PanelMapping{1, 0}));
}

TEST_F(LessonScreen, TheStageShowsFallingNotesForTracksAndTheConfirmedKeysOtherwise) {
    openPlayer();
    EXPECT_EQ(player().stage.kind, StageContent::Kind::falling); // the intro looks ahead to the melody
    EXPECT_EQ(player().stage.track->id, "melody");
    EXPECT_FALSE(player().stage.mappingConfirmed);
    jumpTo("find-melody");
    EXPECT_TRUE(player().stage.waitsForKeys);
    EXPECT_EQ(player().stage.previewBeat, 0.0);
    EXPECT_EQ(player().stage.expectedPitches, (std::set<std::int64_t>{60}));
    jumpTo("play-phrase");
    EXPECT_FALSE(player().stage.waitsForKeys);
    EXPECT_TRUE(player().stage.expectedPitches.empty());
}

TEST_F(LessonScreen, TheRunsEndIsAnnouncedInTheLessonsOwnWordsAndAPhaseNameAloneIsNot) {
    openPlayer();
    std::vector<QString> said;
    QObject::connect(model.get(), &LessonScreenModel::announcementRequested,
                     [&](const QString& text) { said.push_back(text); });
    jumpTo("hear-it");
    EXPECT_EQ(said, std::vector<QString>{}) << "\"Listen. \" alone tells nothing the step's instruction does not";
    jumpTo("wrap-up");
    EXPECT_EQ(said, std::vector<QString>{}) << "the closing step says its own text";
    press(); // completes the run
    lesson.waitForSaves();
    model->refresh();
    ASSERT_TRUE(state().run()->isCompleted());
    ASSERT_FALSE(state().isSaving());
    // The steps before were skipped and the host's standing leaves the lesson short of complete,
    // with no activity named: the end is told once, as its panel reads, and the last activity's
    // verdict ("The next activity is ready.") is not, since no activity follows.
    const QString endedShort =
        "Run finished. This run has ended. Your journey shows which required activities still need a check.";
    EXPECT_EQ(std::count(said.begin(), said.end(), endedShort), 1);
    for (const QString& text : said)
        EXPECT_FALSE(text.contains("The next activity is ready")) << text.toStdString();
    model->refresh();
    EXPECT_EQ(std::count(said.begin(), said.end(), endedShort), 1) << "told once";
}

// Every text the teaching panel shows of a run's result or end.
std::vector<std::string> resultTexts(const TeachingPanelContent& panel) {
    std::vector<std::string> out;
    if (panel.resultPanel) {
        out.push_back(panel.resultPanel->title);
        out.push_back(panel.resultPanel->summary);
        if (panel.resultPanel->savingStatus)
            out.push_back(*panel.resultPanel->savingStatus);
    }
    for (const StepRowContent& row : panel.stepRows)
        out.push_back(row.instructions);
    if (panel.result == TeachingPanelContent::Result::steps && panel.stepsSavingStatus)
        out.push_back(*panel.stepsSavingStatus);
    return out;
}

// The last required activity confirmed: the result is saved, then the host reads the lesson's
// standing in the course again. At no moment between the press and that read does the panel
// tell an end the lesson has not had: neither "Run finished" with the activity just confirmed
// still to do, for a lesson the run completes, nor "Lesson complete" for one it does not. What it
// does show meanwhile is the save's own progress. Once read, the end reads as its standing.
TEST_F(LessonScreen, TheEndPanelNeverTellsAnEndTheLessonHasNotHad) {
    lesson.pack.lessons.front().steps.back().outcomeSkills = std::vector<std::string>{};
    openPlayer();
    std::string setVoice;
    for (const StepDefinition& step : lesson.lesson().steps)
        if (step.id == "set-voice")
            setVoice = step.instructions;
    ASSERT_FALSE(setVoice.empty());
    const std::string stillOwed = "One required activity still needs your confirmation. " + setVoice;
    struct Case {
        const char* name;
        bool completes; // the standing read after the save
        std::vector<std::string> end;
    };
    const Case cases[] = {
        {"the lesson completed",
         true,
         {"Lesson complete",
          "Your required activities are complete. Continue when you are ready, or play again.",
          "Saved locally"}},
        {"an activity still owed", false, {"Run finished", stillOwed, "Saved locally"}},
    };
    const auto standing = [&](bool completes, std::optional<std::string> required) {
        model->updateHostInputs(true, completes, {}, std::move(required), std::nullopt, lesson.store.get(),
                                lesson.registry, lesson.controller.lessonEvidenceRevision());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standing(false, std::string("set-voice"));
        ASSERT_NO_FATAL_FAILURE(jumpTo("set-voice"));
        HeldStore store(lesson);
        std::vector<std::vector<std::string>> moments;
        press(); // "I checked this": the run ends
        ASSERT_TRUE(model->snapshot().atEnd);
        ASSERT_TRUE(state().isSaving());
        moments.push_back(resultTexts(player().teaching));
        EXPECT_EQ(moments.back(), std::vector<std::string>{"Saving…"}) << "while the result is saved";
        store.letGo();
        ASSERT_FALSE(state().isSaving());
        moments.push_back(resultTexts(player().teaching));
        EXPECT_EQ(moments.back(), std::vector<std::string>{"Saved locally"})
            << "saved, the standing not read";
        standing(c.completes, c.completes ? std::nullopt : std::optional<std::string>("set-voice"));
        moments.push_back(resultTexts(player().teaching));
        EXPECT_EQ(moments.back(), c.end) << "the standing read";

        for (const auto& moment : moments)
            for (const std::string& text : moment) {
                if (c.completes) {
                    EXPECT_NE(text, "Run finished");
                    EXPECT_EQ(text.find("still needs"), std::string::npos) << text;
                } else {
                    EXPECT_NE(text, "Lesson complete");
                }
            }
        model->playAgain(player().actionBar.revision);
    }
}

TEST_F(LessonScreen, APlayerWithoutARunSaysWhyItCannotStartOneAndStartsOnceItCan) {
    // The lesson has the focus but no run, as after a start refused while another lesson's result
    // was still being saved.
    lesson.controller.markLibraryReady();
    lesson.state = lesson.controller.lessonState(lesson.key, lesson.lesson(), packVersion);
    const std::string otherKey = PracticeSessionController::lessonKey(testPackID, "other", packVersion);
    const auto other = lesson.controller.lessonState(otherKey, lesson.lesson(), packVersion);
    other->setIsSaving(true);
    ASSERT_TRUE(lesson.controller.focusLesson(lesson.key));
    model = std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(), inputs(true));

    EXPECT_FALSE(player().actionBar.enabled);
    EXPECT_EQ(player().actionBar.helper, "Save or retry the earlier result before playing again.");
    press();
    EXPECT_FALSE(state().run());

    // Once the other result is saved, the same button starts the lesson.
    other->setIsSaving(false);
    model->refresh();
    EXPECT_TRUE(player().actionBar.enabled);
    EXPECT_EQ(player().actionBar.helper, std::nullopt);
    press();
    ASSERT_TRUE(state().run());
    EXPECT_EQ(currentID(), "intro");
}

// Entries among the lessons' checkpoints that hold back every new run, as a file-sync tool leaves
// them: copies of a checkpoint under other names, each listing a result not saved yet.
class HeldBackLesson : public LessonScreenFixture {
protected:
    std::filesystem::path checkpoints() const { return root.path() / LessonCheckpointFiles::folderName; }
    std::filesystem::path strayCopy(const std::string& name) {
        InstalledLessonCheckpoint atRest = fixtureCheckpoint();
        atRest.pendingEvidence = {fixtureEvidence(atRest.activeRunID)};
        std::filesystem::create_directories(checkpoints());
        std::ofstream(checkpoints() / name) << atRest.encoded();
        return checkpoints() / name;
    }
    // The lesson opened as the main window opens it: the start is refused, the player comes up
    // without a run.
    void openHeldBack() {
        lesson.controller.markLibraryReady();
        lesson.state = lesson.controller.lessonState(lesson.key, lesson.lesson(), packVersion);
        EXPECT_FALSE(lesson.controller.openLesson(lesson.key, lesson.state, lesson.lesson(), lesson.pack));
        model = std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(), inputs(true));
        model->refresh();
    }
    void archive() {
        model->requestArchive();
        model->confirmArchive();
        model->refresh();
    }
    // The card names the copy that holds the lesson back with its way out, and the player
    // points there.
    void expectHeldBackBy(const std::filesystem::path& copy, const std::string& status) {
        EXPECT_TRUE(model->card().showsRecovery);
        EXPECT_EQ(model->card().savingStatus, status);
        EXPECT_EQ(lesson.controller.damagedCheckpoint(), copy) << "what Show reveals and Archive moves";
        EXPECT_FALSE(player().actionBar.enabled);
        EXPECT_EQ(player().actionBar.helper,
                  "Recover or archive the saved checkpoint above to start playing.");
    }
    // Nothing holds the lesson back any more: it says so, and starts.
    void expectFreeToStart() {
        EXPECT_FALSE(model->card().showsRecovery);
        EXPECT_EQ(state().saveStatus(), "The unreadable run was archived. You can start this lesson again; "
                                        "its original file is preserved.");
        EXPECT_TRUE(player().actionBar.enabled);
        press();
        EXPECT_TRUE(state().run());
    }

    const std::string copyNamed =
        "A copy of a lesson's checkpoint under another name lists a result not saved yet, so no lesson can "
        "start. It is preserved for recovery; show it in file manager or archive it to start fresh.";
    const std::string archivedYetHeld = "The unreadable run was archived; its original file is preserved. ";
};

TEST_F(HeldBackLesson, AfterOneOfTwoCopiesIsArchivedTheCardNamesTheOtherUntilItIsArchivedToo) {
    const auto first = strayCopy("copy (1).json");
    const auto second = strayCopy("copy (2).json");
    ASSERT_NO_FATAL_FAILURE(openHeldBack());
    expectHeldBackBy(first, copyNamed);

    archive();
    EXPECT_FALSE(std::filesystem::exists(first));
    expectHeldBackBy(second, archivedYetHeld + copyNamed);

    archive();
    EXPECT_FALSE(std::filesystem::exists(second));
    expectFreeToStart();
}

TEST_F(HeldBackLesson, AfterTheLessonsOwnDamagedRunIsArchivedTheCardNamesACopyThatStillHoldsItBack) {
    std::filesystem::create_directories(checkpoints());
    std::ofstream(checkpoints() / LessonCheckpointFiles::fileName(lesson.key)) << "{\"key\": ";
    const auto copy = strayCopy("copy.json");
    ASSERT_NO_FATAL_FAILURE(openHeldBack());
    ASSERT_TRUE(state().recoveryBlocked());
    EXPECT_EQ(model->card().savingStatus, "This lesson's checkpoint cannot be decoded. It is preserved for "
                                          "recovery; show it in file manager before changing content.");

    archive();
    EXPECT_FALSE(state().recoveryBlocked());
    expectHeldBackBy(copy, archivedYetHeld + copyNamed);

    archive();
    expectFreeToStart();
}

TEST_F(HeldBackLesson, PlayAgainRefusedForACopyAtTheEndSaysWhereItsRecoveryActionsAre) {
    openPlayer();
    jumpTo("wrap-up");
    press(); // "Next activity" completes the run
    ASSERT_TRUE(state().run()->isCompleted());
    const Uuid finished = state().activeRunID();
    strayCopy("copy.json");

    model->playAgain(player().actionBar.revision);
    EXPECT_EQ(state().activeRunID(), finished);
    EXPECT_EQ(player().teaching.result, TeachingPanelContent::Result::endOfRun);
    // The finished player offers neither Show nor Archive: a lesson not started yet does, on its card.
    EXPECT_FALSE(model->card().showsRecovery);
    ASSERT_TRUE(player().teaching.resultPanel);
    EXPECT_EQ(
        player().teaching.resultPanel->savingStatus,
        "A copy of a lesson's checkpoint under another name lists a result not saved yet, so no lesson "
        "can start. It is preserved for recovery; open a lesson you have not started to show it in file "
        "manager or archive it.");
}

// ---------------------------------------------------------------------------------------------
// The card

class LessonCardModel : public LessonScreenFixture {
protected:
    void makeCard(bool available = true) {
        lesson.controller.markLibraryReady();
        lesson.state = lesson.controller.lessonState(lesson.key, lesson.lesson(), packVersion);
        LessonScreenInputs in = inputs(false);
        in.isAvailable = available;
        model = std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(), std::move(in));
    }
};

TEST_F(LessonCardModel, ALaunchRequestStartsItsOwnLessonOnceAndResumesARunningOne) {
    makeCard();
    request = "a50.test.pack:another@1.0.0";
    model->appear();
    EXPECT_FALSE(state().run());
    EXPECT_EQ(request, "a50.test.pack:another@1.0.0");

    request = lesson.key;
    model->launchRequestChanged();
    EXPECT_EQ(request, std::nullopt);
    ASSERT_TRUE(state().run());
    EXPECT_EQ(lesson.controller.focusedLessonKey(), lesson.key);
    EXPECT_EQ(state().presentationStepID(), "intro");

    // A second request resumes the run in place.
    LessonRun run = *state().run();
    ASSERT_TRUE(run.proceed());
    state().setRun(run);
    const Uuid runID = state().activeRunID();
    lesson.controller.stopPractice();
    request = lesson.key;
    model->launchRequestChanged();
    EXPECT_EQ(request, std::nullopt);
    EXPECT_EQ(state().activeRunID(), runID);
    EXPECT_EQ(currentID(), "hear-it");
}

TEST_F(LessonCardModel, ARequestTheCoordinatorRefusesStaysUntilTheContentComesBack) {
    makeCard();
    // Another lesson holds practice with an unfinished run.
    const std::string otherKey = PracticeSessionController::lessonKey(testPackID, "other", packVersion);
    const auto other = lesson.controller.lessonState(otherKey, lesson.lesson(), packVersion);
    ASSERT_TRUE(lesson.controller.startNewLessonRun(otherKey, other, lesson.lesson(), lesson.pack, true));
    request = lesson.key;
    model->launchRequestChanged();
    EXPECT_EQ(request, lesson.key);
    EXPECT_FALSE(state().run());

    lesson.controller.switchToPendingLesson();
    lesson.controller.stopPractice();
    model->appear();
    EXPECT_EQ(request, std::nullopt);
    EXPECT_TRUE(state().run());
}

TEST_F(LessonCardModel, ALockedLessonKeepsItsRequestAndItsButtonDisabled) {
    makeCard(false);
    request = lesson.key;
    model->appear();
    EXPECT_EQ(request, lesson.key);
    EXPECT_EQ(model->card().status, "Locked");
    EXPECT_FALSE(model->card().main.enabled);
    model->pressMain();
    EXPECT_FALSE(state().run());
}

TEST_F(LessonCardModel, ALessonLeftOnItsSavedClosingResultIsPlayedAfreshFromItsCardOrARequest) {
    // The closing result, as a course lesson ends: it credits nothing of its own.
    lesson.pack.lessons.front().steps.back().outcomeSkills = std::vector<std::string>{};
    makeCard();
    // Left on "Lesson complete", before its closing press: every result of the run is saved.
    const auto leaveOnTheClosingResult = [&] {
        const auto& steps = lesson.lesson().steps;
        auto run = LessonRun::restore(
            lesson.lesson(),
            {steps.back().id, static_cast<std::int64_t>(steps.size()) - 1, LessonRunState::ready, 0, {}, {}});
        ASSERT_TRUE(run && run->start());
        state().setRun(*run);
        lesson.controller.stopPractice();
        model->refresh();
        ASSERT_FALSE(state().run()->isCompleted());
    };
    struct Case {
        const char* name;
        std::function<void()> play;
    };
    const Case cases[] = {
        {"the card's main button", [&] { model->pressMain(); }},
        {"a request from a world row or the programme sheet",
         [&] {
             request = lesson.key;
             model->launchRequestChanged();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(leaveOnTheClosingResult());
        // Told as the world rows tell it.
        EXPECT_EQ(model->card().status, "Completed run");
        EXPECT_EQ(model->card().main.title, "Play again");
        EXPECT_EQ(model->card().stepLine, std::nullopt);
        const Uuid finished = state().activeRunID();
        c.play();
        ASSERT_TRUE(state().run());
        EXPECT_NE(state().activeRunID(), finished);
        EXPECT_EQ(currentID(), "intro") << "one press plays the lesson";
        EXPECT_EQ(lesson.controller.focusedLessonKey(), lesson.key);
    }
}

TEST_F(LessonCardModel, TheCardStartsResumesAndReportsAFailedArchive) {
    makeCard();
    model->refresh();
    EXPECT_EQ(model->card().main.title, "Start");
    model->pressMain();
    ASSERT_TRUE(state().run());
    model->refresh();
    EXPECT_EQ(model->card().status, "In progress");
    EXPECT_EQ(model->card().stepLine, "Step 1 of 7");

    // Nothing to archive: the failure is told and the run stays.
    model->requestArchive();
    EXPECT_TRUE(model->showingArchiveConfirmation());
    model->confirmArchive();
    EXPECT_FALSE(model->showingArchiveConfirmation());
    ASSERT_TRUE(state().saveStatus());
    EXPECT_EQ(state().saveStatus()->rfind("Could not archive this run: ", 0), 0u);
    model->refresh();
    EXPECT_EQ(model->card().savingStatus, state().saveStatus());
}

TEST_F(LessonScreen, AStepThatAsksForKeysSaysWhenTheA50IsNotConnected) {
    openPlayer();
    const std::string notConnected = "Your A50 is not connected, so Tonemoor cannot hear these keys yet. "
                                     "Connect it with its USB cable and switch it on.";
    struct Case {
        const char* step;
        bool pluggedIn;
        std::optional<std::string> problem;
    };
    for (const Case& c : {Case{"find-melody", true, std::nullopt}, Case{"find-melody", false, notConnected},
                          Case{"play-phrase", false, notConnected}, Case{"intro", false, std::nullopt}}) {
        a50.backend.setSources(
            c.pluggedIn ? std::vector<MidiSourceInfo>{MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true,
                                                                     "Yamaha Corporation", std::nullopt}}
                        : std::vector<MidiSourceInfo>{});
        a50.service->refreshSources();
        jumpTo(c.step);
        EXPECT_EQ(player().teaching.keyboardProblem, c.problem)
            << c.step << (c.pluggedIn ? " plugged in" : "");
    }
    // Once the step has its result, nothing is asked of the keys.
    state().setVisibleResult(LessonVisibleResult{"play-phrase", "Done.", true, std::nullopt});
    EXPECT_EQ(player().teaching.keyboardProblem, std::nullopt);
}

} // namespace
} // namespace tonemoor
