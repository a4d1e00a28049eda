#pragma once

#include "core/libraries/ImportedMIDIFile.h"
#include "core/libraries/MIDIFileImportError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonemoor {

// Reads Standard MIDI Files (type 0 or 1, pulses-per-quarter timing) from untrusted bytes.
// Every failure is a MIDIFileImportError; nothing partial is returned. Pure functions of
// their input, callable from any thread.
namespace StandardMIDIFile {

// The largest file that is read at all.
inline constexpr std::size_t byteLimit = 50'000'000;

struct TempoEvent {
    std::uint64_t tick = 0;
    std::uint32_t microsecondsPerQuarter = 0; // never 0

    bool operator==(const TempoEvent&) const = default;
};

struct MeterEvent {
    std::uint64_t tick = 0;
    int numerator = 0;
    int denominator = 0;

    bool operator==(const MeterEvent&) const = default;
};

// A tempo or meter event with the index of the track it came from.
template <class Event> struct TrackEvent {
    int trackIndex = 0;
    Event event;

    bool operator==(const TrackEvent&) const = default;
};

// What one track chunk yields.
struct ParsedTrack {
    // By start tick, channel and pitch; notes equal in all three in the order they began,
    // which is also the order in which they were released.
    std::vector<ImportedMIDINote> notes;
    std::vector<TempoEvent> tempoEvents;
    std::vector<MeterEvent> meterEvents;
    std::optional<std::string> name;

    bool operator==(const ParsedTrack&) const = default;
};

// The whole file. Throws MIDIFileImportError.
ImportedMIDIFile parse(std::span<const std::uint8_t> bytes);

// The body of one track chunk. Throws MIDIFileImportError invalidEvent or unclosedNote
// naming trackIndex.
ParsedTrack parseTrack(std::span<const std::uint8_t> body, int trackIndex);

// Maps in beats, starting from 120 beats per minute and 4/4 at beat 0. Events are ordered by
// tick, then track; of several at one beat the last wins.
std::vector<TempoChange> buildTempoMap(std::vector<TrackEvent<TempoEvent>> events, int pulsesPerQuarter);
std::vector<MeterChange> buildMeterMap(std::vector<TrackEvent<MeterEvent>> events, int pulsesPerQuarter);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::span<const std::uint8_t> bytes);

} // namespace StandardMIDIFile

} // namespace tonemoor
