// A learner's lessons end to end in the real main window, over the real coordinator, the engine
// on the offline output, a simulated A50 and real stores, with the shipped packs: from the home
// page's "Continue" through the first lesson of world 0, back to the next from its row on the
// Learn page, then a lesson with panel steps, wait steps and a timed take whose panel changes
// are confirmed on the way; and the window started again on the same data, showing the
// progress. A second test quits in the middle of a take. Two more start from the "Fluency &
// recall" sheet: an operating report saved from a function's card, and a played brief recalled
// at its lesson step on two days, moving its function to independent and then retained. At the
// smallest window every kind of step keeps its text readable above a stage that keeps its room.

#include "app/home/DashboardSnapshot.h"
#include "app/lesson/InstalledLessonCard.h"
#include "app/lesson/InstalledLessonView.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonStageHost.h"
#include "app/lesson/LessonTeachingPanel.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/programme/ProgrammeOperationView.h"
#include "app/programme/ProgrammeView.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/shell/MainWindow.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootLessonLayer.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/DoubleClick.h"
#include "app/testing/EventLoop.h"
#include "app/testing/TestOutput.h"
#include "app/ui/a50/TeachingDiagrams.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/WorkspaceLayout.h"
#include "app/workspace/tests/TakeInView.h"
#include "core/base/Files.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::runEventsUntil;
using testing::SimulatedA50;

const std::string beginning = "a50.curriculum.beginning";
const std::string chords = "a50.curriculum.chords";
const std::string independence = "a50.curriculum.independence";
const std::string instrument = "a50.curriculum.instrument";
const std::string pulse = "a50.curriculum.pulse";
const std::string recorder = "a50.curriculum.recorder";

std::string keyOf(const std::string& packID, const std::string& lessonID) {
    return PracticeSessionController::lessonKey(packID, lessonID, testing::shippedVersion(packID));
}

using testing::finish;
using testing::Program;

void savePictures(Program& p, const std::string& test, const std::string& name) {
    p.savePictures("LessonEndToEnd." + test, name);
}

class LessonEndToEnd : public ::testing::Test {
protected:
    // Waits until the engine plays (a long take is rendered off the GUI thread first).
    void waitUntilPlaying() {
        MetronomeAudioCheck& audio = program->practice().audio();
        runEventsUntil([&] { return audio.isRunning() && !audio.isPreparing(); });
        ASSERT_TRUE(audio.isRunning()) << audio.status();
    }

    // Plays `pitches` on the beats given, counted from the segment's beat zero, at `bpm`.
    void playSegment(const std::vector<std::pair<double, std::uint8_t>>& notes, double bpm) {
        MetronomeAudioCheck& audio = program->practice().audio();
        const HostTime zero = *audio.beatZeroHostTime();
        const double beat = 60.0 / bpm * 1e9;
        for (const auto& [at, pitch] : notes) {
            const auto start = zero + static_cast<HostTime>(at * beat);
            program->a50().pressAt(pitch, start);
            program->a50().releaseAt(pitch, start + static_cast<HostTime>(0.5 * beat));
        }
        program->settle();
    }

    void failTheFiveFingersPhrase(QSize size);

    // Lets the clock run until the engine stops or waits for a panel change.
    void runUntilTheEngineStops() {
        MetronomeAudioCheck& audio = program->practice().audio();
        for (int step = 0; step < 600 && audio.isRunning() && !audio.isPaused(); ++step) {
            clock.advance(100ms);
            program->settle();
        }
    }

    // Plays every note of the open lesson's track `trackID` with the learner's hands, on time
    // at the track's tempo from the take's beat zero, and lets the take run to its end.
    void playTrack(const std::string& trackID) {
        const ContentPack& pack = program->model().inputs().pack;
        const auto track = std::find_if(pack.tracks.begin(), pack.tracks.end(),
                                        [&](const TrackDefinition& t) { return t.id == trackID; });
        ASSERT_NE(track, pack.tracks.end());
        ASSERT_FALSE(track->tempoMap.empty());
        waitUntilPlaying();
        const HostTime zero = *program->practice().audio().beatZeroHostTime();
        const double beat = 60.0 / track->tempoMap.front().bpm * 1e9;
        // Presses and releases of both hands in the order they happen.
        std::vector<std::tuple<HostTime, bool, std::uint8_t>> events;
        for (const TrackNote& note : track->notes) {
            if (!note.isPlayer())
                continue;
            const auto start = zero + static_cast<HostTime>(note.startBeat * beat);
            events.emplace_back(start, true, static_cast<std::uint8_t>(note.pitch));
            events.emplace_back(start + static_cast<HostTime>(note.durationBeats * 0.9 * beat), false,
                                static_cast<std::uint8_t>(note.pitch));
        }
        ASSERT_FALSE(events.empty());
        std::ranges::sort(events);
        for (const auto& [at, press, pitch] : events) {
            if (press)
                program->a50().pressAt(pitch, at);
            else
                program->a50().releaseAt(pitch, at);
        }
        program->settle();
        runUntilTheEngineStops();
        program->settle();
    }

    // Moves the open lesson's fresh run to `stepID`, past the steps before it.
    void jumpTo(const std::string& stepID) { program->jumpTo(stepID); }

    // The learner has taken `lessonID` of `packID` a day ago: the readiness a lesson of a later
    // world builds on. Returns how many records it left in the store.
    std::size_t seedLessonTaken(const std::string& packID, const std::string& lessonID) {
        return testing::seedLessonTaken(data.path(), clock.now(), packID, lessonID);
    }

    // Every core lesson of world 0 taken: world 1 opens.
    void seedWorldZeroTaken() {
        for (const char* lessonID :
             {"w00_welcome", "w00_power_volume", "w00_usb_connection", "w00_hear_both", "w00_layout_check"})
            seedLessonTaken(beginning, lessonID);
    }

