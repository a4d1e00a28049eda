// A learner's lessons end to end in the real main window, over the real coordinator, the engine
// on the offline output, a simulated A50 and real stores, with the shipped packs: from the home
// page's "Continue" through the first lesson of world 0, back to the next from its row on the
// Learn page, then a lesson with panel steps, wait steps and a timed take whose panel changes
// are confirmed on the way; and the window started again on the same data, showing the
// progress. A second test quits in the middle of a take.

#include "app/lesson/InstalledLessonCard.h"
#include "app/lesson/LessonPlayerView.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonTeachingPanel.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/ShippedResources.h"
#include "app/testing/EventLoop.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/shell/MainWindow.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootLessonLayer.h"
#include "app/shell/root/RootSheets.h"
#include "app/home/DashboardSnapshot.h"
#include "app/stores/LocalLearningStore.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/design/A50Surface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::runEventsUntil;
using testing::SimulatedA50;

const std::string beginning = "a50.curriculum.beginning";
const std::string instrument = "a50.curriculum.instrument";
const std::string pulse = "a50.curriculum.pulse";

std::string keyOf(const std::string& packID, const std::string& lessonID) {
    return PracticeSessionController::lessonKey(packID, lessonID, "1.0.0");
}

// Runs a task of the controller to its end on the event loop.
void finish(QCoro::Task<> task) {
    ASSERT_TRUE(testing::runTaskToEnd(std::move(task))) << "the task did not finish";
}

// One start of the program on a data folder: the services, the root and its window.
class Program {
public:
    Program(const fs::path& data, ManualClock& clock, InMemoryPreferenceStore& defaults)
        : clock_(clock), store_(std::make_unique<LocalLearningStore>(data / "learning.store")) {
        profile_.supportRoot = data;
        profile_.testRoot = data;
        practice_ = std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(), data,
                                                                &defaults);
        a50_ = std::make_unique<SimulatedA50>(clock, *practice_);
        RootServices services;
        services.midi = a50_->service.get();
        services.practice = practice_.get();
        services.learningStore = store_.get();
        services.profile = &profile_;
        services.defaults = &defaults;
        services.clock = &clock;
        services.resourcesFolder = ShippedResources::folder();
        root_ = std::make_unique<RootController>(std::move(services));
        finish(root_->startUpTask());
        window_ = std::make_unique<MainWindow>(*root_);
        window_->resize(1280, 860);
        window_->show();
        settle();
    }
    ~Program() {
        window_.reset();
        root_.reset();
        a50_.reset();
        practice_.reset();
    }

    RootController& root() { return *root_; }
    PracticeSessionController& practice() { return *practice_; }
    SimulatedA50& a50() { return *a50_; }
    LocalLearningStore& store() { return *store_; }
    MainWindow& window() { return *window_; }

    // Every queued call and save answered, as after a moment's wait.
    void settle() {
        runEventsUntil([&] {
            QApplication::processEvents();
            return practice_->evidenceSavesInFlight() == 0;
        });
        QApplication::processEvents();
        QApplication::processEvents();
    }

    LessonPlayerView* player() {
        auto* layer = window_->findChild<RootLessonLayer*>("lesson-layer");
        return layer && layer->isVisible() ? layer->player() : nullptr;
    }
    LessonScreenModel& model() { return player()->model(); }
    InstalledLessonState& state() { return model().state(); }
    std::string currentStep() {
        const StepDefinition* step = state().run() ? state().run()->currentStep() : nullptr;
        return step ? step->id : std::string("none");
    }
    QString primaryTitle() { return player()->actionBar()->primaryButton()->text(); }

    // A click on a button the learner sees.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
        settle();
    }
    void clickPrimary() { click(player()->actionBar()->primaryButton()); }

    std::vector<LearningEvidence> stored() { return store_->fetchAll().get().evidence; }

    // Presses and releases a key, stamped now, and lets it reach the coordinator.
    void tap(std::uint8_t pitch) {
        a50_->pressAt(pitch, clock_.hostTime());
        clock_.advance(150ms);
        a50_->releaseAt(pitch, clock_.hostTime());
        clock_.advance(150ms);
        settle();
    }

private:
    ManualClock& clock_;
    RuntimeProfile profile_;
    std::unique_ptr<LocalLearningStore> store_;
    std::unique_ptr<PracticeSessionController> practice_;
    std::unique_ptr<SimulatedA50> a50_;
    std::unique_ptr<RootController> root_;
    std::unique_ptr<MainWindow> window_;
};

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

    // Lets the clock run until the engine stops or waits for a panel change.
    void runUntilTheEngineStops() {
        MetronomeAudioCheck& audio = program->practice().audio();
        for (int step = 0; step < 600 && audio.isRunning() && !audio.isPaused(); ++step) {
            clock.advance(100ms);
            program->settle();
        }
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
};

TEST_F(LessonEndToEnd, FromContinueThroughTwoShippedLessonsTheResultsAreSavedOnceAndSurviveARestart) {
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
    runEventsUntil([&] { return !p.root().state().learningEvidence.empty(); });
    p.settle();
    ASSERT_EQ(p.stored().size(), 1u);
    EXPECT_EQ(p.stored()[0].lessonID, "w00_welcome");
    EXPECT_EQ(p.player()->teaching()->resultPanel()->titleLabel()->text(), "Lesson complete");
    EXPECT_EQ(p.player()->teaching()->resultPanel()->savingLabel()->text(), "Saved locally");
    EXPECT_EQ(p.primaryTitle(), "Next lesson");
    p.clickPrimary();
    EXPECT_EQ(p.model().key(), keyOf(beginning, "w00_power_volume"));
    EXPECT_EQ(p.stored().size(), 1u); // saved once

    // Left by its close button, the lesson just begun comes back from its row on the Learn page.
    p.click(p.player()->findChild<QAbstractButton*>("workspace-close"));
    ASSERT_EQ(p.player(), nullptr);
    p.root().setSelection(Destination::learn);
    p.root().setSelectedWorldKey(beginning + ":world_00");
    const QString rowButton = QString::fromStdString("journey-lesson-" + keyOf(beginning, "w00_power_volume"));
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
    runEventsUntil([&] { return p.root().state().learningEvidence.size() == 2; });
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
    EXPECT_GE(saved, 7u); // the welcome, a voice step, four steps of the octave lesson and its takes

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
    EXPECT_EQ(cardModel.card().status, "In progress");
    EXPECT_EQ(cardModel.card().stepLine, "Step 8 of 8");
    EXPECT_TRUE(cardModel.card().showsCleared);
}

TEST_F(LessonEndToEnd, AQuitInTheMiddleOfATakeReopensAtItsStepReadyToStartAgain) {
    program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    p.root().openLesson(keyOf(pulse, "w02_steady_pulse"));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    // To the timed steps, past the demonstration.
    auto run = LessonRun::restore(p.model().inputs().lesson, {"quarters_play", 2, LessonRunState::ready, 0, {}, {}});
    ASSERT_TRUE(run && run->start());
    p.state().setRun(*run);
    p.model().syncPresentedStep();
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

} // namespace
} // namespace tonemoor
