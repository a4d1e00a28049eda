// The falling practice view on the offscreen raster, release build, at device pixel ratios 1
// and 2 where the picture's size matters:
//  - BM_StageFrame: one stage frame (projection, display list, picture, copy to the window) at
//    200 and 500 visible notes on a 1920 × 620 stage, with labels, pills, finger badges and
//    live marks;
//  - BM_LiveFrame: a complete live frame of the view over the practice engine (projection,
//    live feedback from the engine's tick, stage, keyboard), with the keyboard's picture kept
//    and with held keys changing every frame;
//  - BM_FramePacing: the view shown at 60 frames a second on the real clock while 1,000 MIDI
//    events a second arrive from the simulated A50 and the engine ticks every 0.1 s;
//  - BM_ViewConstruction: a view for a track of 5,000 and 20,000 notes;
//  - BM_TenMinuteLoop: resident memory over ten minutes of frames of a looping 20,000-note track.
// Frame times are percentiles of wall time, with the process's CPU time beside them (every
// thread, the frame's work without the waits a busy machine adds).

#include "app/platform/GuiClock.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/FrameClock.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/FallingStageRenderer.h"
#include "bench/EngineBench.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts heap allocations while `counting` is on.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

} // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using namespace tonemoor;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

constexpr double lookaheadSeconds = 3;
constexpr double bpm = 120;

// Notes that keep about `visible` blocks on a 3 s stage at 120 bpm: every other note short
// enough for a pill label, both hands, finger numbers on some.
TrackDefinition denseTrack(int visible, double seconds) {
    TrackDefinition track;
    track.id = "dense";
    track.tempoMap = {{0, bpm}};
    track.meterMap = {{0, 4, 4}};
    const double beatsShown = lookaheadSeconds * bpm / 60;
    const double spacing = beatsShown / visible;
    const int count = static_cast<int>(seconds * bpm / 60 / spacing);
    for (int i = 0; i < count; ++i) {
        TrackNote note;
        note.id = "n" + std::to_string(i);
        note.pitch = 48 + (i * 7) % 37;
        note.startBeat = i * spacing;
        note.durationBeats = i % 2 ? 0.1 : 0.9;
        note.part = "player";
        note.hand = i % 3 ? NoteHand::right : NoteHand::left;
        if (i % 4 == 0)
            note.finger = 1 + i % 5;
        track.notes.push_back(note);
    }
    track.sections = {{"whole", 0, count * spacing}};
    return track;
}

// A track of `count` notes as dense as keeps `visible` of them on the stage.
TrackDefinition trackOf(int count, int visible) {
    const double spacing = lookaheadSeconds * bpm / 60 / visible;
    return denseTrack(visible, count * spacing * 60 / bpm);
}

// Every fourth note judged, in turn matched, late, held and missed.
LiveFeedbackSnapshot judged(const TrackDefinition& track) {
    LiveFeedbackSnapshot snapshot;
    const LiveTargetState states[] = {LiveTargetState::matched, LiveTargetState::late, LiveTargetState::held,
                                      LiveTargetState::missed};
    for (std::size_t i = 0; i < track.notes.size(); i += 4)
        snapshot.targets.push_back({track.notes[i].id, track.notes[i].pitch, states[(i / 4) % 4]});
    return snapshot;
}

// CPU time of every thread of the process.
double processMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