    // The program started on fresh data, with the first lesson of world 0 played to its end:
    // "Lesson complete", its result saved.
    void startAndFinishTheWelcome() {
        program = std::make_unique<Program>(data.path(), clock, defaults);
        Program& p = *program;
        p.root().openLesson(keyOf(beginning, "w00_welcome"));
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        p.clickPrimary();
        p.clickPrimary();
        runEventsUntil([&] { return !p.root().state().learningEvidence.empty(); });
        p.settle();
        ASSERT_EQ(p.primaryTitle(), "Next lesson");
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
};

TEST_F(LessonEndToEnd, FromContinueThroughTwoShippedLessonsTheResultsAreSavedOnceAndSurviveARestart) {
    // World 4 opens once Home lights is learnt.
    const std::size_t seeded = seedLessonTaken(chords, "w03_home_lights");
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;

    // The home page's "Continue" opens the first lesson of world 0 in the lesson layer.
    p.click(p.window().findChild<QAbstractButton*>("home-hero-action"));
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_welcome"));
    EXPECT_EQ(p.root().state().requestedLessonID, std::nullopt);
    EXPECT_EQ(p.currentStep(), "two_sounds");
    EXPECT_EQ(p.primaryTitle(), "Continue");

    p.clickPrimary(); // past the welcome and the posture, to the confirmation
    EXPECT_EQ(p.currentStep(), "place_ready");
    EXPECT_EQ(p.primaryTitle(), "I tried this");
    p.clickPrimary();
    EXPECT_EQ(p.currentStep(), "done");
    runEventsUntil([&] { return p.root().state().learningEvidence.size() == seeded + 1; });
    p.settle();
    ASSERT_EQ(p.stored().size(), seeded + 1);
    const auto welcomeRecords = [&] {
        return std::ranges::count(p.stored(), std::string("w00_welcome"), &LearningEvidence::lessonID);
    };
    EXPECT_EQ(welcomeRecords(), 1);
    EXPECT_EQ(p.player()->teaching()->resultPanel()->titleLabel()->text(), "Lesson complete");
    EXPECT_EQ(p.player()->teaching()->resultPanel()->savingLabel()->text(), "Saved locally");
    EXPECT_EQ(p.primaryTitle(), "Next lesson");
    p.clickPrimary();
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume"));
    EXPECT_EQ(p.stored().size(), seeded + 1); // saved once
    EXPECT_EQ(welcomeRecords(), 1);

    // Left by its close button, the lesson just begun comes back from its row on the Learn page.
    p.click(p.player()->findChild<QAbstractButton*>("workspace-close"));
    ASSERT_EQ(p.player(), nullptr);
    p.root().setSelection(Destination::learn);
    p.root().setSelectedWorldKey(beginning + ":world_00");
    const QString rowButton =
        QString::fromStdString("journey-lesson-" + keyOf(beginning, "w00_power_volume"));
    runEventsUntil([&] {
        auto* button = p.window().findChild<QAbstractButton*>(rowButton);
        return button && button->isVisible();
    });
    p.click(p.window().findChild<QAbstractButton*>(rowButton));
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume"));

    // A lesson button of another world: the prompt ends the lesson just begun.
    const auto switchTo = [&](const std::string& key) {
        p.root().openLesson(key);
        p.settle();
        QMessageBox* prompt = p.window().sheets()->lessonSwitchPrompt();
        ASSERT_NE(prompt, nullptr);
        for (auto* button : prompt->buttons())
            if (button->text() == "End current and open selected")
                button->click();
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.model().key(), key);
    };
    // The octave lesson builds on the voice buttons: their first confirmation readies that skill.
    ASSERT_NO_FATAL_FAILURE(switchTo(keyOf(instrument, "w04_voices")));
    EXPECT_EQ(p.primaryTitle(), "Continue");
    p.clickPrimary();
    EXPECT_EQ(p.currentStep(), "piano_steps");
    p.clickPrimary();
    runEventsUntil([&] { return p.root().state().learningEvidence.size() == seeded + 2; });
    ASSERT_NO_FATAL_FAILURE(switchTo(keyOf(instrument, "w04_octave")));
    EXPECT_EQ(p.primaryTitle(), "Continue");
    p.clickPrimary();

    // A panel step, then a wait step played on the A50.
    EXPECT_EQ(p.currentStep(), "octave_up");
    EXPECT_EQ(p.primaryTitle(), "I checked this");
    p.clickPrimary();
    EXPECT_EQ(p.currentStep(), "high_c");
    EXPECT_EQ(p.primaryTitle(), "Hear the notes");
    for (int i = 0; i < 4; ++i)
        p.tap(72);
    EXPECT_EQ(p.currentStep(), "octave_down");
    p.clickPrimary();

    // A wrong key is told, and only the right ones move the step on.
    EXPECT_EQ(p.currentStep(), "low_c");
    p.tap(50);
    EXPECT_EQ(p.currentStep(), "low_c");
    const QString wrong = p.player()->teaching()->waitFeedbackLabel()->text();
    EXPECT_FALSE(wrong.isEmpty());
    for (int i = 0; i < 4; ++i)
        p.tap(48);
    EXPECT_EQ(p.currentStep(), "octave_back");
    p.clickPrimary();

    // The timed take, with the two panel changes it asks for confirmed on the way.
    ASSERT_EQ(p.currentStep(), "jump_in_rest");
    EXPECT_FALSE(p.player()->actionBar()->primaryButton()->isEnabled()); // no layout confirmed yet
    p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    p.settle();
    const auto playTake = [&](bool wrongEnding) {
        waitUntilPlaying();
        playSegment({{0, 60}, {1, 62}, {2, 64}, {3, 65}, {4, 67}, {6, 64}}, 72);
        runUntilTheEngineStops();
        ASSERT_TRUE(p.practice().audio().pendingPanelAction()) << p.practice().audio().status();
        p.click(p.player()->teaching()->panelConfirmButton());
        waitUntilPlaying();
        playSegment({{0.5, 72}, {1.5, 74}, {2.5, 76}, {3.5, 77}, {4.5, 79}, {6.5, 76}}, 72);
        runUntilTheEngineStops();
        ASSERT_TRUE(p.practice().audio().pendingPanelAction());
        p.click(p.player()->teaching()->panelConfirmButton());
        waitUntilPlaying();
        if (wrongEnding)
            playSegment({{0.5, 60}, {1.5, 61}, {2.5, 63}}, 72);
        else
            playSegment({{0.5, 60}, {1.5, 62}, {2.5, 64}, {3.5, 65}, {4.5, 60}}, 72);
        runUntilTheEngineStops();
    };
    p.clickPrimary();
    playTake(true);
    EXPECT_EQ(p.currentStep(), "jump_in_rest");
    EXPECT_EQ(p.player()->teaching()->resultPanel()->titleLabel()->text(), "Try this phrase again");
    EXPECT_EQ(p.primaryTitle(), "Try again");
    p.clickPrimary();
    playTake(false);
    EXPECT_EQ(p.currentStep(), "done");
    p.settle();
    const std::size_t saved = p.stored().size();
    EXPECT_GE(saved - seeded, 7u); // the welcome, a voice step, four steps of the octave lesson and its takes

    // The window starts again on the same data.
    program.reset();
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& again = *program;
    EXPECT_EQ(again.stored().size(), saved);
    ASSERT_TRUE(again.root().state().dashboard);
    EXPECT_GE(again.root().state().dashboard->clearedSkills, 2);
    const std::optional<std::string> next = again.root().nextLessonKey();
    ASSERT_TRUE(next);
    EXPECT_NE(*next, keyOf(beginning, "w00_welcome"));
    // The home page's "Continue" goes on from there, not from the start.
    QAbstractButton* continueButton = again.window().findChild<QAbstractButton*>("home-hero-action");
    ASSERT_NE(continueButton, nullptr);
    EXPECT_EQ(continueButton->text(), "Continue");
    again.click(continueButton);
    ASSERT_NE(again.player(), nullptr);
    EXPECT_EQ(again.model().key(), *next);

    const auto octave = again.root().lessonWithKey(keyOf(instrument, "w04_octave"));
    ASSERT_TRUE(octave);
    LessonScreenInputs inputs;
    inputs.state = again.practice().lessonState(keyOf(instrument, "w04_octave"), octave->lesson, "1.0.0");
    inputs.pack = octave->installed.pack;
    inputs.lesson = octave->lesson;
    inputs.directory = octave->installed.directory;
    inputs.isCleared = again.root().isLessonCleared(octave->lesson, octave->installed);
    LessonScreenModel cardModel(again.practice(), again.a50().service.get(), std::move(inputs));
    InstalledLessonCard card(cardModel);
    // Left on its saved closing result: finished, as its row on the Learn page says too.
    EXPECT_EQ(cardModel.card().status, "Completed run");
    EXPECT_EQ(cardModel.card().stepLine, std::nullopt);
    EXPECT_EQ(cardModel.card().main.title, "Play again");
    EXPECT_TRUE(cardModel.card().showsCleared);
}

