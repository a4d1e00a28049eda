/*
 * Times two calls on the same synthetic material: scoring a whole take, and taking one live
 * feedback snapshot of it. A chord track is generated first and a slightly inaccurate performance
 * is derived from it; both are built before the timed loop, along with the profile and
 * calibration. The random stream starts from a fixed state, so a given size yields the same
 * presses on each run. Each benchmark runs at three sizes and fits its times to a growth curve, n
 * log n for scoring and linear for the snapshot.
 */
#include "core/engine/assessment/LiveFeedback.h"
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace tonemoor;

// A deterministic stream of numbers in [0, 1).
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    double next() {
        // Unsigned overflow wraps, which the generator relies on.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 53 bits fit a double exactly, and dividing by 2^53 keeps the result below 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

// Four-note chords, one a beat, `targets` notes in all.
TrackDefinition chordTrack(std::int64_t targets) {
    TrackDefinition track;
    track.id = "bench";
    // Even 1,250 targets reach beat 312, so each size crosses both tempo changes.
    track.tempoMap = {{0, 120}, {64, 96}, {256, 132}};
    track.meterMap = {{0, 4, 4}};
    const int shape[] = {0, 4, 7, 12};
    for (std::int64_t i = 0; i < targets; ++i) {
        const std::int64_t chord = i / 4;
        TrackNote note;
        note.id = 'n' + std::to_string(i);
        // Target 5 is in chord 1 and gets 48 + 5 + 4 = 57. Pitches stay within 48 to 71.
        note.pitch = 48 + (chord * 5) % 12 + shape[i % 4];
        note.startBeat = static_cast<double>(chord);
        note.durationBeats = 0.75;
        note.part = "player";
        note.chordGroupID = 'c' + std::to_string(chord);
        track.notes.push_back(std::move(note));
    }
    return track;
}

// One press near every target (some an octave off) and 20 % extras, in capture order.
std::vector<PlayedNote> take(const TrackDefinition& track) {
    Random random;
    std::vector<PlayedNote> played;
    for (const TrackNote& note : track.notes) {
        // The jitter stays within 0.15 beats of the target, inside the profile's 0.2 onset
        // tolerance.
        const double onset = note.startBeat + (random.next() - 0.5) * 0.3;
        const int octave = random.next() < 0.1 ? 12 : 0;
        played.push_back({static_cast<std::uint8_t>(note.pitch + octave), onset, onset + 0.7, 90,
                          MIDIInputOrigin::hardware, MIDIStream::liveKeys});
    }
    // Needs at least one note in the track.
    const double end = track.notes.back().startBeat + 1;
    for (std::size_t i = 0; i < track.notes.size() / 5; ++i) {
        const double onset = random.next() * end;
        played.push_back({static_cast<std::uint8_t>(40 + random.next() * 50), onset, onset + 0.2, 70,
                          MIDIInputOrigin::hardware, MIDIStream::liveKeys});
    }
    // Chord presses are jittered separately and the extras are appended, so the list is out of
    // order until here. A stable sort keeps equal onsets in the order they were generated.
    std::stable_sort(played.begin(), played.end(),
                     [](const PlayedNote& a, const PlayedNote& b) { return a.onsetBeat < b.onsetBeat; });
    return played;
}

AssessmentProfileDefinition profile() {
    AssessmentProfileDefinition p;
    p.id = "bench";
    p.onsetToleranceBeats = 0.2;
    p.passAccuracy = 0.9;
    p.minimumTempoBPM = 40;
    p.maximumTempoBPM = 200;
    // A press lasts 0.7 beats against a written 0.75, so with the jitter its release falls between
    // 0.2 early and 0.1 late.
    p.releaseToleranceBeats = 0.25;
    p.chordPitchPolicy = ChordPitchPolicy::pitchClass;
    p.chordSpreadToleranceBeats = 0.1;
    return p;
}

// Ten pairs with a constant 0.02 between their values. The benchmarks pass on the optional
// unchecked, with the same output name.
std::optional<TimingCalibration> calibration() {
    std::vector<CalibrationTap> taps;
    for (int i = 0; i < 10; ++i)
        taps.push_back({1.0 + i, 1.02 + i});
    return TimingCalibration::make("speakers", taps, Instant{0});
}

void evaluate(benchmark::State& state) {
    const TrackDefinition track = chordTrack(state.range(0));
    const std::vector<PlayedNote> played = take(track);
    const AssessmentProfileDefinition p = profile();
    const auto cal = calibration();
    for (auto _ : state)
        benchmark::DoNotOptimize(PerformanceEvaluator::evaluate(track, p, played, cal, "speakers", 1));
    // The fit is against targets, not presses; presses are 1.2 times as many, so the curve keeps
    // its shape.
    state.SetComplexityN(state.range(0));
    state.counters["presses"] = static_cast<double>(played.size());
}
BENCHMARK(evaluate)
    ->Arg(1250)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// One display frame late in a fully played take: every press is captured.
void liveSnapshot(benchmark::State& state) {
    const TrackDefinition track = chordTrack(state.range(0));
    const std::vector<PlayedNote> played = take(track);
    const AssessmentProfileDefinition p = profile();
    const auto cal = calibration();
    const auto prepared = LiveFeedback::prepare(track);
    const double end = track.notes.back().startBeat;
    double beat = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LiveFeedback::snapshot(prepared, p, played, cal, "speakers", beat, 1));
        // The position moves on each iteration while the list of presses stays whole; with 1,250
        // targets it wraps after passing beat 312.
        beat += 1.0 / 60;
        if (beat > end)
            beat = 0;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(liveSnapshot)
    ->Arg(1250)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

} // namespace