// Wall and CPU time of each measured frame.
struct FrameTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::chrono::steady_clock::time_point start;
    double cpuStart = 0;

    void begin() {
        start = std::chrono::steady_clock::now();
        cpuStart = processMilliseconds();
    }
    void end() {
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(processMilliseconds() - cpuStart);
    }
    void report(benchmark::State& state) const {
        state.counters["p50_ms"] = percentile(wall, 0.5);
        state.counters["p99_ms"] = percentile(wall, 0.99);
        state.counters["cpu_p50_ms"] = percentile(cpu, 0.5);
        state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    }
};

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The practice engine on the offline output, the simulated A50 with the default layout
// confirmed, and the settings a view reads, on a clock of the caller's.
struct Services {
    explicit Services(Clock& clock) : clock(clock) {
        application();
        auto offline = std::make_unique<OfflineOutput>();
        offline->setFirstFrameHostTime(clock.hostTime());
        engine = std::make_unique<MetronomeAudioCheck>(
            clock, std::move(offline), &preferences, nullptr, [](std::function<void()> job) { job(); },
            std::make_shared<FixedOutputRoute>("speakers"));
        backend.setSources({MidiSourceInfo{1, "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1", true,
                                           "Yamaha Corporation", std::nullopt}});
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&preferences}, backend, clock);
        midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        // As the coordinator routes them.
        QObject::connect(midi.get(), &MIDIService::lastInputEventChanged, engine.get(), [this] {
            if (const auto& event = midi->lastInputEvent())
                engine->receive(*event);
        });
    }

    PracticeEnvironment environment() { return {*midi, display, accessibility, clock}; }

    Clock& clock;
    InMemoryPreferenceStore preferences;
    InMemoryPreferenceStore settingsStore;
    DisplaySettings display{settingsStore};
    AccessibilityPreferences accessibility;
    SimulatedMidiBackend backend;
    std::unique_ptr<MetronomeAudioCheck> engine;
    std::unique_ptr<MIDIService> midi;
};