TEST_F(LessonEndToEnd, TheHomePagesContinueIsInViewAtTheMinimumAndDefaultSizes) {
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    const fs::path pictures = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "LessonEndToEnd.HomeContinue";
    fs::create_directories(pictures);
    for (const QSize size : {QSize(760, 520), QSize(1280, 860)}) {
        p.window().resize(size);
        p.settle();
        QAbstractButton* button = p.window().findChild<QAbstractButton*>("home-hero-action");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << size.width();
        EXPECT_EQ(button->text(), "Continue");
        // No ancestor clips it: the learner sees the whole button without scrolling.
        for (const QWidget* up = button; up != &p.window(); up = up->parentWidget()) {
            const QWidget* parent = up->parentWidget();
            ASSERT_NE(parent, nullptr);
            EXPECT_TRUE(parent->rect().contains(QRect(button->mapTo(parent, QPoint(0, 0)), button->size())))
                << size.width() << " clipped by " << parent->objectName().toStdString();
        }
        p.window().grab().save(
            QString::fromStdString((pictures / ("home-" + std::to_string(size.width()) + ".png")).string()));
    }
}

TEST_F(LessonEndToEnd, NextLessonReplacesTheFinishedLessonsScreenOnlyOnceItsPressHasReturned) {
    ASSERT_NO_FATAL_FAILURE(startAndFinishTheWelcome());
    Program& p = *program;

    // The press runs inside the finished lesson's screen, which must outlive it.
    const QPointer<InstalledLessonView> finished(p.player());
    const QPointer<LessonScreenModel> finishedModel(&p.model());
    p.player()->actionBar()->primaryButton()->click();
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume")) << "opened at once";
    EXPECT_TRUE(finished && finishedModel);
    EXPECT_TRUE(finished && !finished->isVisible());
    p.settle();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(finishedModel);
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume"));
    EXPECT_EQ(p.currentStep(), p.model().inputs().lesson.steps.front().id);
}

// The data folder as a crash at this instant leaves it: the files on disk, without the store's
// shared-memory index, which only a running connection keeps.
void copyAsACrashLeavesIt(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove(to / "learning.store-shm");
}

TEST_F(LessonEndToEnd, ACrashAfterALessonsClosingConfirmationLeavesItsRecordOnceAndTheNextLessonReady) {
    // The durable steps between the last press of the first lesson and any write that follows its
    // save: the checkpoint holding the result is on disk, the store has not committed it; the
    // store has committed it, the checkpoint still holds it as pending (taken before a later
    // write of the checkpoint, if there is one); and all written.
    enum class Stop { beforeTheStoreCommits, afterTheStoreCommits, afterEverything };
    const std::pair<Stop, const char*> stops[] = {
        {Stop::beforeTheStoreCommits, "before the store commits"},
        {Stop::afterTheStoreCommits, "after the store commits"},
        {Stop::afterEverything, "after everything"},
    };
    const std::string welcome = keyOf(beginning, "w00_welcome");
    const std::string next = keyOf(beginning, "w00_power_volume");
    for (const auto& [stop, name] : stops) {
        SCOPED_TRACE(name);
        testing::TemporaryFolder first;
        testing::TemporaryFolder crashed;
        const fs::path disk = crashed.path() / "data";
        {
            Program p(first.path(), clock, defaults);
            p.click(p.window().findChild<QAbstractButton*>("home-hero-action"));
            ASSERT_NE(p.player(), nullptr);
            p.clickPrimary();
            ASSERT_EQ(p.currentStep(), "place_ready");
            ASSERT_EQ(p.primaryTitle(), "I tried this");

            // The step's thread is held where the crash would strike while the disk is taken.
            std::atomic<bool> taken = false;
            const auto take = [&taken, &first, &disk] {
                if (!taken.exchange(true))
                    copyAsACrashLeavesIt(first.path(), disk);
            };
            std::optional<Files::FaultHookScope> renames;
            if (stop == Stop::beforeTheStoreCommits)
                p.store().setInsertObserverForTesting([take](std::size_t) { take(); }).get();
            if (stop == Stop::afterTheStoreCommits) {
                // The store's answer reaches the lesson only after its commit: any write of the
                // checkpoint once the insert has begun comes after it.
                auto inserted = std::make_shared<std::atomic<bool>>(false);
                p.store().setInsertObserverForTesting([inserted](std::size_t) { *inserted = true; }).get();
                const fs::path checkpoint = p.practice().checkpointURL(welcome);
                renames.emplace([checkpoint, inserted, take](FileOperation operation, const fs::path& path) {
                    if (operation == FileOperation::rename && path == checkpoint && *inserted)
                        take();
                    return 0;
                });
            }
            p.clickPrimary();
            runEventsUntil([&] { return p.root().state().learningEvidence.size() == 1; });
            p.settle();
            ASSERT_EQ(p.currentStep(), "done");
            if (stop == Stop::afterTheStoreCommits)
                take(); // when no later write came
            if (stop == Stop::afterEverything) {
                p.practice().settleCheckpointWrites();
                take();
            }
            ASSERT_TRUE(taken);
            renames.reset();
            p.store().setInsertObserverForTesting({}).get();
        }

        Program again(disk, clock, defaults);
        const auto welcomeRecords = [&] {
            return std::ranges::count(again.stored(), std::string("w00_welcome"),
                                      &LearningEvidence::lessonID);
        };
        // Home's "Continue" offers the next lesson once the record is saved.
        QAbstractButton* continueButton = again.window().findChild<QAbstractButton*>("home-hero-action");
        ASSERT_NE(continueButton, nullptr);
        runEventsUntil([&] {
            return again.root().nextLessonKey() == next && welcomeRecords() == 1 &&
                   continueButton->text() == "Continue";
        });
        EXPECT_EQ(welcomeRecords(), 1);
        EXPECT_EQ(again.root().nextLessonKey(), next);
        EXPECT_FALSE(again.practice().hasCheckpointWithUnsavedWork());
        EXPECT_EQ(continueButton->text(), "Continue");
        again.click(continueButton);
        ASSERT_NE(again.player(), nullptr);
        EXPECT_EQ(again.model().key(), next);
        EXPECT_EQ(again.currentStep(), again.model().inputs().lesson.steps.front().id);
        if (stop == Stop::beforeTheStoreCommits)
            savePictures(again, "CrashAfterClosing", "next-lesson");
    }
}

TEST_F(LessonEndToEnd, ADoubleClickOnNextLessonLeavesTheNextLessonsFirstStepToBeRead) {
    ASSERT_NO_FATAL_FAILURE(startAndFinishTheWelcome());
    Program& p = *program;

    // The second click lands where "Next lesson" was: on the next lesson's first "Continue".
    testing::doubleClick(*p.player()->actionBar()->primaryButton(), [&] { p.settle(); });
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume"));
    EXPECT_EQ(p.currentStep(), p.model().inputs().lesson.steps.front().id);
    EXPECT_EQ(p.primaryTitle(), "Continue");
}

