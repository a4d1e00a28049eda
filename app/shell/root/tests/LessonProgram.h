#pragma once

// One start of the real program on a data folder, for tests that walk lessons in the main
// window: the coordinator with the engine on the offline output, a simulated A50, a real
// learning store, the root and its window over the shipped packs.

#include "app/lesson/InstalledLessonView.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonTeachingPanel.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/shell/MainWindow.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootLessonLayer.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/EventLoop.h"
#include "app/ui/design/A50Surface.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonResultPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace tonemoor::testing {

// Runs a task of the controller to its end on the event loop.
inline void finish(QCoro::Task<> task) {
    ASSERT_TRUE(testing::runTaskToEnd(std::move(task))) << "the task did not finish";
}

// One start of the program on a data folder: the services, the root and its window.
class Program {
public:
    Program(const std::filesystem::path& data, ManualClock& clock, InMemoryPreferenceStore& defaults)
        : clock_(clock), store_(std::make_unique<LocalLearningStore>(data / "learning.store")) {
        profile_.supportRoot = data;
        profile_.testRoot = data;
        practice_ = std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(),
                                                                data, &defaults);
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
        if (afterSettle)
            afterSettle();
    }
    // What a test looks at each time the program has settled.
    std::function<void()> afterSettle;

    InstalledLessonView* player() {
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

    // Pictures of the window at the default and the minimum size, for a person to look at, in
    // `folder` of the test output; the window is left at the default size.
    void savePictures(const std::string& folder, const std::string& name) {
        const std::filesystem::path pictures = std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / folder;
        std::filesystem::create_directories(pictures);
        for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
            window_->resize(size);
            settle();
            window_->grab().save(QString::fromStdString(
                (pictures / (name + "-" + std::to_string(size.width()) + ".png")).string()));
        }
        window_->resize(1280, 860);
        settle();
    }

    // A click on a button the learner sees.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        button->click();
        settle();
    }
    void clickPrimary() { click(player()->actionBar()->primaryButton()); }

    // The open lesson's run moved to the start of the step `stepID`, as a restored run starts.
    void jumpTo(const std::string& stepID) {
        const LessonDefinition& lesson = model().inputs().lesson;
        const auto step = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                       [&](const StepDefinition& s) { return s.id == stepID; });
        ASSERT_NE(step, lesson.steps.end());
        auto run = LessonRun::restore(
            lesson, {stepID, step - lesson.steps.begin(), LessonRunState::ready, 0, {}, {}});
        ASSERT_TRUE(run && run->start());
        state().setRun(*run);
        model().syncPresentedStep();
        settle();
    }

    std::vector<LearningEvidence> stored() { return store_->fetchAll().get().evidence; }

    // Presses and releases a key, stamped now, and lets it reach the coordinator.
    void tap(std::uint8_t pitch) {
        a50_->pressAt(pitch, clock_.hostTime());
        clock_.advance(std::chrono::milliseconds(150));
        a50_->releaseAt(pitch, clock_.hostTime());
        clock_.advance(std::chrono::milliseconds(150));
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

// The learner has taken `lessonID` of `packID` a day before `now`, in the store of the data
// folder `data`: the readiness a lesson of a later world builds on. Returns how many records it
// left in the store.
inline std::size_t seedLessonTaken(const std::filesystem::path& data, Instant now, const std::string& packID,
                                   const std::string& lessonID) {
    LocalLearningStore earlier(data / "learning.store");
    const auto evidence = lessonTaken(loadShipped(), packID, lessonID, now.advanced(-86400.0));
    for (const auto& record : evidence)
        earlier.recordOne(record).get();
    return evidence.size();
}

} // namespace tonemoor::testing
