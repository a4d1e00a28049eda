/*
 * Measures rendering five minutes of clicks, synth notes and media cues to an audio file, and
 * reports speed against real time and peak memory. playback() prepares the whole input once,
 * including ten WAV files in the temporary folder that the cues reach through the media map. The
 * timed loop then renders that same input each time and deletes the result.
 */
#include "core/engine/playback/MacAudioRenderer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>

namespace {

using namespace tonemoor;

constexpr double playbackSeconds = 300;
constexpr int noteCount = 3000;
constexpr int clickCount = 600;
constexpr int cueCount = 10;
constexpr int mediaRate = 44'100; // differs from the output, so the media is resampled
constexpr double mediaSeconds = 12;

// Built by appending: "prefix" + std::to_string(i) trips a false -Wrestrict warning at -O3.
std::string numbered(const char* prefix, int i) {
    std::string text(prefix);
    text += std::to_string(i);
    return text;
}

// Writes the value's bytes in host order, which matches WAV only on a little-endian machine.
// Header calls name T explicitly because it sets the field width: a plain 3 would go out as a
// four-byte int and shift all that follows.
template <typename T> void put(std::ofstream& out, T value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// A stereo 32-bit float WAV file of a quiet tone, written by hand.
void writeWav(const std::filesystem::path& path, double frequency) {
    const auto frames = static_cast<std::uint32_t>(mediaSeconds * mediaRate);
    const std::uint32_t dataBytes = frames * 2 * 4;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36. With 529,200 frames the data is 4,233,600 bytes and
    // this field 4,233,636.
    put<std::uint32_t>(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put<std::uint32_t>(out, 16);
    put<std::uint16_t>(out, 3); // IEEE float
    put<std::uint16_t>(out, 2);
    put<std::uint32_t>(out, mediaRate);
    put<std::uint32_t>(out, mediaRate * 2 * 4);
    put<std::uint16_t>(out, 2 * 4);
    put<std::uint16_t>(out, 32);
    out.write("data", 4);
    put<std::uint32_t>(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(0.2 * std::sin(2 * 3.141592653589793 * frequency * i / mediaRate));
        put(out, v);
        put(out, -v);
    }
}

struct Playback {
    std::vector<MetronomeClick> clicks;
    std::vector<SynthBackingNote> notes;
    std::vector<ScheduledAudioCue> cues;
    AudioMediaMap media;
};

const Playback& playback() {
    static const Playback value = [] {
        Playback p;
        for (int i = 0; i < clickCount; ++i)
            p.clicks.push_back({i * 0.5, i * 1.0, i % 4 == 0});
        std::uint64_t state = 12345;
        for (int i = 0; i < noteCount; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            // Starts stop short of the end by 1.5 seconds and durations stay below 1 second, so
            // the last note, starting near 298.4, ends before 300.
            const double start = (playbackSeconds - 1.5) * i / noteCount;
            // The top 24 bits divided by 2^24 give a fraction from 0 up to but not including 1,
            // hence a duration from 0.25 to just under 1.
            const double duration = 0.25 + static_cast<double>(state >> 40) / double(1 << 24) * 0.75;
            p.notes.push_back({numbered("n", i), 36 + static_cast<std::int64_t>((state >> 20) % 60), start,
                               duration, i % 3 == 0});
        }
        // The folder name is fixed, so a later run overwrites the same ten files.
        const auto folder = std::filesystem::temp_directory_path() / "tonemoor-bench-renderer";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < cueCount; ++i) {
            const auto id = numbered("media", i);
            const auto path = folder / (id + ".wav");
            writeWav(path, 220.0 + 55 * i);
            p.media[id] = path;
            p.cues.push_back({numbered("cue", i), id, 5.0 + 29 * i, 10, 1, 0.8});
        }
        return p;
    }();
    return value;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is the peak of the whole process so far, so it
    // includes building the input.
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Five minutes of stereo 48 kHz playback rendered to a CAF file in two-second chunks.
void renderFile(benchmark::State& state) {
    const auto& p = playback();
    for (auto _ : state) {
        const auto path = MacAudioRenderer::renderFile(p.clicks, p.notes, p.cues, p.media, {48'000, 2},
                                                       playbackSeconds, MacAudioMix::standard());
        std::filesystem::remove(path);
    }
    // A rate counter is divided by the measured time: three renders make 900 seconds of audio, and
    // 6 seconds of measured time would give 150.
    state.counters["realTimeFactor"] = benchmark::Counter(
        playbackSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakRSS_MB"] = peakResidentMegabytes();
}
BENCHMARK(renderFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
