// The practice workspace in named states, on the real practice engine (offline output, a
// manual clock stopped at a chosen moment of the take) and the simulated A50, for looking at
// it and, in the tests, for screenshots under a virtual display:
//
//   tonemoor_workspace_screens <state> <width>x<height> [--grab <file.png>]
//
// States: lesson-track (a one-hand lesson phrase mid-take), two-hands (a two-hand piece with
// live feedback and a held key), paused (the same take paused), reduced-motion (the still lane
// under reduced motion), offline (no A50: the default-layout illustration). The window is titled
// "Tonemoor workspace <state>" and stays until it is closed; with --grab it saves its picture
// and quits.

#include "app/platform/LocalSettingsStore.h"
#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/testing/ScreenArguments.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/PracticeWorkspaceView.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <iostream>
#include <string>

using namespace tonemoor;

namespace {

TrackNote note(std::string id, std::int64_t pitch, double start, double beats, std::optional<NoteHand> hand,
               std::optional<std::int64_t> finger) {
    TrackNote made;
    made.id = std::move(id);
    made.pitch = pitch;
    made.startBeat = start;
    made.durationBeats = beats;
    made.part = "player";
    made.hand = hand;
    made.finger = finger;
    return made;
}

// Two bars of a first-lesson phrase for the right hand, at 90 bpm.
TrackDefinition lessonTrack() {
    TrackDefinition track;
    track.id = "first-steps";
    track.tempoMap = {{0, 90}};
    track.meterMap = {{0, 4, 4}};
    const std::int64_t line[] = {60, 62, 64, 65, 67, 65, 64, 62};
    const std::int64_t fingers[] = {1, 2, 3, 4, 5, 4, 3, 2};
    for (int i = 0; i < 8; ++i)
        track.notes.push_back(note("s" + std::to_string(i), line[i], i, 1, NoteHand::right, fingers[i]));
    track.notes.back().durationBeats = 2;
    track.sections = {{"phrase", 0, 8}};
    return track;
}

// Eight bars for both hands at 100 bpm: a melody over held bass notes.
TrackDefinition twoHandTrack() {
    TrackDefinition track;
    track.id = "two-hands";
    track.tempoMap = {{0, 100}};
    track.meterMap = {{0, 4, 4}};
    const std::int64_t melody[] = {64, 64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 64, 62, 62, 62};
    for (int i = 0; i < 16; ++i)
        track.notes.push_back(
            note("m" + std::to_string(i), melody[i], i, i % 4 == 3 ? 1 : 0.9, NoteHand::right, std::nullopt));
    const std::int64_t bass[] = {48, 53, 55, 53};
    for (int bar = 0; bar < 4; ++bar)
        track.notes.push_back(note("b" + std::to_string(bar), bass[bar], bar * 4, 3.5, NoteHand::left, 5));
    track.notes[0].finger = 3;
    track.notes[3].finger = 5;
    track.sections = {{"theme", 0, 16}};
    return track;
}

struct Screen {
    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    OfflineOutput* output = nullptr;
    std::unique_ptr<MetronomeAudioCheck> engine;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;
    InMemoryPreferenceStore settingsStore;
    DisplaySettings display{settingsStore};
    AccessibilityPreferences accessibility;
    std::optional<double> start;
    std::unique_ptr<PracticeWorkspaceView> view;

