#pragma once

// Small curated catalogues written to a folder with their MIDI files, for the catalogue and
// piece-status tests and the catalogue benchmark.

#include "core/base/ContentHash.h"
#include "core/base/Json.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/tests/SMFWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tonemoor::testing {

inline TrackNote curatedNote(const std::string& id, std::int64_t pitch, double start, double duration,
                             NoteHand hand) {
    TrackNote note;
    note.id = id;
    note.pitch = pitch;
    note.startBeat = start;
    note.durationBeats = duration;
    note.part = "player";
    note.hand = hand;
    return note;
}

// A reviewed piece in 4/4: in every bar a right-hand half note on beat 1 (C or E, by bar) and
// a G on beat 3, over a left-hand C held through the bar. Two phrases split it in half.
inline CuratedMusicPiece curatedPiece(const std::string& id, std::int64_t bars = 8, double bpm = 60) {
    CuratedMusicPiece piece;
    piece.id = id;
    piece.version = "1.0.0";
    piece.title = "Title of " + id;
    piece.composer = "Traditional";
    piece.subtitle = "A short study";
    piece.difficulty = "Beginner";
    piece.style = "Folk";
    piece.colour = "teal";
    piece.artwork = "notes";
    piece.preparation = "Find middle C.";
    piece.practiceGuide = "Play slowly first.";
    piece.midiPath = id + ".mid";
    const double end = static_cast<double>(bars) * 4;
    const double half = static_cast<double>(bars / 2) * 4;
    TrackDefinition& track = piece.track;
    track.id = id;
    track.tempoMap = {{0, bpm}};
    track.meterMap = {{0, 4, 4}};
    int next = 1;
    for (std::int64_t bar = 0; bar < bars; ++bar) {
        const double start = static_cast<double>(bar) * 4;
        track.notes.push_back(
            curatedNote("n" + std::to_string(next++), bar % 2 ? 64 : 60, start, 2, NoteHand::right));
        track.notes.push_back(curatedNote("n" + std::to_string(next++), 48, start, 4, NoteHand::left));
        track.notes.push_back(curatedNote("n" + std::to_string(next++), 67, start + 2, 2, NoteHand::right));
    }
    track.sections = {{"whole", 0, end}, {"a", 0, half}, {"b", half, end}};
    piece.phrases = {{"a", "Opening", 0, half}, {"b", "Answer", half, end}};
    AssessmentProfileDefinition& profile = piece.profile;
    profile.id = id + ".whole";
    profile.mode = AssessmentMode::practice;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 0.8;
    profile.minimumTempoBPM = bpm / 2;
    profile.maximumTempoBPM = bpm;
    profile.releaseToleranceBeats = 0.5;
    profile.requiredNoteIDs = std::vector<std::string>{"n1"};
    profile.minimumReleaseAccuracy = 0.5;
    piece.source = {"https://example.org/scores/" + id,
                    "First edition",
                    "Public domain",
                    "CC0 1.0",
                    "https://creativecommons.org/publicdomain/zero/1.0/",
                    "Arranged for the A50",
                    "Shortened"};
    return piece;
}

struct MIDIFileOptions {
    int pulsesPerQuarter = 480;
    bool writeTempo = true;
    std::optional<std::uint32_t> tempoAgainAtTick; // the written tempo set once more there
};

// The piece's written notes as a type-0 file: right hand on channel 0, left hand on 1, the
// written tempo and meter at tick 0.
inline SMFBytes midiOf(const TrackDefinition& track, const MIDIFileOptions& options = {}) {
    struct Event {
        std::uint32_t tick;
        int kind; // 0 release, 1 tempo, 2 press
        int channel;
        int pitch;
    };
    std::vector<Event> events;
    if (options.tempoAgainAtTick)
        events.push_back({*options.tempoAgainAtTick, 1, 0, 0});
    const double ppq = options.pulsesPerQuarter;
    for (const TrackNote& note : track.notes) {
        const int channel = note.hand == NoteHand::left ? 1 : 0;
        const auto start = static_cast<std::uint32_t>(std::llround(note.startBeat * ppq));
        const auto end =
            static_cast<std::uint32_t>(std::llround((note.startBeat + note.durationBeats) * ppq));
        events.push_back({start, 2, channel, static_cast<int>(note.pitch)});
        events.push_back({end, 0, channel, static_cast<int>(note.pitch)});
    }
    // Releases before presses at one tick, so a key struck again is released first.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return std::tie(a.tick, a.kind) < std::tie(b.tick, b.kind);
    });
    const auto tempo = static_cast<std::uint32_t>(std::llround(60'000'000 / track.tempoMap.at(0).bpm));
    TrackWriter writer;
    if (options.writeTempo)
        writer.tempo(0, tempo);
    const int power = static_cast<int>(std::log2(static_cast<double>(track.meterMap.at(0).denominator)));
    writer.timeSignature(0, static_cast<int>(track.meterMap.at(0).numerator), power);
    std::uint32_t now = 0;
    for (const Event& event : events) {
        if (event.kind == 2)
            writer.noteOn(event.tick - now, event.channel, event.pitch, 80);
        else if (event.kind == 1)
            writer.tempo(event.tick - now, tempo);
        else
            writer.noteOff(event.tick - now, event.channel, event.pitch);
        now = event.tick;
    }
    writer.endOfTrack();
    return smf({writer}, options.pulsesPerQuarter);
}

inline std::string textOf(const SMFBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Eight valid pieces under the catalogue's identifiers.
inline CuratedMusicLibrary curatedLibrary() {
    CuratedMusicLibrary library;
    library.version = 1;
    for (const char* id : {"ode_to_joy", "fur_elise", "entertainer", "brahms_lullaby", "amazing_grace",
                           "auld_lang_syne", "greensleeves", "canon"})
        library.pieces.push_back(curatedPiece(id));
    return library;
}

// Writes each piece's MIDI file (its written notes unless `midiFiles` gives other bytes),
// records its digest in the piece, and writes "catalogue.json".
inline void writeCatalogue(const std::filesystem::path& folder, CuratedMusicLibrary& library,
                           const std::vector<std::pair<std::string, SMFBytes>>& midiFiles = {}) {
    std::filesystem::create_directories(folder);
    for (CuratedMusicPiece& piece : library.pieces) {
        const auto given = std::find_if(midiFiles.begin(), midiFiles.end(),
                                        [&](const auto& entry) { return entry.first == piece.id; });
        const std::string bytes = textOf(given != midiFiles.end() ? given->second : midiOf(piece.track));
        piece.midiSHA256 = ContentHash::sha256Hex(bytes);
        std::ofstream(folder / (piece.id + ".mid"), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::ofstream(folder / CuratedMusicLibrary::catalogueFileName, std::ios::binary | std::ios::trunc)
        << encodeJson(library);
}

} // namespace tonemoor::testing
