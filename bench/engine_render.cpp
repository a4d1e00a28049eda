// Preparing a take's audio through the engine: an 8.0 s plan rendered in memory when the take
// starts (200 synthesised notes, clicks and two recorded cues), a 180 s piece rendered to a
// file in the background (1,000 notes, five cues) until it plays, and how soon a stop ends
// such a render.

#include "bench/EngineBench.h"
#include "core/engine/playback/MacAudioRenderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace {

using namespace tonemoor;
using namespace tonemoor::enginebench;

// Recorded backing for the cues: a 12 s tone at a rate the output does not use.
const AudioMediaMap& media() {
    static const AudioMediaMap files = [] {
        const std::filesystem::path path =
            MacAudioRenderer::temporaryFolder() / "tonemoor-bench-engine-cue.caf";
        std::filesystem::remove(path);
        const AudioFormat format{44'100, 2};
        AudioBuffer tone(2, 12 * 44'100);
        for (std::int64_t i = 0; i < tone.frameLength(); ++i)
            tone.channel(0)[i] = tone.channel(1)[i] =
                static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * static_cast<double>(i) / 44'100));
        AudioFileWriter writer = AudioFileWriter::create(path, format);
        writer.write(tone);
        writer.close();
        return AudioMediaMap{{"band", path}};
    }();
    return files;
}

// `cues` cues of `cueBeats` each, spread over `beats`.
TrackDefinition withCues(TrackDefinition track, int cues, double beats, double cueBeats) {
    for (int i = 0; i < cues; ++i)
        track.backingAudio.push_back(
            {"cue-" + std::to_string(i), "band", beats * i / cues, cueBeats, 0, 0.8});
    return track;
}

void BM_StartWithAnEightSecondRenderInMemory(benchmark::State& state) {
    // 11.76 beats at 120 bpm after a 2 s count-in, with 0.12 s of tail: 8.0 s.
    const TrackDefinition track = withCues(enginebench::track(120, 11.76, 24, 0.49, 200), 2, 8, 3);
    Engine e;
    for (auto _ : state) {
        e.engine->start(track, scoring(), true, false, false, media(), 1, 0);
        if (!e.engine->isRunning() || e.engine->preparedFilePath())
            state.SkipWithError("the take was not prepared in memory");
        // A real output plays a little and so lets go of the take before; without that,
        // every take's audio would stay queued.
        state.PauseTiming();
        e.output->pull(512);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithAnEightSecondRenderInMemory)->Unit(benchmark::kMillisecond);

// 360 beats at 120 bpm: 180 s of score.
TrackDefinition longPiece() {
    return withCues(enginebench::track(120, 360, 500, 0.72, 1'000), 5, 360, 16);
}

void BM_PrepareAThreeMinutePieceInTheBackground(benchmark::State& state) {
    const TrackDefinition track = longPiece();
    Engine e;
    for (auto _ : state) {
        e.engine->start(track, scoring(), true, false, false, media(), 1, 0);
        e.finishRenders();
        if (!e.engine->isRunning() || !e.engine->preparedFilePath())
            state.SkipWithError("the piece was not prepared in the background");
        state.PauseTiming();
        e.engine->stop(true); // deletes the render
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareAThreeMinutePieceInTheBackground)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the stop to the render's end, with the render well under way on a thread of its own.
void BM_StopEndsABackgroundRender(benchmark::State& state) {
    const TrackDefinition track = longPiece();
    Engine e;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.engine->start(track, scoring(), true, false, false, media(), 1, 0);
        std::thread render(std::move(e.backgroundJobs.front()));
        e.backgroundJobs.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
        const auto stopped = std::chrono::steady_clock::now();
        e.engine->stop(true);
        render.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        longest = std::max(longest, seconds);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(); // the discarded render's file is deleted
        state.ResumeTiming();
    }
    state.counters["longest ms"] = longest * 1000;
}
BENCHMARK(BM_StopEndsABackgroundRender)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