TEST_F(LessonEndToEnd, PlayAgainOnTheRowOfALessonLeftOnItsResultPlaysItFromTheStart) {
    ASSERT_NO_FATAL_FAILURE(startAndFinishTheWelcome());
    Program& p = *program;
    const std::string welcome = keyOf(beginning, "w00_welcome");
    ASSERT_EQ(p.player()->teaching()->resultPanel()->titleLabel()->text(), "Lesson complete");

    // Left from "Lesson complete" by the close button, not by "Next lesson".
    p.click(p.player()->findChild<QAbstractButton*>("workspace-close"));
    ASSERT_EQ(p.player(), nullptr);
    p.root().setSelection(Destination::learn);
    p.root().setSelectedWorldKey(beginning + ":world_00");
    const QString rowButton = QString::fromStdString("journey-lesson-" + welcome);
    runEventsUntil([&] {
        auto* button = p.window().findChild<QAbstractButton*>(rowButton);
        return button && button->isVisible();
    });
    QAbstractButton* playAgain = p.window().findChild<QAbstractButton*>(rowButton);
    ASSERT_EQ(playAgain->text(), "Play again");
    p.click(playAgain);
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), welcome);
    EXPECT_EQ(p.currentStep(), p.model().inputs().lesson.steps.front().id) << "one press plays the lesson";
    EXPECT_EQ(p.primaryTitle(), "Continue");
    EXPECT_FALSE(p.player()->teaching()->resultPanel()->isVisible());
}

TEST_F(LessonEndToEnd, AStartRefusedAtALessonsEndIsAnsweredWhereTheLearnerPressed) {
    ASSERT_NO_FATAL_FAILURE(startAndFinishTheWelcome());
    Program& p = *program;
    const std::string welcome = keyOf(beginning, "w00_welcome");
    // A file-sync tool's copy of the lesson's checkpoint taken at rest, its result pending, turns
    // up while the learner reads "Lesson complete": every new run is refused.
    const fs::path own =
        data.path() / LessonCheckpointFiles::folderName / LessonCheckpointFiles::fileName(welcome);
    const fs::path copy = own.parent_path() / (own.stem().string() + " (conflicted copy).json");
    InstalledLessonCheckpoint atRest =
        testing::fixtureCheckpoint(welcome, testing::shippedVersion(beginning));
    atRest.pendingEvidence = {
        testing::fixtureEvidence(atRest.activeRunID, testing::shippedVersion(beginning))};
    std::ofstream(copy) << atRest.encoded();
    const QString cause = "A copy of a lesson's checkpoint under another name lists a result not saved yet, "
                          "so no lesson can start. It is preserved for recovery; ";
    const QString refusal = cause + "show it in file manager or archive it to start fresh.";

    // "Play again" leaves the lesson on its end and says why, in place of "Saved locally", and
    // where the way out is: this screen offers none.
    QLabel* saving = p.player()->teaching()->resultPanel()->savingLabel();
    ASSERT_EQ(saving->text(), "Saved locally");
    p.click(p.player()->playAgainButton());
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), welcome);
    EXPECT_EQ(p.player()->teaching()->resultPanel()->titleLabel()->text(), "Lesson complete");
    EXPECT_EQ(saving->text(),
              cause + "open a lesson you have not started to show it in file manager or archive it.");
    InstalledLessonCard* finishedCard =
        p.window().findChild<RootLessonLayer*>("lesson-layer")->recoveryCard();
    EXPECT_TRUE(finishedCard == nullptr || !finishedCard->isVisible());
    savePictures(p, "StartRefusedAtTheEnd", "play-again");

    // "Next lesson" opens the next lesson, not started yet, whose card names the copy and offers the way out.
    p.clickPrimary();
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume"));
    InstalledLessonCard* card = p.window().findChild<RootLessonLayer*>("lesson-layer")->recoveryCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->findChild<QLabel*>("lesson-card-saving")->text(), refusal);
    EXPECT_TRUE(card->revealButton()->isVisible());
    EXPECT_TRUE(card->archiveButton()->isVisible());
    savePictures(p, "StartRefusedAtTheEnd", "next-lesson");
}

TEST_F(LessonEndToEnd, ADamagedCheckpointIsExplainedWhereTheLessonOpensAndArchivingItLetsTheLessonStart) {
    const std::string welcome = keyOf(beginning, "w00_welcome");
    enum class Entry {
        badBytes,
        link,        // a link that leads nowhere
        pendingCopy, // the lesson's checkpoint at rest, its result pending, under a file-sync tool's name
    };
    struct Case {
        const char* name;
        std::string file;  // in SessionCheckpoints
        std::string cause; // what the card says first
        bool homeIssue;    // Home names the entry with the same words
        Entry entry = Entry::badBytes;
        bool removedMeanwhile = false; // deleted in the file manager while its card is open
    };
    const std::string ownName = LessonCheckpointFiles::fileName(welcome);
    const std::string copyName = fs::path(ownName).stem().string() + " (conflicted copy).json";
    const std::string undecodable = "A saved lesson checkpoint cannot be decoded, so no lesson can start.";
    const Case cases[] = {
        {"the lesson's own run", ownName, "This lesson's checkpoint cannot be decoded.", false},
        {"a file of no lesson", "stray.json", undecodable, true},
        {"a link that leads nowhere", "ghost.json",
         "An entry among the saved lesson checkpoints is a link, so no lesson can start.", true, Entry::link},
        {"a copy of the lesson's checkpoint that lists a pending result", copyName,
         "A copy of a lesson's checkpoint under another name lists a result not saved yet, so no lesson can "
         "start.",
         true, Entry::pendingCopy},
        {"a stray file removed while its card is open", "stray.json", undecodable, true, Entry::badBytes,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        const fs::path damaged = folder.path() / LessonCheckpointFiles::folderName / c.file;
        fs::create_directories(damaged.parent_path());
        if (c.entry == Entry::link) {
            fs::create_symlink(folder.path() / "nowhere" / "x.json", damaged);
        } else if (c.entry == Entry::pendingCopy) {
            InstalledLessonCheckpoint atRest =
                testing::fixtureCheckpoint(welcome, testing::shippedVersion(beginning));
            atRest.pendingEvidence = {
                testing::fixtureEvidence(atRest.activeRunID, testing::shippedVersion(beginning))};
            std::ofstream(damaged) << atRest.encoded();
        } else {
            std::ofstream(damaged) << "{\"key\": ";
        }
        program = std::make_unique<Program>(folder.path(), clock, defaults);
        Program& p = *program;
        ASSERT_TRUE(p.root().state().dashboard);
        const auto& issues = p.root().state().dashboard->issues;
        if (c.homeIssue) {
            const std::string homeIssue =
                c.cause + " Open a lesson for the preserved checkpoint and recovery actions.";
            EXPECT_NE(std::ranges::find(issues, homeIssue), issues.end());
        }

        p.root().openLesson(welcome);
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        auto* layer = p.window().findChild<RootLessonLayer*>("lesson-layer");
        InstalledLessonCard* card = layer->recoveryCard();
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->isVisible());
        const QString cause = card->findChild<QLabel*>("lesson-card-saving")->text();
        EXPECT_TRUE(cause.startsWith(QString::fromStdString(c.cause))) << cause.toStdString();
        // Nothing in the player pretends to start the lesson, nor to hold a result to save; the
        // button says where the way out is, and the card has it.
        QAbstractButton* primary = p.player()->actionBar()->primaryButton();
        EXPECT_FALSE(primary->isEnabled());
        EXPECT_EQ(p.primaryTitle(), "Start playing");
        const QString pointer = "Recover or archive the saved checkpoint above to start playing.";
        EXPECT_EQ(p.player()->actionBar()->helperLabel()->text(), pointer);
        EXPECT_EQ(primary->accessibleDescription(), pointer);
        EXPECT_FALSE(card->mainButton()->isEnabled());
        EXPECT_TRUE(card->revealButton()->isVisible());
        if (!c.removedMeanwhile)
            savePictures(p, "DamagedCheckpoint",
                         c.entry == Entry::link          ? "link"
                         : c.entry == Entry::pendingCopy ? "copy"
                         : c.file == "stray.json"        ? "stray"
                                                         : "own");

        if (c.removedMeanwhile)
            fs::remove(damaged);
        p.click(card->archiveButton());
        QMessageBox* confirmation = card->archiveConfirmation();
        ASSERT_NE(confirmation, nullptr);
        p.click(confirmation->findChild<QAbstractButton*>("lesson-archive-original"));
        EXPECT_EQ(fs::symlink_status(damaged).type(), fs::file_type::not_found);
        const fs::path archive = folder.path() / LessonCheckpointFiles::archiveFolderName;
        EXPECT_EQ(std::distance(fs::directory_iterator(archive), fs::directory_iterator()),
                  c.removedMeanwhile ? 0 : 1);
        EXPECT_FALSE(card->isVisible());
        EXPECT_TRUE(primary->isEnabled());
        p.clickPrimary();
        EXPECT_EQ(p.currentStep(), "two_sounds");
        program.reset();
    }
}

