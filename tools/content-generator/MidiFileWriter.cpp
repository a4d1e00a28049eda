/*
 * Builds the bytes of a MIDI file in memory from a track's player notes. The exported function
 * picks which hands get a track, trackChunk gathers one hand's events at absolute ticks and writes
 * them out as differences, and the small helpers encode numbers and prefix bodies with their
 * length. The track built first also carries tempo and meter, so the tempo and meter maps must not
 * be empty.
 */
#include "tools/content-generator/MidiFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace tonemoor::ContentGenerator {

namespace {

// Cuts the value into 7-bit groups, lowest first, then writes them highest first with the top bit
// set on all but the last. 480 splits into 0x60 and 3 and is written 0x83 0x60. Zero still gives
// one byte, and five groups hold any 32-bit value.
void appendQuantity(std::string& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(static_cast<char>(groups[count] | (count > 0 ? 0x80 : 0)));
}

void appendBigEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Rounds to the nearest tick, so a third written as 0.333 beats (159.84) lands on 160.
std::uint32_t ticks(double beats) {
    return static_cast<std::uint32_t>(std::lround(beats * midiPulsesPerQuarter));
}

struct TimedEvent {
    std::uint32_t tick = 0;
    std::string bytes; // status and data
};

std::string chunk(const char* type, const std::string& body) {
    std::string out(type, 4);
    appendBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    return out + body;
}

std::string meta(int type, const std::string& data) {
    std::string out{static_cast<char>(0xFF), static_cast<char>(type)};
    appendQuantity(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

std::string trackChunk(const TrackDefinition& track, NoteHand hand, const std::string& name, int channel,
                       bool conductor) {
    std::vector<TimedEvent> events;
    events.push_back({0, meta(0x03, name)});
    if (conductor) {
        std::string tempo;
        // Tempo is stored as microseconds per quarter note in three bytes: 120 bpm gives 500000.
        appendBigEndian(
            tempo, static_cast<std::uint32_t>(std::lround(60'000'000.0 / track.tempoMap.front().bpm)), 3);
        events.push_back({0, meta(0x51, tempo)});
        const MeterChange& meter = track.meterMap.front();
        int power = 0;
        // The meter event holds the denominator as a power of two, so 8 is stored as 3.
        while ((1 << power) < meter.denominator)
            ++power;
        events.push_back(
            {0, meta(0x58, {static_cast<char>(meter.numerator), static_cast<char>(power), 24, 8})});
    }
    // Releases before presses at one tick, so a repeated pitch is let go before it sounds again.
    std::vector<std::tuple<std::uint32_t, int, std::string>> notes;
    for (const auto& note : track.notes) {
        if (note.part != "player" || note.hand != hand)
            continue;
        const auto pitch = static_cast<char>(note.pitch);
        const auto velocity = static_cast<char>(note.targetVelocity.value_or(80));
        notes.emplace_back(ticks(note.startBeat), 1,
                           std::string{static_cast<char>(0x90 | channel), pitch, velocity});
        // The end is rounded from the summed beat, not from a rounded duration, so a note ending
        // where the next begins shares its tick.
        notes.emplace_back(ticks(note.startBeat + note.durationBeats), 0,
                           std::string{static_cast<char>(0x80 | channel), pitch, 64});
    }
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (auto& [tick, order, bytes] : notes)
        events.push_back({tick, std::move(bytes)});
    std::string body;
    std::uint32_t now = 0;
    for (const auto& event : events) {
        // The difference is unsigned, so events must be in rising tick order or it would wrap to a
        // huge delay.
        appendQuantity(body, event.tick - now);
        now = event.tick;
        body += event.bytes;
    }
    appendQuantity(body, 0);
    body += meta(0x2F, "");
    return chunk("MTrk", body);
}

} // namespace

std::string standardMidiFile(const TrackDefinition& track) {
    std::vector<std::string> tracks;
    const auto has = [&](NoteHand hand) {
        return std::any_of(track.notes.begin(), track.notes.end(),
                           [&](const TrackNote& note) { return note.part == "player" && note.hand == hand; });
    };
    // Without player notes in either hand an empty right-hand track is still written, to carry the
    // tempo and meter.
    if (has(NoteHand::right) || !has(NoteHand::left))
        tracks.push_back(trackChunk(track, NoteHand::right, "Right hand", 0, tracks.empty()));
    if (has(NoteHand::left))
        tracks.push_back(trackChunk(track, NoteHand::left, "Left hand", 1, tracks.empty()));
    std::string header;
    appendBigEndian(header, 1, 2);
    appendBigEndian(header, static_cast<std::uint32_t>(tracks.size()), 2);
    appendBigEndian(header, midiPulsesPerQuarter, 2);
    std::string file = chunk("MThd", header);
    for (const auto& body : tracks)
        file += body;
    return file;
}

} // namespace tonemoor::ContentGenerator
