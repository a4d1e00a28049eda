#pragma once

// MIDI files for the import screen's tests, written with the project's SMF writer: parts of
// quarter notes by bar, and the shapes real files come in (type 0, drums, tempo changes).

#include "core/libraries/StandardMIDIFile.h"
#include "core/libraries/tests/LibraryFixtures.h"
#include "core/libraries/tests/SMFWriter.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tonemoor::testing {

// One part: the pitches of each bar of 4/4, played as equal notes filling the bar (a bar
// with one pitch holds it for the whole bar; an empty bar is a rest).
struct PartBars {
    int channel = 0;
    std::vector<std::vector<int>> bars;
    std::string name = {};
};

inline TrackWriter partTrack(const PartBars& part, bool withTempo) {
    TrackWriter track;
    if (withTempo)
        track.tempo(0, 500'000).timeSignature(0, 4, 2);
    if (!part.name.empty())
        track.name(0, part.name);
    std::uint32_t rest = 0;
    for (const std::vector<int>& bar : part.bars) {
        if (bar.empty()) {
            rest += 1920;
            continue;
        }
        const std::uint32_t length = 1920 / static_cast<std::uint32_t>(bar.size());
        for (const int pitch : bar) {
            track.noteOn(rest, part.channel, pitch, 80).noteOff(length, part.channel, pitch);
            rest = 0;
        }
    }
    track.endOfTrack(rest);
    return track;
}

// A type 1 file with one track per part; the first carries the tempo and meter.
inline SMFBytes partsFile(const std::vector<PartBars>& parts) {
    std::vector<TrackWriter> tracks;
    for (std::size_t i = 0; i < parts.size(); ++i)
        tracks.push_back(partTrack(parts[i], i == 0));
    return smf(tracks);
}

inline std::shared_ptr<const ImportedMIDIFile> parsed(const SMFBytes& bytes) {
    return std::make_shared<const ImportedMIDIFile>(StandardMIDIFile::parse(std::span(bytes)));
}

// The same quarter-note bar repeated.
inline std::vector<std::vector<int>> repeated(const std::vector<int>& bar, int count) {
    return std::vector<std::vector<int>>(static_cast<std::size_t>(count), bar);
}

// A long piece as real files have them: a melody of 6,000 fast notes (24 a bar, the scale
// from C4 moving on a step each bar) over an accompaniment of as many (a broken chord from
// C3), 250 bars of 4/4 on the two-handed piece's sources: more to play than one A50 version takes.
// Given more bars, the same goes on for longer.
inline constexpr int longPieceBars = 250;
inline const std::vector<int>& longPieceScale() {
    static const std::vector<int> scale{60, 62, 64, 65, 67, 69, 71, 72};
    return scale;
}
inline SMFBytes longPiece(int bars = longPieceBars) {
    constexpr int notesPerBar = 24;
    const int arpeggio[] = {48, 52, 55, 60, 55, 52};
    PartBars tune{0, {}, "Melody"}, accompaniment{1, {}, "Accompaniment"};
    for (int bar = 0; bar < bars; ++bar) {
        std::vector<int> high, low;
        for (int i = 0; i < notesPerBar; ++i) {
            high.push_back(longPieceScale()[static_cast<std::size_t>((bar + i) % 8)]);
            low.push_back(arpeggio[i % 6] + bar % 2);
        }
        tune.bars.push_back(high);
        accompaniment.bars.push_back(low);
    }
    return partsFile({tune, accompaniment});
}

} // namespace tonemoor::testing