TEST_F(LessonEndToEnd, ArchivingOneOfTwoCopiesLeavesTheCardNamingTheOtherUntilItIsArchivedToo) {
    // A file-sync tool left two copies of the lesson's checkpoint, each listing a pending result.
    const std::string welcome = keyOf(beginning, "w00_welcome");
    const fs::path folder = data.path() / LessonCheckpointFiles::folderName;
    fs::create_directories(folder);
    const std::string stem = fs::path(LessonCheckpointFiles::fileName(welcome)).stem().string();
    const std::vector<fs::path> copies{folder / (stem + " (conflicted copy).json"),
                                       folder / (stem + " (conflicted copy 2).json")};
    for (const fs::path& copy : copies) {
        InstalledLessonCheckpoint atRest =
            testing::fixtureCheckpoint(welcome, testing::shippedVersion(beginning));
        atRest.pendingEvidence = {
            testing::fixtureEvidence(atRest.activeRunID, testing::shippedVersion(beginning))};
        std::ofstream(copy) << atRest.encoded();
    }
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    p.root().openLesson(welcome);
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    InstalledLessonCard* card = p.window().findChild<RootLessonLayer*>("lesson-layer")->recoveryCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    QLabel* saving = card->findChild<QLabel*>("lesson-card-saving");
    QAbstractButton* primary = p.player()->actionBar()->primaryButton();
    const QString named = "A copy of a lesson's checkpoint under another name lists a result not saved yet, "
                          "so no lesson can start. It is preserved for recovery; show it in file manager or "
                          "archive it to start fresh.";
    EXPECT_EQ(saving->text(), named);
    const auto archive = [&] {
        p.click(card->archiveButton());
        ASSERT_NE(card->archiveConfirmation(), nullptr);
        p.click(card->archiveConfirmation()->findChild<QAbstractButton*>("lesson-archive-original"));
    };
    const auto left = [&] {
        return std::ranges::count_if(copies, [](const fs::path& copy) { return fs::exists(copy); });
    };

    // The other copy still holds every start: the card says so, never that the lesson can start.
    ASSERT_NO_FATAL_FAILURE(archive());
    EXPECT_EQ(left(), 1);
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(saving->text(), "The unreadable run was archived; its original file is preserved. " + named);
    EXPECT_TRUE(card->revealButton()->isVisible());
    EXPECT_FALSE(primary->isEnabled());
    savePictures(p, "TwoCopies", "one-archived");

    ASSERT_NO_FATAL_FAILURE(archive());
    EXPECT_EQ(left(), 0);
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(primary->isEnabled());
    p.clickPrimary();
    EXPECT_EQ(p.currentStep(), "two_sounds");
}

TEST_F(LessonEndToEnd, ADamagedRunInALockedWorldIsRecoveredFromHomeAndTheWorldStaysLocked) {
    // On a fresh profile world 1 is locked, yet its first lesson's saved run cannot be decoded.
    const std::string middleC = keyOf(beginning, "w01_find_middle_c");
    const fs::path damaged =
        data.path() / LessonCheckpointFiles::folderName / LessonCheckpointFiles::fileName(middleC);
    fs::create_directories(damaged.parent_path());
    std::ofstream(damaged) << "{\"key\": ";
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    ASSERT_TRUE(p.root().state().dashboard);
    const auto& issues = p.root().state().dashboard->issues;
    EXPECT_NE(std::ranges::find(issues,
                                "Find middle C has a saved run that needs recovery. Open its world in "
                                "Learn for the preserved checkpoint and recovery actions."),
              issues.end());

    // Home opens the lesson's recovery itself.
    auto* recover = p.window().findChild<QAbstractButton*>("home-recovery-action");
    ASSERT_NE(recover, nullptr);
    EXPECT_EQ(recover->text(), "Open recovery actions");
    const auto picture = [&](const std::string& name) { savePictures(p, "RecoveryFromHome", name); };
    picture("home");
    p.click(recover);
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(p.model().key(), middleC);
    InstalledLessonCard* card = p.window().findChild<RootLessonLayer*>("lesson-layer")->recoveryCard();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    EXPECT_TRUE(card->revealButton()->isVisible());
    picture("lesson");

    // Archived, the run is gone and the lesson stays as locked as its world: nothing starts it.
    p.click(card->archiveButton());
    ASSERT_NE(card->archiveConfirmation(), nullptr);
    p.click(card->archiveConfirmation()->findChild<QAbstractButton*>("lesson-archive-original"));
    EXPECT_EQ(fs::symlink_status(damaged).type(), fs::file_type::not_found);
    EXPECT_FALSE(card->isVisible());
    const QString locked = "Complete the earlier skill to unlock this lesson.";
    runEventsUntil([&] { return p.player()->actionBar()->helperLabel()->text() == locked; });
    EXPECT_FALSE(p.player()->actionBar()->primaryButton()->isEnabled());
    EXPECT_EQ(p.player()->actionBar()->helperLabel()->text(), locked);
    EXPECT_FALSE(p.state().run());
    picture("archived");
}

