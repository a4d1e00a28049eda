// Shows the main window with a shipped lesson open at one named moment, over the real
// coordinator, the offline engine and a simulated A50, so that a test can look at it on a
// virtual display. Usage: tonemoor_lesson_screens STATE WIDTHxHEIGHT RESOURCES DATA
//
// STATE: instruction (the first lesson's first step), setup (the second lesson's first step),
// keyboard-visual (a played step whose text carries a drawn keyboard), demonstration, wait, wait-after-wait
// (a wait step reached by finding the notes of the one before), timed, panel, reflection, result, tools, end,
// complete (the reflection confirmed, the lesson cleared and its result saved), home-finished
// (the same lesson then left by its close button: the home page after it), unplugged (a step
// that asks for keys with the A50 unplugged), midi-off (the same step on a computer whose MIDI
// system is off), timed-stopped (a timed take stopped by Escape during its count-in),
// wait-unconfirmed (a waiting step's first notes with the A50 layout not confirmed yet).
// RESOURCES is the application's resources folder; DATA a folder the packs are installed in.

#include "app/lesson/InstalledLessonView.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/practice/midi/MIDIService.h"
#include "app/shell/MainWindow.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootLessonLayer.h"
#include "app/shell/testing/screens/ScreensServices.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/Appearance.h"

#include <QApplication>
#include <QTimer>

#include <iostream>
#include <map>

using namespace tonemoor;

namespace {

// Where each state stands: the pack, the lesson and the step the run is put on.
struct Moment {
    std::string packID;
    std::string lessonID;
    std::string stepID;
};

const std::map<std::string, Moment>& moments() {
    static const std::map<std::string, Moment> table{
        {"instruction", {"a50.curriculum.beginning", "w00_welcome", "two_sounds"}},
        {"reflection", {"a50.curriculum.beginning", "w00_welcome", "place_ready"}},
        {"keyboard-visual", {"a50.curriculum.beginning", "w01_find_middle_c", "black_groups"}},
        {"setup", {"a50.curriculum.beginning", "w00_power_volume", "panel_tour"}},
        {"demonstration", {"a50.curriculum.beginning", "w00_hear_both", "mac_audio"}},
        {"wait", {"a50.curriculum.beginning", "w01_find_middle_c", "c_rule"}},
        {"wait-after-wait", {"a50.curriculum.beginning", "w01_five_fingers", "rh_down"}},
        {"timed", {"a50.curriculum.beginning", "w01_five_fingers", "updown_play"}},
        {"tools", {"a50.curriculum.beginning", "w01_five_fingers", "updown_play"}},
        {"result", {"a50.curriculum.beginning", "w01_five_fingers", "updown_play"}},
        {"panel", {"a50.curriculum.instrument", "w04_octave", "octave_up"}},
        {"end", {"a50.curriculum.beginning", "w00_welcome", "done"}},
        {"complete", {"a50.curriculum.beginning", "w00_welcome", "place_ready"}},
        {"home-finished", {"a50.curriculum.beginning", "w00_welcome", "place_ready"}},
        {"unplugged", {"a50.curriculum.beginning", "w00_usb_connection", "hello_keys"}},
        {"midi-off", {"a50.curriculum.beginning", "w00_usb_connection", "hello_keys"}},
        {"timed-stopped", {"a50.curriculum.beginning", "w01_five_fingers", "updown_play"}},
        {"wait-unconfirmed", {"a50.curriculum.beginning", "w00_usb_connection", "hello_keys"}},
    };
    return table;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !moments().contains(argv[1])) {
        std::cerr << "usage: tonemoor_lesson_screens STATE WIDTHxHEIGHT RESOURCES DATA\n";
        return 2;
    }
    const std::string stateName = argv[1];
    const Moment moment = moments().at(stateName);
    const QStringList size = QString(argv[2]).split('x');
    const std::filesystem::path resources = argv[3];
    const std::filesystem::path data = argv[4];

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tonemoor");
    Appearance::applyLight(application);
    BusyIndicator::setAnimationsEnabled(false); // two captures in a row must agree

    testing::ScreensServices env(data, resources, stateName != "midi-off");
    if (stateName == "unplugged") {
        env.backend.setSources({});
        env.midi.refreshSources();
    }
    PracticeSessionController& practice = env.practice;
    MIDIService& midi = env.midi;
    RootController root(env.services);
    MainWindow window(root);

