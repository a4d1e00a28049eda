#pragma once

// Inputs the backup and retirement benchmarks generate: random recordings, numbered names and
// MIDI files the imported-MIDI library accepts, and the process's peak memory.

#include "core/libraries/tests/SMFWriter.h"

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace tonemoor::benchmarks {

inline std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// A prefix and a number. Written out, since GCC 12 warns falsely about "text" + to_string.
inline std::string numbered(const char* prefix, std::size_t number, const char* suffix = "") {
    std::string text(prefix);
    text += std::to_string(number);
    text += suffix;
    return text;
}

// A MIDI file of about 50 KB that the imported-MIDI library accepts, distinct per index.
inline testing::SMFBytes midiPiece(std::size_t index) {
    testing::TrackWriter track;
    track.tempo(0, 500'000).timeSignature(0, 4, 2);
    for (int i = 0; i < 6'000; ++i)
        track.noteOn(0, 0, 48 + static_cast<int>((i + index) % 24), 90)
            .noteOff(120, 0, 48 + static_cast<int>((i + index) % 24));
    track.noteOn(0, 0, static_cast<int>(index % 128), 1)
        .noteOff(static_cast<std::uint32_t>(index + 1), 0, static_cast<int>(index % 128));
    track.endOfTrack();
    return testing::smf({track});
}

inline double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace tonemoor::benchmarks
