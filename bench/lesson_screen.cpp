// The lesson screen's budgets, over the real coordinator, the offline engine and a real
// learning store, on a generated lesson.
//
// BM_OpenLessonScreen/100: a lesson whose checkpoint holds 100 outcomes is opened as a new
// process opens it: the state restored from the checkpoint file, the card's "Resume lesson"
// pressed, the player built and its first frame painted. Target: under 200 ms.
// BM_RefreshAfterJudgedTake: a judged take arrives (the outcome, the run, the visible result and
// the saving state change together); the time is the one coalesced rebuild of what the screen
// shows that follows, model and widgets. Target: under 16 ms.
// BM_PressThatMovesOn: "Continue" pressed on an instruction, from the press to the next step
// shown and painted, its checkpoint handed to the writer's thread on the way. Target: under
// 16 ms.
// BM_ConfirmationPress: "I checked this" pressed on a panel step, from the press to the next
// step shown and painted; its counters are the time until the result is saved and every
// checkpoint write it caused is on disk (until_saved_ms), and how many files of the checkpoint
// folder were synchronised to disk for one press (durable_writes). Target: one durable write.
// BM_KeyToLitKey: a key pressed on the simulated A50, from the MIDI backend's hand-over through the
// input thread and the GUI thread to the stage's keyboard drawn with it lit. Target: one frame.

#include "app/lesson/InstalledLessonView.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonStageHost.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/stores/LocalLearningStore.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/Files.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/tests/PackBuilder.h"

#include <QApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>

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
    // The panel step's confirmation is evidence of a skill that a self-confirmation readies.
    SkillDefinition setup = skill("setup");
    setup.evidenceRequirements = {"self-confirmed"};
    b.add(setup);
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
        steps.push_back(
            musicalStep("play" + std::to_string(i), "phrase", "perform", StepType::guidedPerformance));
    }
    StepDefinition setVoice = step("set-voice", StepType::hardwareAction);
    setVoice.outcomeSkills = std::vector<std::string>{"setup"};
    steps.push_back(setVoice);
    steps.push_back(step("done", StepType::result));
    b.add(lesson("bench-lesson", {"play"}, steps));
    return b.pack;
}

