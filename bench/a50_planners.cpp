/*
 * Times two planners, A50Arrangement::preview and A50OctavePlanner::plan, each on a fixed
 * generated track of noteCount notes. Each track is built in a function-local static the first
 * time its benchmark asks for it, before the timed loop, so repeated runs share one track and
 * don't pay for building it. The loop then holds the planner call and the reading of one count
 * from its result. That count is reported as a counter, so a change in what the planner produces
 * shows up beside the time.
 */
#include "core/engine/a50/A50Arrangement.h"
#include "core/engine/a50/A50OctavePlanner.h"

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace tonemoor;

constexpr int noteCount = 5000;

TrackNote playerNote(int index, std::int64_t pitch, double start, double duration,
                     std::optional<NoteHand> hand) {
    TrackNote note;
    // Index 12 gives the id "n12". chordPiece forms its melody ids the same way, so the two must
    // change together.
    note.id = std::to_string(index).insert(std::size_t{0}, 1, 'n');
    note.pitch = pitch;
    note.startBeat = start;
    note.durationBeats = duration;
    note.part = "player";
    note.hand = hand;
    return note;
}

TrackDefinition emptyTrack() {
    TrackDefinition track;
    track.id = "piece";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    return track;
}

// Dense chords: every half beat a five-note chord under a protected melody note, with
// held bass notes, a wide spread and some notes doubled, so each candidate meets many
// overlapping kept notes and every omission reason occurs.
struct ChordPiece {
    TrackDefinition track = emptyTrack();
    std::set<std::string> melody;
};

const ChordPiece& chordPiece() {
    static const ChordPiece piece = [] {
        ChordPiece p;
        int made = 0;
        for (int chord = 0; made < noteCount; ++chord) {
            const double start = chord * 0.5;
            // Roots stay within 36 to 59: chord 3 gives 36 + 15 = 51, and chord 5 wraps to 36 + 25
            // % 24 = 37.
            const std::int64_t root = 36 + (chord * 5) % 24;
            // Must come before the made++ below, so that the set holds the id the melody note is
            // about to get.
            p.melody.insert(std::to_string(made).insert(std::size_t{0}, 1, 'n'));
            p.track.notes.push_back(playerNote(made++, root + 24 + chord % 5, start, 0.5, NoteHand::right));
            const std::int64_t voices[] = {root, root + 4, root + 7, root + 12,
                                           root + (chord % 3 == 0 ? 7 : 16)};
            // The bass lasts 4 beats and so sounds under the next seven chords; the other voices
            // reach across one. With six notes to a chord, 833 chords make 4,998 notes, and the
            // bound on made ends the last chord after its first voice.
            for (int v = 0; v < 5 && made < noteCount; ++v)
                p.track.notes.push_back(
                    playerNote(made++, voices[v], start, v == 0 ? 4 : 1,
                               chord % 4 == 0 ? std::nullopt : std::optional(NoteHand::left)));
        }
        return p;
    }();
    return piece;
}

void arrangementPreviewFullA50(benchmark::State& state) {
    const auto& piece = chordPiece();
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto preview =
            A50Arrangement::preview(piece.track, piece.melody, ArrangementMode::fullA50, 48, 84);
        // A preview without a track counts as 0 kept notes.
        kept = preview.track ? preview.track->notes.size() : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["keptNotes"] = static_cast<double>(kept);
}
BENCHMARK(arrangementPreviewFullA50)->Unit(benchmark::kMillisecond);

// Phrases that alternate between the default register and one octave up, with a rest
// before each change, so the plan succeeds with an action for every phrase.
const TrackDefinition& octavePhrases() {
    static const TrackDefinition track = [] {
        TrackDefinition t = emptyTrack();
        double beat = 0;
        for (int made = 0; made < noteCount;) {
            // made is a multiple of 16 here, so notes 0 to 15 are low, 16 to 31 high, and so on.
            const bool high = (made / 16) % 2 == 1;
            for (int i = 0; i < 16 && made < noteCount; ++i, beat += 0.5)
                t.notes.push_back(
                    playerNote(made, (high ? 86 : 48) + (made * 3) % 10, beat, 0.5, std::nullopt)),
                    ++made;
            // Notes within a phrase touch, so this is the only silence: one full beat between
            // phrases.
            beat += 1;
        }
        return t;
    }();
    return track;
}

void octavePlan(benchmark::State& state) {
    const auto& track = octavePhrases();
    std::size_t actions = 0;
    for (auto _ : state) {
        const auto plan = A50OctavePlanner::plan(track, 48, 84, 0.5);
        actions = plan.actions.size();
        benchmark::DoNotOptimize(actions);
    }
    state.counters["actions"] = static_cast<double>(actions);
}
BENCHMARK(octavePlan)->Unit(benchmark::kMicrosecond);

} // namespace