    // Once the start-up task has installed the shipped packs, the lesson opens at its moment.
    std::shared_ptr<InstalledLessonState> state;
    const auto openAtMoment = [&]() -> bool {
        root.setSelection(Destination::learn);
        const InstalledContentPack* installed = nullptr;
        for (const auto& entry : root.state().installedPacks)
            if (entry.pack.manifest.id == moment.packID)
                installed = &entry;
        if (!installed)
            return false;
        const ContentPack& pack = installed->pack;
        const auto lesson = std::find_if(pack.lessons.begin(), pack.lessons.end(),
                                         [&](const LessonDefinition& l) { return l.id == moment.lessonID; });
        if (lesson == pack.lessons.end())
            return false;
        const std::string key =
            PracticeSessionController::lessonKey(pack.manifest.id, lesson->id, pack.manifest.version);
        // A layout confirmed from the A50's display, so that timed steps may start.
        if (stateName != "wait-unconfirmed")
            midi.setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        state = practice.lessonState(key, *lesson, pack.manifest.version);
        if (!practice.openLesson(key, state, *lesson, pack))
            return false;
        const auto step = std::find_if(lesson->steps.begin(), lesson->steps.end(),
                                       [&](const StepDefinition& s) { return s.id == moment.stepID; });
        auto run = LessonRun::restore(
            *lesson, {moment.stepID, static_cast<std::int64_t>(step - lesson->steps.begin()), LessonRunState::ready, 0, {}, {}});
        if (!run || !run->start())
            return false;
        if (stateName == "end")
            run->proceed();
        state->setRun(*run);
        return true;
    };
    QObject::connect(&practice, &PracticeSessionController::libraryReadyChanged, &window, [&] {
        if (!practice.libraryReady() || state)
            return;
        if (!openAtMoment()) {
            std::cerr << "the lesson could not be opened\n";
            QApplication::exit(1);
            return;
        }
        // The screen is complete before the window shows, so that its first picture is the
        // lesson's: the player is built by the window's refresh as the lesson takes the focus.
        auto* layer = window.findChild<RootLessonLayer*>("lesson-layer");
        if (!layer || !layer->model()) {
            std::cerr << "the lesson layer has no player\n";
            QApplication::exit(1);
            return;
        }
        LessonScreenModel& model = *layer->model();
        // The verdict on the walk up stands until the walk down starts to listen.
        if (stateName == "wait-after-wait")
            state->setVisibleResult(LessonVisibleResult{
                "rh_up", "You found the notes. The next activity is ready.", true, std::nullopt});
        model.syncPresentedStep();
        if (stateName == "result")
            state->setVisibleResult(LessonVisibleResult{
                moment.stepID, "Two notes came late and one was missing. Keep the pulse steady.", false,
                0.71});
        model.refresh();
        // Confirmed as the learner would: the result is saved and the lesson cleared while the
        // window settles, before its picture is taken.
        const bool finished = stateName == "home-finished";
        if (stateName == "complete" || finished)
            model.primaryAction(model.player().actionBar.revision);
        // Laid out and settled off the screen first (the stage finishes its picture on later
        // turns), then mapped: the first picture a watcher takes is the finished one.
        window.resize(size.value(0).toInt(), size.value(1).toInt());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // A confirmed lesson is pictured, or left, once its result is saved: the checkpoint
        // writer and the store's worker take as long as a busy machine makes them.
        const bool confirmed = stateName == "complete" || finished;
        auto* saving = new QTimer(&window);
        saving->setInterval(20);
        saving->start();
        QObject::connect(saving, &QTimer::timeout, &window, [&, saving, confirmed, finished] {
            if (confirmed && (state->isSaving() || !state->saveStatus()))
                return;
            saving->stop();
            QTimer::singleShot(500, &window, [&, finished] {
                if (stateName == "timed-stopped") {
                    // Started and stopped by Escape during the count-in, on the screen laid out
                    // as the learner sees it, so that the teaching area brings its line into view.
                    model.primaryAction(model.player().actionBar.revision);
                    model.pauseKey();
                }
                if (finished) {
                    // Left as the workspace's close button leaves it, its result saved.
                    practice.stopPractice();
                    root.setSelection(Destination::home);
                    root.refreshDashboard();
                }
                window.hide();
                window.setAttribute(Qt::WA_DontShowOnScreen, false);
                window.show();
                // Opened once the window is mapped and placed, so that the panel is placed against
                // the window's final position and is not closed by the window's own mapping.
                if (stateName == "tools")
                    QTimer::singleShot(300, &window, [&model] { model.setShowingAttemptOptions(true); });
            });
        });
    });

    root.startUp();
    return QApplication::exec();
}