    explicit Screen(bool connected) {
        auto offline = std::make_unique<OfflineOutput>();
        output = offline.get();
        output->setFirstFrameHostTime(clock.hostTime());
        engine = std::make_unique<MetronomeAudioCheck>(
            clock, std::move(offline), &preferences, nullptr, [](std::function<void()> job) { job(); },
            std::make_shared<FixedOutputRoute>("speakers"));
        if (connected)
            backend.setSources({MidiSourceInfo{1, "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1", true,
                                               "Yamaha Corporation", std::nullopt}});
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&preferences}, backend, clock);
        QObject::connect(midi.get(), &MIDIService::lastInputEventChanged, engine.get(), [this] {
            if (const auto& event = midi->lastInputEvent())
                engine->receive(*event);
        });
        if (connected)
            midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    }

    // Lets the input thread, queued changes and the layout passes they start run out.
    void settle() {
        midi->runOnInputThread([] {}).wait();
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    HostTime atSeconds(double seconds) const {
        const auto ticks = std::llround(seconds * 1e9);
        return ticks >= 0 ? *engine->beatZeroHostTime() + static_cast<HostTime>(ticks)
                          : *engine->beatZeroHostTime() - static_cast<HostTime>(-ticks);
    }
    void key(bool down, std::uint8_t pitch, double seconds) {
        clock.advanceTo(atSeconds(seconds));
        backend.deliver(1, {MIDITimestampedPacket{clock.hostTime(),
                                                  {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch,
                                                   static_cast<std::uint8_t>(down ? 90 : 0)}}});
        settle();
    }
    void show(TrackDefinition track, const QString& title, const QString& objective, int width, int height,
              const QString& windowTitle) {
        PracticeWorkspaceInputs inputs;
        inputs.selectedStartBeat = [this] { return start; };
        inputs.setSelectedStartBeat = [this](std::optional<double> beat) { start = beat; };
        inputs.title = title;
        inputs.phase = "Practice";
        inputs.objective = objective;
        inputs.track = std::move(track);
        inputs.close = [] { QApplication::quit(); };
        inputs.primaryKeyAction = [] {};
        inputs.pauseKeyAction = [this] { engine->pause(); };
        auto* utilities = new QWidget;
        auto* row = new QHBoxLayout(utilities);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QPushButton("Restart"));
        row->addWidget(new QPushButton("Practice tools"));
        auto* controls = new LessonActionBar(utilities);
        controls->setTitle("Play again");
        controls->setHelper(QStringLiteral("Practice mode: the notes are shown and every take is scored."));
        view = std::make_unique<PracticeWorkspaceView>(
            std::move(inputs), *engine, PracticeEnvironment{*midi, display, accessibility, clock}, controls);
        view->setWindowTitle(windowTitle);
        view->resize(width, height);
        settle();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Appearance::applyLight(application);
    const auto arguments = testing::screenArguments(argc, argv, "tonemoor_workspace_screens");
    if (!arguments)
        return 2;
    const std::string& state = arguments->state;
    const int width = arguments->width;
    const int height = arguments->height;
    const bool grab = arguments->grabFile.has_value();

    Screen screen(state != "offline");
    const QString title = QStringLiteral("Tonemoor workspace ") + QString::fromStdString(state);
    screen.accessibility.setReducedMotion(state == "reduced-motion");
    if (state == "lesson-track") {
        const TrackDefinition track = lessonTrack();
        screen.show(track, "First steps: C to G",
                    "Play the phrase with your right hand as the notes reach the keys.", width, height,
                    title);
        screen.engine->start(track, std::nullopt, false, false, false, {}, 1, 0);
        // 90 bpm: two thirds of a second a beat. The second beat is held now.
        screen.key(true, 60, 0.01);
        screen.key(false, 60, 0.6);
        screen.key(true, 62, 0.68);
        screen.clock.advanceTo(screen.atSeconds(1.05));
        screen.engine->tick();
    } else if (state == "two-hands" || state == "paused" || state == "reduced-motion") {
        const TrackDefinition track = twoHandTrack();
        AssessmentProfileDefinition profile;
        profile.id = "practice";
        profile.mode = AssessmentMode::practice;
        profile.onsetToleranceBeats = 0.25;
        profile.passAccuracy = 0.8;
        profile.minimumTempoBPM = 40;
        profile.maximumTempoBPM = 200;
        screen.show(track, "Evening Theme",
                    "Both hands, bars 1 to 4: keep the bass notes held under the melody.", width, height,
                    title);
        screen.engine->start(track, profile, false, false, false, {}, 1, 0);
        // 100 bpm: 0.6 s a beat. Matched, late and missed notes, an extra key, and a held one.
        screen.key(true, 48, 0.0);
        screen.key(true, 64, 0.01);
        screen.key(false, 64, 0.5);
        screen.key(true, 64, 0.62);
        screen.key(false, 64, 1.1);
        screen.key(true, 65, 1.35);
        screen.key(false, 65, 1.7);
        screen.key(true, 71, 2.0);
        screen.key(false, 71, 2.1);
        screen.key(false, 48, 2.3);
        screen.key(true, 53, 2.41);
        screen.key(true, 67, 2.45);
        screen.clock.advanceTo(screen.atSeconds(2.75));
        screen.engine->tick();
        if (state == "paused")
            screen.engine->pause();
    } else if (state == "offline") {
        const TrackDefinition track = lessonTrack();
        screen.start = 0;
        screen.show(track, "First steps: C to G",
                    "Play the phrase with your right hand as the notes reach the keys.", width, height,
                    title);
    } else {
        std::cerr << "unknown state " << state << "\n";
        return 2;
    }
    // Shown once the take stands at its moment, so no picture of the way there is taken.
    screen.view->show();
    screen.settle();
    if (grab) {
        screen.view->grab().save(*arguments->grabFile);
        return 0;
    }
    return application.exec();
}
