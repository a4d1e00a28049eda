// The lesson screen's budgets, over the real coordinator, the offline engine and a real
// learning store, on a generated lesson.
//
// BM_RefreshAfterJudgedTake: a judged take arrives (the outcome, the run, the visible result and
// the saving state change together); the time is the one coalesced rebuild of what the screen
// shows that follows. Target: under 16 ms.

#include "app/lesson/LessonScreenModel.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/tests/PackBuilder.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_lesson_screen";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    (void)offscreen;
    return app;
}

// A lesson of twenty steps: instructions, a demonstration, wait steps and timed phrases of
// 100 notes, a panel step and the closing result.
ContentPack benchPack() {
    PackBuilder b;
    b.add(skill("play"));
    TrackDefinition phrase = track("phrase", 100);
    for (int i = 0; i < 100; ++i)
        phrase.notes.push_back(note("p" + std::to_string(i), 60 + i % 12, i, 1));
    phrase.sections = {{"first", 0, 50}, {"second", 50, 100}};
    b.add(phrase);
    b.add(profile("learn", AssessmentMode::learn)).add(profile("perform", AssessmentMode::perform));
    std::vector<StepDefinition> steps;
    for (int i = 0; i < 4; ++i) {
        steps.push_back(step("intro" + std::to_string(i)));
        StepDefinition hear = step("hear" + std::to_string(i), StepType::demonstration);
        hear.trackID = "phrase";
        steps.push_back(hear);
        steps.push_back(musicalStep("find" + std::to_string(i), "phrase", "learn"));
        steps.push_back(musicalStep("play" + std::to_string(i), "phrase", "perform", StepType::guidedPerformance));
    }
    steps.push_back(step("set-voice", StepType::hardwareAction));
    steps.push_back(step("done", StepType::result));
    b.add(lesson("bench-lesson", {"play"}, steps));
    return b.pack;
}

// The coordinator, the store and one lesson opened as the main window opens it.
struct OpenLesson {
    TemporaryFolder root;
    ManualClock clock;
    ContentPack pack = benchPack();
    std::shared_ptr<const CurriculumRegistry> registry = std::make_shared<const CurriculumRegistry>(std::vector{pack});
    LocalLearningStore store{root.path() / "learning.store"};
    PracticeSessionController controller{clock, std::make_unique<OfflineOutput>(), root.path()};
    std::string key = PracticeSessionController::lessonKey(testPackID, "bench-lesson", "1.0.0");
    std::shared_ptr<InstalledLessonState> state;

    OpenLesson() {
        controller.markLibraryReady();
        state = controller.lessonState(key, lesson(), "1.0.0");
        controller.openLesson(key, state, lesson(), pack);
    }
    const LessonDefinition& lesson() const { return pack.lessons.front(); }

    LessonScreenInputs inputs(bool playerOnly) {
        LessonScreenInputs in;
        in.state = state;
        in.pack = pack;
        in.lesson = lesson();
        in.learningStore = &store;
        in.registry = registry;
        in.playerOnly = playerOnly;
        return in;
    }
    void waitForSaves() {
        QEventLoop loop;
        while (controller.evidenceSavesInFlight() > 0 || state->isSaving())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
};

void BM_RefreshAfterJudgedTake(benchmark::State& bench) {
    application();
    OpenLesson lesson;
    LessonScreenModel model(lesson.controller, nullptr, lesson.inputs(true));
    const std::int64_t phraseIndex = 3;
    const StepDefinition& phraseStep = lesson.lesson().steps[phraseIndex];

    for (auto _ : bench) {
        bench.PauseTiming();
        lesson.waitForSaves();
        auto run = LessonRun::restore(lesson.lesson(), {phraseStep.id, phraseIndex, LessonRunState::ready, 0, {}, {}});
        run->start();
        lesson.state->setRun(*run);
        const Uuid attempt = Uuid::generate();
        lesson.controller.registerLessonAttempt(lesson.key, phraseStep.id, lesson.state, lesson.lesson(),
                                                lesson.pack, lesson.pack.assessmentProfiles[1],
                                                lesson.pack.tracks[0], &lesson.store, lesson.registry, attempt);
        model.refresh();
        PerformanceAssessment take;
        take.passed = false;
        take.noteAccuracy = 0.5;
        take.feedback = "Two notes came late.";
        lesson.controller.recordLessonAssessment(take, attempt);
        bench.ResumeTiming();
        model.refresh();
    }
}
BENCHMARK(BM_RefreshAfterJudgedTake)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
} // namespace tonemoor