// The coordinator, the store, an A50 and one lesson opened as the main window opens it.
struct OpenLesson {
    TemporaryFolder root;
    ManualClock clock;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi = [this] {
        backend.setSources(
            {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        return std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
    }();
    DisplaySettings display{defaults};
    AccessibilityPreferences accessibility;
    ContentPack pack = benchPack();
    std::shared_ptr<const CurriculumRegistry> registry =
        std::make_shared<const CurriculumRegistry>(std::vector{pack});
    LocalLearningStore store{root.path() / "learning.store"};
    PracticeSessionController controller{clock, std::make_unique<OfflineOutput>(), root.path()};
    std::string key = PracticeSessionController::lessonKey(testPackID, "bench-lesson", "1.0.0");
    std::shared_ptr<InstalledLessonState> state;

    OpenLesson() {
        controller.attachMIDI(*midi);
        controller.markLibraryReady();
        state = controller.lessonState(key, lesson(), "1.0.0");
        controller.openLesson(key, state, lesson(), pack);
    }
    const LessonDefinition& lesson() const { return pack.lessons.front(); }
    // The run placed at the start of the step at `index`; returns that step.
    const StepDefinition& standOn(std::int64_t index) {
        const StepDefinition& step = lesson().steps[static_cast<std::size_t>(index)];
        auto run = LessonRun::restore(lesson(), {step.id, index, LessonRunState::ready, 0, {}, {}});
        run->start();
        state->setRun(*run);
        return step;
    }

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
    PracticeEnvironment environment() { return {*midi, display, accessibility, clock}; }
    void waitForSaves() {
        QEventLoop loop;
        while (controller.evidenceSavesInFlight() > 0 || state->isSaving())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
};

// The lesson's player, shown on the offscreen screen at the default window size.
struct ShownPlayer {
    LessonScreenModel model;
    InstalledLessonView view;

    explicit ShownPlayer(OpenLesson& lesson)
        : model(lesson.controller, lesson.midi.get(), lesson.inputs(true)),
          view(model, lesson.environment(), nullptr) {
        view.resize(1280, 860);
        view.show();
        QApplication::processEvents();
    }
};

// Times `act` on the shown player followed by the screen's rebuild and repaint, after `prepare`
// has set the scene outside the timing. The checkpoint is written on its own thread: the writes
// are waited for, untimed, after `prepare` and after `act`, and the counter `until_on_disk_ms`
// is the time from the start of `act` until the writes it asked for were on disk.
template <class Prepare, class Act>
void timeOnShownPlayer(benchmark::State& bench, Prepare prepare, Act act) {
    application();
    OpenLesson lesson;
    ShownPlayer player(lesson);
    double onDisk = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        lesson.waitForSaves();
        prepare(lesson, player.model);
        lesson.controller.settleCheckpointWrites();
        bench.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        act(lesson, player.model);
        player.model.refresh();
        player.view.repaint();
        bench.PauseTiming();
        lesson.controller.settleCheckpointWrites();
        onDisk += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        QApplication::processEvents(); // the writes' answers
        bench.ResumeTiming();
    }
    bench.counters["until_on_disk_ms"] = benchmark::Counter(onDisk, benchmark::Counter::kAvgIterations);
}

void BM_RefreshAfterJudgedTake(benchmark::State& bench) {
    timeOnShownPlayer(
        bench,
        [](OpenLesson& lesson, LessonScreenModel& model) {
            const StepDefinition& phraseStep = lesson.standOn(3);
            const Uuid attempt = Uuid::generate();
            lesson.controller.registerLessonAttempt(lesson.key, phraseStep.id, lesson.state, lesson.lesson(),
                                                    lesson.pack, lesson.pack.assessmentProfiles[1],
                                                    lesson.pack.tracks[0], &lesson.store, lesson.registry,
                                                    attempt);
            model.refresh();
            PerformanceAssessment take;
            take.passed = false;
            take.noteAccuracy = 0.5;
            take.feedback = "Two notes came late.";
            lesson.controller.recordLessonAssessment(take, attempt);
        },
        // The coalesced change: the model rebuilds, the widgets update in place and repaint.
        [](OpenLesson&, LessonScreenModel&) {});
}
BENCHMARK(BM_RefreshAfterJudgedTake)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_PressThatMovesOn(benchmark::State& bench) {
    timeOnShownPlayer(
        bench,
        [](OpenLesson& lesson, LessonScreenModel& model) {
            lesson.standOn(4);
            model.syncPresentedStep();
            model.refresh();
        },
        // "Continue" on an instruction: the run moves on, the next step is presented with its
        // assistance and the checkpoint is handed to its writer, then the screen shows it.
        [](OpenLesson&, LessonScreenModel& model) {
            model.primaryAction(model.player().actionBar.revision);
        });
}
BENCHMARK(BM_PressThatMovesOn)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_ConfirmationPress(benchmark::State& bench) {
    application();
    OpenLesson lesson;
    ShownPlayer player(lesson);
    const std::filesystem::path folder = lesson.controller.checkpointURL(lesson.key).parent_path();
    std::atomic<int> synchronised = 0;
    Files::FaultHookScope count([&](FileOperation operation, const std::filesystem::path& path) {
        if (operation == FileOperation::sync && path.parent_path() == folder)
            ++synchronised;
        return 0;
    });
    double saved = 0;
    int durable = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        lesson.waitForSaves();
        lesson.standOn(16); // "set-voice"
        player.model.syncPresentedStep();
        player.model.refresh();
        lesson.controller.settleCheckpointWrites();
        QApplication::processEvents();
        const int before = synchronised;
        bench.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        player.model.primaryAction(player.model.player().actionBar.revision);
        player.model.refresh();
        player.view.repaint();
        bench.PauseTiming();
        lesson.waitForSaves();
        lesson.controller.settleCheckpointWrites();
        saved += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        QApplication::processEvents();
        durable += synchronised - before;
        bench.ResumeTiming();
    }
    bench.counters["until_saved_ms"] = benchmark::Counter(saved, benchmark::Counter::kAvgIterations);
    bench.counters["durable_writes"] = benchmark::Counter(durable, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConfirmationPress)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_OpenLessonScreen(benchmark::State& bench) {
    application();
    const auto outcomes = static_cast<std::size_t>(bench.range(0));
    OpenLesson lesson;
    {
        // The earlier process's run: on the first timed phrase, with its outcomes saved.
        auto run = LessonRun::restore(lesson.lesson(), {"play0", 3, LessonRunState::ready, 0, {}, {}});
        run->start();
        std::vector<StepOutcome> kept(outcomes);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            kept[i].stepID = "find0";
            kept[i].passID = Uuid::generate();
            kept[i].partID = "both";
            kept[i].recordedAt = Instant{700'000'000.0 + static_cast<double>(i)};
            kept[i].noteAccuracy = 0.9;
        }
        const auto callback = lesson.state->takeCheckpointChanged();
        lesson.state->setRun(*run);
        lesson.state->setStepOutcomes(std::move(kept));
        lesson.state->setMaterializedOutcomeCount(static_cast<std::int64_t>(outcomes));
        lesson.state->setHasSavedEvidence(true);
        lesson.state->setCheckpointChanged(callback);
        callback();
    }
    const Uuid runID = lesson.state->activeRunID();
    for (auto _ : bench) {
        // A new process on the same support folder.
        bench.PauseTiming();
        auto controller = std::make_unique<PracticeSessionController>(
            lesson.clock, std::make_unique<OfflineOutput>(), lesson.root.path());
        controller->attachMIDI(*lesson.midi);
        controller->markLibraryReady();
        bench.ResumeTiming();

        auto state = controller->lessonState(lesson.key, lesson.lesson(), "1.0.0");
        LessonScreenInputs card = lesson.inputs(false);
        card.state = state;
        LessonScreenModel cardModel(*controller, lesson.midi.get(), card);
        cardModel.pressMain(); // "Resume lesson"
        LessonScreenInputs player = lesson.inputs(true);
        player.state = state;
        LessonScreenModel model(*controller, lesson.midi.get(), player);
        model.appear();
        InstalledLessonView view(model, lesson.environment(), nullptr);
        view.resize(1280, 860);
        view.show();
        const QImage frame = view.grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());

        bench.PauseTiming();
        if (state->activeRunID() != runID || state->stepOutcomes().size() != outcomes)
            bench.SkipWithError("the run was not restored");
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLessonScreen)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeyToLitKey(benchmark::State& bench) {
    application();
    OpenLesson lesson;
    ShownPlayer player(lesson);
    LessonScreenModel& model = player.model;
    InstalledLessonView& view = player.view;
    // The end of the lesson: the stage is the keyboard with the keys held now, placed by the
    // layout the learner confirmed.
    lesson.midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    auto run = LessonRun::restore(lesson.lesson(), {"done", 17, LessonRunState::ready, 0, {}, {}});
    run->start();
    run->proceed();
    lesson.state->setRun(*run);
    model.refresh();
    QApplication::processEvents();
    if (view.stage()->kind() != StageContent::Kind::keyboard) {
        bench.SkipWithError("the stage is not the keyboard");
        return;
    }
    std::uint64_t stamp = 1;
    std::uint8_t pitch = 60;
    for (auto _ : bench) {
        const auto begin = std::chrono::steady_clock::now();
        lesson.backend.deliver(1, {MIDITimestampedPacket{stamp++, {0x90, pitch, 90}}});
        QEventLoop loop;
        while (!view.stage()->keyboardView()->diagram().heldPitches.contains(pitch))
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        view.stage()->keyboardView()->repaint();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        bench.SetIterationTime(seconds);
        bench.PauseTiming();
        lesson.backend.deliver(1, {MIDITimestampedPacket{stamp++, {0x80, pitch, 0}}});
        while (view.stage()->keyboardView()->diagram().heldPitches.contains(pitch))
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        pitch = static_cast<std::uint8_t>(pitch == 72 ? 60 : pitch + 1);
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_KeyToLitKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
} // namespace tonemoor
