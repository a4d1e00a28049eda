#pragma once

#include "core/base/Json.h"
#include "core/model/MIDITrackChannel.h"
#include "core/model/TrackDefinition.h" // the tempo and meter records the reader fills

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tonemoor {

struct ImportedMIDINote {
    MIDITrackChannel source;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0; // of the note-on, 1 to 127
    std::uint64_t startTick = 0;
    std::uint64_t endTick = 0; // never before startTick

    bool operator==(const ImportedMIDINote&) const = default;

    // The distinct sources of the notes, ascending by track index, then channel.
    static std::vector<MIDITrackChannel> sortedSources(const std::vector<ImportedMIDINote>& notes);
};

// Why a choice of sources gives no practice track: which part or note stands in the way and
// what the learner can do, in words the import screen shows as they are.
struct PracticeTrackRefusal {
    std::string reason;

    bool operator==(const PracticeTrackRefusal&) const = default;
};

// Every note of a Standard MIDI File with the file's tempo and meter maps in beats.
struct ImportedMIDIFile {
    int format = 0;
    int pulsesPerQuarter = 0;
    std::vector<ImportedMIDINote> notes;                // by start tick, track, channel, pitch
    std::vector<TempoChange> tempoMap;                  // never empty, first entry at beat 0
    std::vector<MeterChange> meterMap;                  // never empty, first entry at beat 0
    std::vector<std::optional<std::string>> trackNames; // one per track chunk

    bool operator==(const ImportedMIDIFile&) const = default;

    // The sources that carry notes, which the import screens show as the file's parts.
    std::vector<MIDITrackChannel> noteChannels() const;

    // The practice track of a choice of sources: player notes are scored and split between
    // the hands, backing notes are played along, every other note is dropped. No value when
    // the choice cannot be practised. Stored arrangement identifiers hash the result, so every
    // value, order and note identifier is fixed for a given file and choice. A split pitch
    // decides the hand of its source's player notes before any hand chosen for the source.
    std::optional<TrackDefinition>
    practiceTrack(const std::string& trackID, const std::unordered_set<MIDITrackChannel>& playerSources,
                  const std::unordered_set<MIDITrackChannel>& backingSources,
                  const std::unordered_map<MIDITrackChannel, NoteHand>& hands,
                  const std::unordered_map<MIDITrackChannel, std::int64_t>& splitPitches) const;
    // The same track, or the reason there is none.
    std::variant<TrackDefinition, PracticeTrackRefusal>
    practiceTrackOrRefusal(const std::string& trackID,
                           const std::unordered_set<MIDITrackChannel>& playerSources,
                           const std::unordered_set<MIDITrackChannel>& backingSources,
                           const std::unordered_map<MIDITrackChannel, NoteHand>& hands,
                           const std::unordered_map<MIDITrackChannel, std::int64_t>& splitPitches) const;

    // The name the file gives itself: the name of a type 0 file's only track, or of a type 1
    // file's first track when that track carries no notes (its conductor track), without
    // surrounding white space. A first track with notes names its part, not the piece. None
    // when there is no such name.
    std::optional<std::string> sequenceName() const;

    // How the import screen names a source: "Track 2 · channel 10", and " · " with the
    // track's name when it has one.
    std::string sourceLabel(const MIDITrackChannel& source) const;
};

} // namespace tonemoor
