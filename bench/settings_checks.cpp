// The settings window's calibration tap and the engineering three-note check: one tap from the
// simulated A50's backend through the MIDI input thread, the GUI thread's signal and the tap
// handler into the calibration's state, and the handler alone; the three-note check's reducer
// over 100,000 mixed events (other channels, releases, repeats, simulated keys, controllers).

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/settings/EngineeringExercise.h"
#include "app/settings/TimingCalibrationController.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>

namespace {

using namespace tonemoor;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Calibration {
    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    InMemoryPreferenceStore standard;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;
    std::unique_ptr<MetronomeAudioCheck> engine;
    std::unique_ptr<TimingCalibrationController> controller;

    Calibration() {
        application();
        backend.setSources({MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&standard}, backend, clock);
        auto output = std::make_unique<OfflineOutput>(AudioFormat{});
        output->setFirstFrameHostTime(clock.hostTime());
        engine = std::make_unique<MetronomeAudioCheck>(clock, std::move(output), &preferences, nullptr,
                                                       MetronomeAudioCheck::BackgroundRunner{},
                                                       std::make_shared<FixedOutputRoute>("speakers"));
        controller = std::make_unique<TimingCalibrationController>(*engine, preferences, clock);
        // As the settings window listens.
        QObject::connect(midi.get(), &MIDIService::lastInputEventChanged, controller.get(), [this] {
            if (midi->lastInputEvent())
                controller->handleInput(*midi->lastInputEvent());
        });
        controller->load();
    }
    // A new click run, once its render (in the background: the run is longer than what the
    // engine renders at once) is playing.
    void play() {
        controller->play();
        while (!engine->isRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    HostTime click(std::int64_t k) const {
        return *engine->beatZeroHostTime() + static_cast<HostTime>(k) * 500'000'000 + 40'000'000;
    }
};

void BM_CalibrationTapFromBackendToState(benchmark::State& state) {
    Calibration c;
    std::int64_t k = 12;
    std::size_t taken = 0;
    for (auto _ : state) {
        if (k == 12) {
            state.PauseTiming();
            c.play();
            k = 0;
            state.ResumeTiming();
        }
        const std::size_t before = c.controller->session().calibrationTaps.size();
        c.backend.deliver(1, {{c.click(k), {0x90, 60, 100}}});
        // Until the GUI thread has taken it, without sleeping.
        while (c.controller->session().calibrationTaps.size() == before)
            QCoreApplication::processEvents();
        ++k;
        taken = std::max(taken, c.controller->session().calibrationTaps.size());
    }
    if (taken != std::min<std::size_t>(12, state.iterations()))
        state.SkipWithError("the taps were not taken");
}
// Every twelve taps a new click run is rendered: the iterations are fixed to keep that bounded.
BENCHMARK(BM_CalibrationTapFromBackendToState)->Unit(benchmark::kMicrosecond)->Iterations(1200);

void BM_CalibrationTapHandler(benchmark::State& state) {
    Calibration c;
    std::int64_t k = 12;
    std::size_t taken = 0;
    for (auto _ : state) {
        if (k == 12) {
            state.PauseTiming();
            c.play();
            k = 0;
            state.ResumeTiming();
        }
        const std::array<std::uint8_t, 3> bytes{0x90, 60, 100};
        benchmark::DoNotOptimize(c.controller->handleInput(
            {c.click(k), MIDIInputOrigin::hardware, MIDIStream::liveKeys, MIDIMessage::fromBytes(bytes)}));
        ++k;
        taken = std::max(taken, c.controller->session().calibrationTaps.size());
    }
    if (taken != std::min<std::size_t>(12, state.iterations()))
        state.SkipWithError("the taps were not taken");
}
BENCHMARK(BM_CalibrationTapHandler)->Unit(benchmark::kMicrosecond)->Iterations(1200);

// 100,000 events: a third releases, a sixth other streams, a tenth simulated keys, some
// controllers, the rest presses of a target or a wrong key; a long target list so the check
// does not end early.
std::vector<MIDIInputEvent> mixedEvents(const std::vector<std::uint8_t>& targets) {
    std::mt19937 random(7);
    std::vector<MIDIInputEvent> events;
    events.reserve(100'000);
    std::size_t next = 0;
    for (int i = 0; i < 100'000; ++i) {
        const int kind = static_cast<int>(random() % 30);
        std::uint8_t pitch = targets[next % targets.size()];
        MIDIInputEvent event;
        event.hostTime = 1;
        event.origin = kind < 3 ? MIDIInputOrigin::simulation : MIDIInputOrigin::hardware;
        event.stream = kind >= 3 && kind < 8 ? MIDIStream::arpeggio : MIDIStream::liveKeys;
        std::array<std::uint8_t, 3> bytes{0x90, pitch, 100};
        if (kind >= 8 && kind < 18) {
            bytes = {0x80, pitch, 0};
        } else if (kind == 18) {
            bytes = {0xB0, 64, 127};
        } else if (kind < 24) {
            bytes = {0x90, static_cast<std::uint8_t>(pitch + 1), 100};
        } else {
            ++next;
        }
        event.message = MIDIMessage::fromBytes(bytes);
        events.push_back(event);
    }
    return events;
}

void BM_ThreeNoteCheckOverMixedEvents(benchmark::State& state) {
    TrackDefinition track;
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    for (int i = 0; i < 60'000; ++i) {
        TrackNote note;
        note.id = std::to_string(i);
        note.pitch = 48 + (i * 7) % 37;
        note.startBeat = i;
        note.durationBeats = 0.5;
        note.part = "player";
        track.notes.push_back(note);
    }
    const auto events = mixedEvents(EngineeringExercise::targets(track));
    for (auto _ : state) {
        state.PauseTiming();
        EngineeringExerciseState check;
        EngineeringExercise::start(check, track, true);
        state.ResumeTiming();
        for (const MIDIInputEvent& event : events)
            benchmark::DoNotOptimize(EngineeringExercise::input(check, event, true));
        state.counters["accepted"] = static_cast<double>(check.attempt->acceptedCount);
    }
}
BENCHMARK(BM_ThreeNoteCheckOverMixedEvents)->Unit(benchmark::kMillisecond);

} // namespace