TEST_F(LessonEndToEnd, AQuitInTheMiddleOfATakeReopensAtItsStepReadyToStartAgain) {
    // World 2 opens once the first melody is learnt.
    seedLessonTaken(beginning, "w01_first_melody");
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    p.root().openLesson(keyOf(pulse, "w02_steady_pulse"));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    // To the timed steps, past the demonstration.
    ASSERT_NO_FATAL_FAILURE(jumpTo("quarters_play"));
    p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    p.settle();
    ASSERT_EQ(p.primaryTitle(), "Start playing");
    p.clickPrimary();
    waitUntilPlaying();
    playSegment({{0, 60}, {1, 62}}, 90);
    clock.advance(1s);
    p.settle();

    // Gone without a word, in the middle of the take.
    program.reset();
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& again = *program;
    again.root().openLesson(keyOf(pulse, "w02_steady_pulse"));
    again.settle();
    ASSERT_NE(again.player(), nullptr);
    EXPECT_EQ(again.currentStep(), "quarters_play");
    EXPECT_EQ(again.state().run()->state(), LessonRunState::interrupted);
    EXPECT_EQ(again.primaryTitle(), "Start again");
    // The details say why; a timed take waits for the layout to be confirmed on the new connection.
    again.player()->teaching()->details()->setExpanded(true);
    EXPECT_FALSE(again.player()->actionBar()->primaryButton()->isEnabled());
    again.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    again.settle();
    EXPECT_TRUE(again.player()->teaching()->visibleTexts().contains(
        QString::fromUtf8(LessonRun::restoredInterruptionReason.data(),
                          static_cast<qsizetype>(LessonRun::restoredInterruptionReason.size()))));
    again.clickPrimary();
    waitUntilPlaying();
    EXPECT_EQ(again.state().run()->state(), LessonRunState::attempting);
}

TEST_F(LessonEndToEnd, ALessonOfALockedWorldDoesNotOpenUntilItsWorldIsUnlocked) {
    // On a fresh profile only world 0 is open: a lesson of world 1 (which builds on no skill of
    // its own) and one of world 2 stay shut, whoever asks for them, and their world is shown.
    const std::string middleC = keyOf(beginning, "w01_find_middle_c");
    const std::string pulseFirst = keyOf(pulse, "w02_steady_pulse");
    program = std::make_unique<Program>(data.path(), clock, defaults);
    for (const auto& [key, world] :
         {std::pair{middleC, beginning + ":world_01"}, std::pair{pulseFirst, pulse + ":world_02"}}) {
        SCOPED_TRACE(key);
        program->root().openLesson(key);
        program->settle();
        EXPECT_EQ(program->player(), nullptr);
        EXPECT_FALSE(program->practice()
                         .lessonState(key, program->root().lessonWithKey(key)->lesson,
                                      program->root().lessonWithKey(key)->installed.pack.manifest.version)
                         ->run());
        EXPECT_EQ(program->root().state().selectedWorldKey, world);
    }

    // Once world 0's lessons are learnt, world 1 opens and its lesson with it; world 2 stays shut.
    seedWorldZeroTaken();
    program.reset();
    program = std::make_unique<Program>(data.path(), clock, defaults);
    program->root().openLesson(pulseFirst);
    program->settle();
    EXPECT_EQ(program->player(), nullptr);
    program->root().openLesson(middleC);
    program->settle();
    ASSERT_NE(program->player(), nullptr);
    EXPECT_EQ(program->model().key(), middleC);
}

// A take of five fingers' phrase in a window of `size`: the first two notes of the nine, then
// nothing, so that the rest pass by missed.
void LessonEndToEnd::failTheFiveFingersPhrase(QSize size) {
    // Five fingers builds on world 0 and on middle C.
    seedWorldZeroTaken();
    seedLessonTaken(beginning, "w01_find_middle_c");
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    p.window().resize(size);
    p.root().openLesson(keyOf(beginning, "w01_five_fingers"));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    ASSERT_NO_FATAL_FAILURE(jumpTo("updown_play"));
    p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    p.settle();
    p.clickPrimary();
    waitUntilPlaying();
    playSegment({{0, 60}, {1, 62}}, 72);
    runUntilTheEngineStops();
    p.settle();
    ASSERT_EQ(p.currentStep(), "updown_play");
    ASSERT_TRUE(p.state().visibleResult());
    ASSERT_FALSE(p.state().visibleResult()->passed);
}

TEST_F(LessonEndToEnd, AfterAFailedTakeTheStageBackAtTheStartStillMarksTheMissedNotes) {
    ASSERT_NO_FATAL_FAILURE(failTheFiveFingersPhrase(QSize(1280, 860)));
    Program& p = *program;
    FallingPracticeView* falling = p.player()->stage()->fallingView();
    ASSERT_NE(falling, nullptr);
    ASSERT_TRUE(falling->isVisible());
    falling->repaint();
    p.settle();
    // Every note the take missed keeps its mark, also those the live feedback let go of long
    // before the end; the two played are not marked missed.
    const auto marked = [&](const TrackNote& note) {
        const StageNoteTable::Entry* entry = falling->model().notes().find(note.id);
        return entry && entry->live == LiveTargetState::missed;
    };
    std::size_t missed = 0;
    for (const TrackNote& note : falling->model().playerNotes()) {
        EXPECT_EQ(marked(note), note.startBeat >= 2) << note.id;
        missed += note.startBeat >= 2 ? 1 : 0;
    }
    EXPECT_EQ(missed, 7u);
    // What the stage paints: the first missed note waits above the hit line with its red
    // outline and its ×, and the others after it in view.
    std::size_t red = 0;
    std::size_t crosses = 0;
    const StageDisplayList& shown = falling->canvas()->displayList();
    for (const StageItem& item : shown.items) {
        red += item.kind == StageItem::Kind::block && item.stroke == StageInk::red ? 1 : 0;
        crosses +=
            item.kind == StageItem::Kind::text && falling->model().notes().texts().text(item.text) == "\u00D7"
                ? 1
                : 0;
    }
    EXPECT_GE(red, 2u) << "the stage back at rest shows which notes to try again";
    EXPECT_GT(crosses, 0u);
    savePictures(p, "FailedTake", "missed-notes");
}

TEST_F(LessonEndToEnd, AtTheSmallestWindowATakesVerdictIsInViewAboveAStageThatKeepsItsRoom) {
    ASSERT_NO_FATAL_FAILURE(failTheFiveFingersPhrase(QSize(760, 520)));
    Program& p = *program;
    const LessonWorkspaceView& frame = *p.player()->workspace();
    ASSERT_TRUE(frame.arrangement().compact && !frame.arrangement().wide);
    FallingPracticeView* falling = p.player()->stage()->fallingView();
    ASSERT_NE(falling, nullptr);
    runEventsUntil([&] { return testing::verdictInView(frame); });
    EXPECT_TRUE(testing::verdictInView(frame));
    EXPECT_GE(testing::noteAreaHeight(*falling), WorkspaceLayout::compactMinimumStageHeight);
    savePictures(p, "FailedTake", "verdict");
}

// The lines of text the teaching strip holds (drawings' captions aside) and how many of them it
// shows whole, from the top.
struct StripLines {
    std::size_t total = 0;
    std::size_t shown = 0;
};

