// The falling-note stage on the offscreen raster: one frame's display list built from the
// projection, painted into the stage's picture and copied into a window-sized image, at 200
// and 500 visible notes on a 1920 × 620 stage, at device pixel ratios 1 and 2, with labels,
// pills, finger badges and live marks. Frame times are reported as percentiles, and the heap
// allocations of building a warmed-up frame's list are counted.

#include "app/workspace/FallingNoteStage.h"
#include "app/workspace/FallingStageRenderer.h"
#include "core/engine/playback/FallingNoteProjection.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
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

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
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

// Every fourth note judged, in turn matched, late, held and missed.
LiveFeedbackSnapshot judged(const TrackDefinition& track) {
    LiveFeedbackSnapshot snapshot;
    const LiveTargetState states[] = {LiveTargetState::matched, LiveTargetState::late, LiveTargetState::held,
                                      LiveTargetState::missed};
    for (std::size_t i = 0; i < track.notes.size(); i += 4)
        snapshot.targets.push_back({track.notes[i].id, track.notes[i].pitch, states[(i / 4) % 4]});
    return snapshot;
}

// CPU time of every thread of the process: the frame's work without the waits a loaded machine
// adds to it.
double processMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[at];
}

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
    // The window's backing store the stage is copied to.
    QImage window(static_cast<int>(width * ratio), static_cast<int>((height + 104) * ratio),
                  QImage::Format_ARGB32_Premultiplied);
    window.setDevicePixelRatio(ratio);

    std::vector<double> frames;
    std::vector<double> work;
    std::size_t blocks = 0;
    std::size_t warmAllocations = 0;
    double position = 10;
    int frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processMilliseconds();
        if (frame == 120) {
            allocations = 0;
            counting = true;
        }
        projection->frame(0, 0, false, position, lookaheadSeconds, buffers);
        FallingNoteStage stage;
        stage.blocks = buffers.blocks;
        stage.guides = buffers.guides;
        stage.notes = &notes;
        stage.render(width, height, list);
        if (frame == 120) {
            counting = false;
            warmAllocations = allocations;
        }
        renderer.renderStage(list, notes.texts(), height + 104, ratio);
        QPainter paint(&window);
        renderer.composite(paint, true, false);
        paint.end();
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        work.push_back(processMilliseconds() - cpu);
        blocks = buffers.blocks.size();
        position += 1.0 / 60;
        if (position > 110)
            position = 10;
        ++frame;
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["p50_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["cpu_p50_ms"] = percentile(work, 0.5);
    state.counters["cpu_p99_ms"] = percentile(work, 0.99);
    state.counters["buildAllocs"] = static_cast<double>(warmAllocations);
}
BENCHMARK(BM_StageFrame)
    ->Args({200, 1})
    ->Args({200, 2})
    ->Args({500, 1})
    ->Args({500, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1200);

} // namespace
