/*
 * Times the falling-note projection in its indexed and direct forms, and the transport's beat
 * lookup inside a loop. The benchmarks share one generated track of 20,000 notes, built on first
 * use and kept for the process. The frame benchmarks move a position forward between calls and
 * wrap it, so the figures average over the piece instead of one spot. Projections and the
 * transport are set up before the timed loop, except where building the projection is itself the
 * measurement.
 */
#include "core/engine/playback/FallingNoteProjection.h"
#include "core/engine/time/AppLedTransport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tonemoor;

constexpr int noteCount = 20000;
constexpr double frameSeconds = 1.0 / 60;
constexpr double lookaheadSeconds = 4;

// A long piece at 120 bpm: a melody on every half beat with a three-note chord every beat,
// some of it outside the keyboard, a few long held notes and a tempo change every 64 bars.
const TrackDefinition& longTrack() {
    static const TrackDefinition track = [] {
        TrackDefinition t;
        t.id = "long";
        t.meterMap = {{0, 4, 4}};
        int made = 0;
        double beat = 0;
        // Each pass adds five notes and moves on one beat, so 20,000 notes fill 4,000 beats.
        while (made < noteCount) {
            const auto add = [&](std::int64_t pitch, double start, double duration) {
                TrackNote note;
                // The pitch arguments read made before this increment, so each note's pitch
                // follows from its own number: note 1 gets 60 + 5 = 65 and the ID n1.
                note.id = std::to_string(made++).insert(std::size_t{0}, 1, 'n');
                note.pitch = pitch;
                note.startBeat = start;
                note.durationBeats = duration;
                note.part = "player";
                t.notes.push_back(std::move(note));
            };
            add(60 + (made * 7) % 30, beat, 0.5);
            add(60 + (made * 5) % 30, beat + 0.5, 0.5);
            // Here made is 2, 7, 12 and so on, so the 16-beat hold first falls on note 97, at beat
            // 19, and then on every 97th beat.
            add(48 + made % 12, beat, made % 97 == 0 ? 16 : 1);
            add(52 + made % 12, beat, 1);
            add(55 + made % 12, beat, 1);
            beat += 1;
        }
        // The tempo steps through 100, 110, 120, 130 and 140 and starts again at bar 320. The
        // 1,000 bars give 16 entries, the last at bar 960.
        for (int bar = 0; bar * 4 < beat; bar += 64)
            t.tempoMap.push_back({bar * 4.0, 100.0 + (bar / 64) % 5 * 10});
        t.sections = {{"whole", 0, beat}};
        return t;
    }();
    return track;
}

// One frame per display refresh, sweeping through the whole piece and around again.
void indexedFrameSweep(benchmark::State& state) {
    const auto projection = *IndexedFallingNoteProjection::make(longTrack());
    // Kept outside the loop so that every frame fills the same buffers; the block count is read
    // from them after each call.
    FallingNoteFrameBuffers buffers;
    // Starts two seconds ahead of the piece, so the sweep includes frames in which the first notes
    // are still approaching.
    double position = -2;
    std::size_t blocks = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(projection.frame(0, 0, true, position, lookaheadSeconds, buffers));
        blocks += buffers.blocks.size();
        position += frameSeconds;
        if (position > projection.cycleLength() * 2)
            position = -2;
    }
    state.counters["blocksPerFrame"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(indexedFrameSweep);

// The same sweep returning owned frames, which copies every visible note ID.
void indexedFrameValueSweep(benchmark::State& state) {
    const auto projection = *IndexedFallingNoteProjection::make(longTrack());
    double position = -2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(projection.frame(0, 0, false, position, lookaheadSeconds));
        position += frameSeconds;
        if (position > projection.cycleLength())
            position = -2;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(indexedFrameValueSweep);

void buildIndexedProjection(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(IndexedFallingNoteProjection::make(longTrack()));
}
BENCHMARK(buildIndexedProjection)->Unit(benchmark::kMillisecond);

// The direct form walks every note on each frame.
void directFrame(benchmark::State& state) {
    const auto& track = longTrack();
    double position = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FallingNoteProjection::frame(track, 0, 0, false, position, lookaheadSeconds));
        // A step far larger than a frame lets a few slow iterations sample the whole piece: about
        // 274 positions before the wrap. The track lasts roughly 2,043 seconds, so 2,000 still
        // lies inside it.
        position += 7.3;
        if (position > 2000)
            position = 0;
    }
}
BENCHMARK(directFrame)->Unit(benchmark::kMicrosecond);

void transportBeatInALoop(benchmark::State& state) {
    AppLedTransport transport(*TempoTimeline::make(longTrack().tempoMap));
    // Beats 400 to 464 lie within one tempo section, 110 bpm from beat 256 to 512, so a pass takes
    // about 34.9 seconds, or some 2,095 calls. The host time is never wrapped, so later calls lie
    // many passes after the start.
    transport.setLoop(TransportLoop{400, 464}, 0);
    transport.seek(400, 0);
    transport.play(0);
    double host = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transport.beat(host));
        host += frameSeconds;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(transportBeatInALoop);

} // namespace