StripLines stripLines(const LessonWorkspaceView& frame) {
    const auto* strip = frame.findChild<QScrollArea*>("workspace-teaching");
    StripLines lines;
    if (!strip)
        return lines;
    const QRect shown = WholeLines::shownRect(strip);
    for (QLabel* label : frame.teaching()->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(frame.teaching()) || label->text().isEmpty())
            continue;
        bool drawing = false;
        for (const QWidget* up = label; up && !drawing; up = up->parentWidget())
            drawing = qobject_cast<const TeachingVisualView*>(up) != nullptr;
        if (drawing)
            continue;
        QImage picture(label->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        label->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const int offset = label->mapTo(strip->viewport(), QPoint(0, 0)).y();
        for (const WholeLines::Line& line : WholeLines::inkLines(picture)) {
            ++lines.total;
            lines.shown += line.top + offset >= shown.top() && line.bottom + offset <= shown.bottom() + 1;
        }
    }
    return lines;
}

// Turns of the event loop until the frame's parts keep their places and the strip its shown
// rows: one layout pass queues the next (the stage's new minimum, the strip's whole lines).
void settleLayout(const LessonWorkspaceView& frame) {
    const auto* strip = frame.findChild<QScrollArea*>("workspace-teaching");
    const auto places = [&] {
        std::vector<QRect> rects{strip->geometry(), WholeLines::shownRect(strip)};
        for (const QWidget* part : frame.findChildren<QWidget*>())
            if (part->isVisible())
                rects.push_back(QRect(part->mapTo(&frame, QPoint(0, 0)), part->size()));
        return rects;
    };
    auto before = places();
    for (int still = 0, turns = 0; still < 3 && turns < 200; ++turns) {
        QApplication::processEvents();
        auto now = places();
        still = now == before ? still + 1 : 0;
        before = std::move(now);
    }
}

// The widgets of the stage that reach past its edges, drawn cut off.
QStringList cutOffIn(const QWidget& stage) {
    QStringList cut;
    for (const QWidget* part : stage.findChildren<QWidget*>()) {
        if (!part->isVisibleTo(&stage) || part->size().isEmpty())
            continue;
        bool scrolled = false;
        for (const QWidget* up = part->parentWidget(); up && up != &stage && !scrolled;
             up = up->parentWidget())
            scrolled = qobject_cast<const QScrollArea*>(up) != nullptr;
        if (!scrolled && !stage.rect().contains(QRect(part->mapTo(&stage, QPoint(0, 0)), part->size())))
            cut << part->objectName() + " " + part->metaObject()->className();
    }
    return cut;
}

// At the smallest window, each kind of step of the first lessons shows its text whole or at
// least four lines of it, above a stage that keeps what it needs: the drawings whole, the
// falling notes their least height above the whole keyboard.
TEST_F(LessonEndToEnd, AtTheSmallestWindowEachKindOfStepShowsItsTextAboveAStageThatKeepsItsRoom) {
    // The timed take is world 1's, after middle C.
    seedWorldZeroTaken();
    seedLessonTaken(beginning, "w01_find_middle_c");
    using Kind = StageContent::Kind;
    struct Case {
        const char* what;
        const char* lessonID;
        const char* stepID;
        Kind stage;
    };
    const Case cases[] = {
        {"the first lesson's first step", "w00_welcome", "two_sounds", Kind::teachingVisual},
        {"the second lesson's tour of the panel", "w00_power_volume", "panel_tour", Kind::panelDrawing},
        {"a step on the A50's panel", "w00_power_volume", "volume_up", Kind::panelDrawing},
        {"a reflection", "w00_welcome", "place_ready", Kind::keyboard},
        {"a played step that waits for the keys", "w00_usb_connection", "hello_keys", Kind::falling},
        {"a demonstration", "w00_hear_both", "echo_listen", Kind::falling},
        {"a timed take", "w01_five_fingers", "updown_play", Kind::falling},
        {"a drawing in the step's text", "w01_find_middle_c", "black_groups", Kind::falling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        program.reset();
        program = std::make_unique<Program>(data.path(), clock, defaults);
        Program& p = *program;
        p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        p.window().resize(760, 520);
        p.root().openLesson(keyOf(beginning, c.lessonID));
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        ASSERT_NO_FATAL_FAILURE(jumpTo(c.stepID));
        const LessonWorkspaceView& frame = *p.player()->workspace();
        settleLayout(frame);
        ASSERT_TRUE(frame.arrangement().compact && !frame.arrangement().wide);
        const LessonStageHost& stage = *p.player()->stage();
        ASSERT_EQ(stage.kind(), c.stage);

        const StripLines lines = stripLines(frame);
        ASSERT_GT(lines.total, 0u);
        EXPECT_GE(lines.shown, std::min<std::size_t>(lines.total, 4))
            << lines.shown << " of " << lines.total << " lines";
        EXPECT_GE(stage.height(), stage.minimumSizeHint().height());
        EXPECT_EQ(cutOffIn(stage), QStringList());
        if (const FallingPracticeView* falling = stage.fallingView(); falling && c.stage == Kind::falling) {
            EXPECT_GE(testing::noteAreaHeight(*falling), WorkspaceLayout::compactMinimumStageHeight);
            EXPECT_EQ(falling->canvas()->keyboardRect().height(), LessonStageHost::compactKeyboardHeight);
        }
        p.window().grab().save(QString::fromStdString(
            (testing::outputFolder() / (std::string(c.lessonID) + "-" + c.stepID + "-760.png")).string()));
    }
}

// A step that shows the learner where things sit on the A50's panel shows the panel drawing,
// whatever music its lesson goes on to play.
TEST_F(LessonEndToEnd, EachTourOfThePanelShowsThePanelDrawing) {
    struct Case {
        const char* packID;
        const char* lessonID;
        const char* stepID;
    };
    const std::string arpeggiator = "a50.curriculum.arpeggiator";
    const Case cases[] = {
        {beginning.c_str(), "w00_power_volume", "panel_tour"}, // the power button, volume and display
        {instrument.c_str(), "w04_voices", "ten_buttons"},     // the ten voice buttons, row by row
        {arpeggiator.c_str(), "w06_arp_types", "categories"},  // the pattern groups printed on it
    };
    // Every lesson before them taken: their worlds are open.
    for (const ContentPack& pack : testing::loadShipped())
        for (const LessonDefinition& lesson : pack.lessons)
            seedLessonTaken(pack.manifest.id, lesson.id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stepID);
        program.reset();
        program = std::make_unique<Program>(data.path(), clock, defaults);
        Program& p = *program;
        p.root().openLesson(keyOf(c.packID, c.lessonID));
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        ASSERT_EQ(p.model().key(), keyOf(c.packID, c.lessonID));
        ASSERT_NO_FATAL_FAILURE(jumpTo(c.stepID));
        ASSERT_EQ(p.currentStep(), c.stepID);
        EXPECT_EQ(p.player()->stage()->kind(), StageContent::Kind::panelDrawing);
        savePictures(p, "PanelTours", c.stepID);
    }
}