void BM_StageFrame(benchmark::State& state) {
    application();
    const int visible = static_cast<int>(state.range(0));
    const double ratio = static_cast<double>(state.range(1));
    const int width = 1920;
    const int height = 620;
    const TrackDefinition track = denseTrack(visible, 120);
    const auto projection = IndexedFallingNoteProjection::make(track);
    StageNoteTable notes;
    notes.setNotes(track.notes);
    notes.setFeedback(judged(track));
    FallingNoteFrameBuffers buffers;
    StageDisplayList list;
    FallingStageRenderer renderer;
    const auto stageAt = [&](double seconds, FallingNoteFrameBuffers& blocksAt, StageDisplayList& into) {
        projection->frame(0, 0, false, seconds, lookaheadSeconds, blocksAt);
        FallingNoteStage stage;
        stage.blocks = blocksAt.blocks;
        stage.guides = blocksAt.guides;
        stage.notes = &notes;
        stage.render(width, height, into);
    };
    // The stage ahead of time, for the strips painted before they show.
    FallingNoteFrameBuffers aheadBuffers;
    const StageListAt listAt = [&](double seconds, StageDisplayList& into) {
        stageAt(seconds, aheadBuffers, into);
    };
    // The window's backing store the stage is painted into.
    QImage window(static_cast<int>(width * ratio), static_cast<int>((height + 104) * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    window.setDevicePixelRatio(ratio);

    FrameTimes times;
    std::size_t blocks = 0;
    std::size_t warmAllocations = 0;
    std::int64_t repainted = 0;
    double position = 10;
    int frame = 0;
    for (auto _ : state) {
        times.begin();
        if (frame == 120) {
            allocations = 0;
            counting = true;
        }
        stageAt(position, buffers, list);
        if (frame == 120) {
            counting = false;
            warmAllocations = allocations;
        }
        QPainter paint(&window);
        renderer.paintStage(paint, list, notes.texts(), {position, height / lookaheadSeconds}, height + 104,
                            listAt);
        paint.end();
        times.end();
        repainted += renderer.tiles().repaintedPixels();
        blocks = buffers.blocks.size();
        position += 1.0 / 60;
        if (position > 110)
            position = 10;
        ++frame;
    }
    times.report(state);
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["strips"] = renderer.tiles().stripsBegun();
    // The share of the stage's pixels painted afresh rather than copied from the strips.
    state.counters["repainted"] = static_cast<double>(repainted) / frame / (width * ratio * height * ratio);
    state.counters["listAllocs"] = static_cast<double>(warmAllocations);
}
BENCHMARK(BM_StageFrame)
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({500, 1})
    ->Args({500, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1200);

// A complete frame of the view over a running, scored take; range(1) says whether held keys
// change every frame (a ten-key chord and then another).
void BM_LiveFrame(benchmark::State& state) {
    ManualClock clock(5'000'000'000);
    Services services(clock);
    const double ratio = static_cast<double>(state.range(0));
    const bool keysChange = state.range(1) != 0;
    const TrackDefinition track = denseTrack(200, 60);
    FallingPracticeOptions options;
    options.stageHeight = 620;
    FallingPracticeView view(track, *services.engine, services.environment(), options);
    view.resize(1920, 1000);
    FallingStageCanvas& canvas = *view.canvas();
    canvas.resize(1920, 620 + 104);
    QImage window(static_cast<int>(1920 * ratio), static_cast<int>(724 * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    window.setDevicePixelRatio(ratio);

    services.engine->start(track, enginebench::scoring(), false, false, false, {}, 1, 0);
    QCoreApplication::sendPostedEvents();
    const HostTime beatZero = *services.engine->beatZeroHostTime();
    // Every other note played on time, so the take's feedback has matches and misses.
    for (std::size_t i = 0; i < track.notes.size() && i < 2000; i += 2) {
        const auto at = beatZero + static_cast<HostTime>(track.notes[i].startBeat * 0.5e9);
        services.engine->receive({at, MIDIInputOrigin::hardware, MIDIStream::liveKeys,
                                  MIDIMessage::fromBytes(std::array<std::uint8_t, 3>{
                                      0x90, static_cast<std::uint8_t>(track.notes[i].pitch), 90})});
    }
    clock.advanceTo(beatZero + 10'000'000'000);

    A50KeyboardDiagram keys = view.keyboardDiagram();
    FrameTimes times;
    const int rendersBefore = canvas.keyboardRenders();
    int frame = 0;
    for (auto _ : state) {
        times.begin();
        clock.advance(std::chrono::nanoseconds(16'666'667));
        if (frame % 6 == 0)
            services.engine->tick(); // the coordinator's 0.1 s tick publishes fresh feedback
        if (keysChange) {
            keys.heldPitches.clear();
            for (int k = 0; k < 10; ++k)
                keys.heldPitches.insert(48 + (frame % 2) + 3 * k);
            canvas.setKeyboard(keys);
        }
        QPainter paint(&window);
        canvas.render(paint, canvas.rect());
        paint.end();
        times.end();
        ++frame;
    }
    times.report(state);
    state.counters["keyboardRenders"] = static_cast<double>(canvas.keyboardRenders() - rendersBefore);
    if (!services.engine->liveFeedback())
        state.SkipWithError("no live feedback");
}
BENCHMARK(BM_LiveFrame)
    ->ArgNames({"dpr", "keysChange"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);

// Counts the stage's paints of the shown view.
class PaintCounter : public QObject {
public:
    std::vector<std::chrono::steady_clock::time_point> paints;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            paints.push_back(std::chrono::steady_clock::now());
        return false;
    }
};

void BM_FramePacing(benchmark::State& state) {
    application();
    GuiClock clock;
    Services services(clock);
    const TrackDefinition track = denseTrack(200, 120);
    FallingPracticeOptions options;
    options.stageHeight = 620;
    FallingPracticeView view(track, *services.engine, services.environment(), options);
    view.resize(1920, 1000);
    view.show();
    PaintCounter counter;
    view.canvas()->installEventFilter(&counter);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, services.engine.get(), [&] { services.engine->tick(); });
    tick.start(100);

    double dropped = 0;
    std::size_t events = 0;
    for (auto _ : state) {
        services.engine->start(track, enginebench::scoring(), false, false, false, {}, 1, 0);
        QCoreApplication::sendPostedEvents();
        // Past the count-in, then measure five seconds.
        QEventLoop settle;
        QTimer::singleShot(3'500, &settle, &QEventLoop::quit);
        settle.exec();
        std::atomic<bool> feeding{true};
        std::atomic<std::size_t> sent{0};
        std::thread feeder([&] {
            auto next = std::chrono::steady_clock::now();
            bool down = true;
            while (feeding) {
                next += std::chrono::microseconds(1000);
                std::this_thread::sleep_until(next);
                const std::uint8_t status = down ? 0x90 : 0x80;
                services.backend.deliver(
                    1, {MIDITimestampedPacket{clock.hostTime(),
                                              {status, static_cast<std::uint8_t>(60 + sent % 12), 90}}});
                down = !down;
                ++sent;
            }
        });
        counter.paints.clear();
        const auto start = std::chrono::steady_clock::now();
        QEventLoop run;
        QTimer::singleShot(5'000, &run, &QEventLoop::quit);
        run.exec();
        const auto end = std::chrono::steady_clock::now();
        feeding = false;
        feeder.join();
        events = sent;
        // A slot of 1/60 s without a paint of the stage is a dropped frame.
        std::set<long> painted;
        for (const auto& paint : counter.paints)
            if (paint >= start && paint < end)
                painted.insert(static_cast<long>(std::chrono::duration<double>(paint - start).count() * 60));
        const double total = std::chrono::duration<double>(end - start).count() * 60;
        dropped = 100.0 * (1.0 - static_cast<double>(painted.size()) / total);
        services.engine->stop(true);
    }
    state.counters["dropped_percent"] = dropped;
    state.counters["midi_events_per_s"] = static_cast<double>(events) / 5.0;
}
BENCHMARK(BM_FramePacing)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ViewConstruction(benchmark::State& state) {
    ManualClock clock(5'000'000'000);
    Services services(clock);
    const TrackDefinition track = trackOf(static_cast<int>(state.range(0)), 200);
    for (auto _ : state) {
        FallingPracticeView view(track, *services.engine, services.environment());
        benchmark::DoNotOptimize(view.model().projection());
    }
    state.counters["notes"] = static_cast<double>(track.notes.size());
}
BENCHMARK(BM_ViewConstruction)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// Ten minutes of 60 frames a second over a looping 20,000-note track, its time given as a
// preview beat; resident memory after the first minute and at the end.
void BM_TenMinuteLoop(benchmark::State& state) {
    ManualClock clock(5'000'000'000);
    Services services(clock);
    const TrackDefinition track = trackOf(20'000, 120);
    FallingPracticeOptions options;
    options.loops = true;
    options.stageHeight = 320;
    FallingPracticeView view(track, *services.engine, services.environment(), options);
    FallingStageCanvas& canvas = *view.canvas();
    canvas.resize(1280, 320 + 104);
    QImage window(1280, 424, QImage::Format_ARGB32_Premultiplied);
    long warm = 0;
    long half = 0;
    long last = 0;
    for (auto _ : state) {
        double beat = 0;
        for (int frame = 0; frame < 10 * 60 * 60; ++frame) {
            options.previewBeat = beat;
            view.setOptions(options);
            QPainter paint(&window);
            canvas.render(paint, canvas.rect());
            paint.end();
            beat += bpm / 60 / 60;
            if (frame == 60 * 60) {
                malloc_trim(0);
                warm = residentKilobytes();
            }
            if (frame == 5 * 60 * 60) {
                malloc_trim(0);
                half = residentKilobytes();
            }
        }
        malloc_trim(0);
        last = residentKilobytes();
    }
    state.counters["rss_after_1min_MB"] = static_cast<double>(warm) / 1024;
    state.counters["rss_after_5min_MB"] = static_cast<double>(half) / 1024;
    state.counters["rss_after_10min_MB"] = static_cast<double>(last) / 1024;
    state.counters["growth_MB"] = static_cast<double>(last - warm) / 1024;
}
BENCHMARK(BM_TenMinuteLoop)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
