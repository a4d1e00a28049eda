#pragma once

// The lesson screen's model over the real coordinator, an offline engine, a real learning
// store and a simulated A50. The harness lesson gains an instruction and a demonstration in
// front: intro, hear-it, find-melody (wait mode), find-chords (wait mode, two sections),
// play-phrase (timed), set-voice (panel), wrap-up.

#include "app/lesson/LessonScreenModel.h"
#include "app/practice/coordinator/tests/LessonHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tonemoor::testing {

inline void withTeachingSteps(ContentPack& pack) {
    LessonDefinition& lesson = pack.lessons.front();
    StepDefinition intro = step("intro", StepType::instruction);
    intro.instructions = "Sit at the A50 and find middle C.";
    StepDefinition hear = step("hear-it", StepType::demonstration);
    hear.trackID = "melody";
    lesson.steps.insert(lesson.steps.begin(), {intro, hear});
}

// What the main window hands the screen of the harness's lesson, its pack under `root`.
inline LessonScreenInputs screenInputs(LessonHarness& lesson, const std::filesystem::path& root,
                                       bool playerOnly) {
    LessonScreenInputs in;
    in.state = lesson.state;
    in.pack = lesson.pack;
    in.lesson = lesson.lesson();
    in.directory = root / "pack";
    in.learningStore = lesson.store.get();
    in.registry = lesson.registry;
    in.playerOnly = playerOnly;
    return in;
}

class LessonScreenFixture : public ::testing::Test {
protected:
    explicit LessonScreenFixture(const std::function<void(ContentPack&)>& adjust = withTeachingSteps)
        : lesson(root.path(), adjust) {}

    LessonScreenInputs inputs(bool playerOnly) {
        LessonScreenInputs in = screenInputs(lesson, root.path(), playerOnly);
        in.launchRequest = {[this] { return request; }, [this](std::optional<std::string> r) { request = r; }};
        return in;
    }

    // The lesson opened with a fresh run, as the main window does, and its player.
    void openPlayer(const std::function<void(LessonScreenInputs&)>& adjust = {}) {
        ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
        LessonScreenInputs in = inputs(true);
        if (adjust)
            adjust(in);
        model = std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(), std::move(in));
        model->syncPresentedStep();
        model->refresh();
    }

    // The A50 plugged in with its layout confirmed, so that timed takes may start.
    void confirmLayout() { a50.service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping); }

    const StepDefinition* current() const { return lesson.currentStep(); }
    std::string currentID() const { return current() ? current()->id : std::string("none"); }
    InstalledLessonState& state() { return *lesson.state; }
    const LessonPlayerContent& player() {
        model->refresh();
        return model->player();
    }
    // A press of the primary button as the screen shows it now.
    void press() { model->primaryAction(player().actionBar.revision); }

    // Moves the run to the step with `id`, as a fresh attempt at it, with nothing playing.
    void jumpTo(const std::string& id) {
        lesson.controller.audio().stop(true);
        const auto& steps = lesson.lesson().steps;
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].id == id) {
                auto run = LessonRun::restore(lesson.lesson(),
                                              {id, static_cast<std::int64_t>(i), LessonRunState::ready, 0, {}, {}});
                ASSERT_TRUE(run && run->start());
                state().setRun(*run);
                model->syncPresentedStep();
                model->refresh();
                return;
            }
        FAIL() << "no step " << id;
    }

    TemporaryFolder root;
    LessonHarness lesson;
    SimulatedA50 a50{lesson.clock, lesson.controller};
    std::optional<std::string> request;
    std::unique_ptr<LessonScreenModel> model;
};

} // namespace tonemoor::testing