TEST_F(LessonEndToEnd, AnOperatingReportFromTheProgrammeSheetIsSavedOnceAndMovesItsFunction) {
    // The function was applied in its lesson on an earlier day.
    {
        LocalLearningStore earlier(data.path() / "learning.store");
        const auto packs = testing::loadShipped();
        const ProgrammeDefinition& programme = *testing::programmeCarrier(packs).programme;
        const auto function =
            std::find_if(programme.functions.begin(), programme.functions.end(),
                         [](const A50FunctionCoverage& f) { return f.id == "speaker_output"; });
        ASSERT_NE(function, programme.functions.end());
        earlier.recordOne(testing::stepPass(packs, function->application, clock.now().advanced(-86400.0 * 2)))
            .get();
    }
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    const auto sheet = [&] {
        p.root().showProgramme();
        p.settle();
        auto* view = qobject_cast<ProgrammeView*>(p.window().sheets()->programme());
        if (view) {
            view->model().setDomain(ProgrammeViewModel::allDomains);
            view->model().deliverPendingChange();
            QApplication::processEvents();
        }
        return view;
    };
    const auto status = [](ProgrammeView* view, const std::string& functionID) {
        for (const ProgrammeFunctionCard& card : view->model().allFunctions())
            if (card.functionID == functionID)
                return card.status;
        ADD_FAILURE() << "no function " << functionID;
        return ProgrammeStatus::notStarted;
    };
    ProgrammeView* view = sheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(status(view, "speaker_output"), ProgrammeStatus::applied);

    // The card's brief opens the report; confirming it saves one record, and the report says so.
    p.click(view->findChild<QAbstractButton*>("function-brief-speaker_output"));
    ASSERT_NE(view->report(), nullptr);
    ProgrammeOperationView& report = *view->report();
    p.click(report.findChild<QAbstractButton*>("operating-report-confirm"));
    runEventsUntil([&] { return !report.model().saving(); });
    report.model().deliverPendingChange();
    EXPECT_TRUE(report.model().message().has_value());
    const auto reports = [&] {
        const auto stored = p.stored();
        return std::count_if(stored.begin(), stored.end(), [](const LearningEvidence& e) {
            return e.programmeTaskID == std::optional<std::string>("op_speaker_output");
        });
    };
    EXPECT_EQ(reports(), 1);
    p.click(report.findChild<QAbstractButton*>("operating-report-done"));
    view = sheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(status(view, "speaker_output"), ProgrammeStatus::independent);
    EXPECT_EQ(reports(), 1);
}

TEST_F(LessonEndToEnd, ABriefRecalledFromTheProgrammeSheetAndPlayedOnTheA50MovesItsFunctionOnEachDay) {
    // Two days ago the releases check was passed unaided, which readies the checks' skill and
    // so unlocks the keys brief; the keys themselves were never checked.
    const auto packs = testing::loadShipped();
    {
        LocalLearningStore earlier(data.path() / "learning.store");
        for (const LearningEvidence& e :
             testing::unaidedTake(packs, independence, "w09_independent_checks", "check_releases",
                                  clock.now().advanced(-86400.0 * 2)))
            earlier.recordOne(e).get();
    }
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    // The toolbar's "Fluency & recall", as the learner opens it.
    const auto sheet = [&]() -> ProgrammeView* {
        p.click(p.window().rootWindow()->programmeButton());
        auto* view = qobject_cast<ProgrammeView*>(p.window().sheets()->programme());
        if (view) {
            view->model().deliverPendingChange();
            QApplication::processEvents();
        }
        return view;
    };
    const auto keys = [](ProgrammeView* view) {
        const auto& cards = view->model().visibleFunctions();
        const auto found = std::find_if(cards.begin(), cards.end(), [&](const ProgrammeFunctionCard& c) {
            return c.functionID == "keys";
        });
        return found == cards.end() ? std::optional<ProgrammeFunctionCard>() : std::optional(*found);
    };
    const auto keysBrief = [](ProgrammeView* view) {
        const auto& rows = view->model().briefs();
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const ProgrammeBriefRow& r) { return r.taskID == "task_keys"; });
        return found == rows.end() ? std::optional<ProgrammeBriefRow>() : std::optional(*found);
    };
    const auto passes = [&] {
        const auto stored = p.stored();
        return std::count_if(stored.begin(), stored.end(), [](const LearningEvidence& e) {
            return e.programmeTaskID == std::optional<std::string>("task_keys") && e.passed && !e.assisted;
        });
    };
    // "Recall this brief" in the music group leads into the lesson at the brief's step, where
    // Crossing Paths is played from memory; the run then moves on and the lesson is closed.
    const auto recallAndPlay = [&](ProgrammeView* view) {
        p.click(view->findChild<QAbstractButton*>("programme-music-toggle"));
        p.click(view->findChild<QAbstractButton*>("brief-recall-task_keys"));
        EXPECT_FALSE(p.root().state().showingProgramme);
        EXPECT_EQ(p.window().sheets()->programme(), nullptr);
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.model().key(), keyOf(independence, "w09_independent_checks"));
        ASSERT_EQ(p.currentStep(), "check_keys");
        EXPECT_FALSE(p.state().showTargets()); // from memory
        p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        p.settle();
        p.clickPrimary();
        ASSERT_NO_FATAL_FAILURE(playTrack("t09_check_keys"));
        EXPECT_EQ(p.currentStep(), "check_releases");
        p.click(p.player()->findChild<QAbstractButton*>("workspace-close"));
        EXPECT_EQ(p.player(), nullptr);
    };

    // The sheet opened from the toolbar, showing the keys function and its brief at `status`.
    ProgrammeView* view = nullptr;
    const auto openAt = [&](const std::string& status) {
        view = sheet();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(keys(view) && keysBrief(view));
        EXPECT_EQ(keys(view)->statusLabel, status);
        EXPECT_EQ(keysBrief(view)->statusLabel, status);
    };

    ASSERT_NO_FATAL_FAILURE(openAt("Not started"));
    EXPECT_EQ(keys(view)->briefTaskID, std::nullopt); // a played brief: no operating report
    EXPECT_TRUE(keysBrief(view)->recallEnabled);
    ASSERT_NO_FATAL_FAILURE(recallAndPlay(view));
    EXPECT_EQ(passes(), 1);

    // Back on the sheet, the function is independent until a return on a later day.
    ASSERT_NO_FATAL_FAILURE(openAt("Independent"));
    const auto tomorrow = ProgrammeFluency::localDay(clock.now().advanced(86400.0), Calendar::current());
    ASSERT_TRUE(tomorrow);
    EXPECT_EQ(keys(view)->recallLine, "Later recall: return on or after " + *tomorrow + ".");
    EXPECT_EQ(keysBrief(view)->recallLine,
              "Return on or after " + *tomorrow + " in the first attempt’s time zone.");
    p.click(view->findChild<QAbstractButton*>("programme-done"));
    EXPECT_EQ(p.window().sheets()->programme(), nullptr);

    // The next day the same brief, recalled and played again, keeps the function.
    clock.advance(24h);
    ASSERT_NO_FATAL_FAILURE(openAt("Independent"));
    ASSERT_NO_FATAL_FAILURE(recallAndPlay(view));
    EXPECT_EQ(passes(), 2);
    ASSERT_NO_FATAL_FAILURE(openAt("Retained"));
    EXPECT_EQ(keys(view)->recallLine, std::nullopt);
}

} // namespace
} // namespace tonemoor
