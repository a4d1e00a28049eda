#pragma once

// Pieces, choices and file helpers shared by the music library tests.

#include "core/base/ContentHash.h"
#include "core/libraries/tests/SMFWriter.h"
#include "core/model/StoredMIDIFile.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tonemoor::testing {

constexpr MIDITrackChannel melodySource{0, 0};
constexpr MIDITrackChannel accompanimentSource{1, 1};
// Notes in each part of the two-handed piece.
constexpr int melodyNoteCount = 16;
constexpr int accompanimentNoteCount = 12;

// Four bars of 4/4 at 120 bpm: a right-hand melody of quarter notes on track 0, channel 0,
// and a left-hand triad held through each bar on track 1, channel 1. The A50 fits the
// triads whole in full mode, one note of them in standard mode and none in easy mode, so
// each mode gives another arrangement. `variant` changes the melody's last note, and with it
// the bytes.
inline SMFBytes twoHandPiece(int variant = 0) {
    constexpr std::array<int, melodyNoteCount> melody{60, 62, 64, 65, 67, 65, 64, 62,
                                                      60, 64, 67, 72, 67, 64, 62, 60};
    TrackWriter right;
    right.tempo(0, 500'000).timeSignature(0, 4, 2).name(0, "Right hand");
    for (std::size_t i = 0; i < melody.size(); ++i) {
        const int pitch = i + 1 == melody.size() ? melody[i] + variant : melody[i];
        right.noteOn(0, 0, pitch, 90).noteOff(480, 0, pitch);
    }
    right.endOfTrack();
    TrackWriter left;
    left.name(0, "Left hand");
    for (int bar = 0; bar < 4; ++bar) {
        left.noteOn(0, 1, 48, 70).noteOn(0, 1, 52, 70).noteOn(0, 1, 55, 70);
        left.noteOff(1920, 1, 48).noteOff(0, 1, 52).noteOff(0, 1, 55);
    }
    left.endOfTrack();
    return smf({right, left});
}

inline std::vector<MIDITrackChoice> twoHandChoices() {
    return {{accompanimentSource, ImportedPartRole::support, NoteHand::left, std::nullopt},
            {melodySource, ImportedPartRole::melody, NoteHand::right, std::nullopt}};
}

inline std::string digestOf(const SMFBytes& bytes) {
    return ContentHash::sha256Hex(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tonemoor::testing
