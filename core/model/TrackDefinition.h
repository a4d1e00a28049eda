#pragma once

// The written music of one exercise or piece: tempo and meter maps, notes, sections,
// backing-audio cues and timed A50 panel instructions, with their JSON form.

#include "core/base/EnumTable.h"
#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// How the learner checks the result of a panel action.
enum class A50ActionObservation { display, listen, displayAndListen };
template <>
inline constexpr EnumTable<A50ActionObservation, 3> enumTable<A50ActionObservation>{
    {{"display", "listen", "displayAndListen"}}};

enum class NoteHand { left, right };
template <> inline constexpr EnumTable<NoteHand, 2> enumTable<NoteHand>{{{"left", "right"}}};

struct TempoChange {
    double startBeat = 0;
    double bpm = 0;

    bool operator==(const TempoChange&) const = default;
};

struct MeterChange {
    double startBeat = 0;
    std::int64_t numerator = 0;
    std::int64_t denominator = 0;

    bool operator==(const MeterChange&) const = default;
};

struct TrackNote {
    std::string id;
    std::int64_t pitch = 0;
    double startBeat = 0;
    double durationBeats = 0;
    std::string part; // "player" or "backing" in valid content; read as free text
    std::optional<std::string> chordGroupID;
    std::optional<std::int64_t> targetVelocity;
    std::optional<NoteHand> hand;
    std::optional<std::int64_t> finger;
    std::optional<std::string> spelling;

    bool operator==(const TrackNote&) const = default;

    // The part the learner plays.
    bool isPlayer() const { return part == "player"; }

    // The notes of one chord group as positions in the list that was grouped; the ID views
    // that list's notes.
    struct ChordGroup {
        std::string_view chordGroupID;
        std::vector<std::size_t> members; // ascending

        bool operator==(const ChordGroup&) const = default;
    };

    // Groups notes by chord group, groups in order of first appearance. Notes without a
    // chord group belong to none and are passed over.
    static std::vector<ChordGroup> chordGroups(const std::vector<TrackNote>& notes);
    static std::vector<ChordGroup> chordGroups(std::span<const TrackNote* const> notes);
};

struct TrackSection {
    std::string id;
    double startBeat = 0;
    double endBeat = 0;

    bool operator==(const TrackSection&) const = default;
};

struct BackingAudioCue {
    std::string id;
    std::string assetID;
    double startBeat = 0;
    double durationBeats = 0;
    double sourceOffsetSeconds = 0;
    double gain = 0;

    bool operator==(const BackingAudioCue&) const = default;
};

struct A50PanelAction {
    std::string id;
    std::string controlID;
    std::optional<double> beat; // no value: not tied to a beat
    std::string targetValue;
    std::optional<std::string> prerequisiteValue;
    double leadBeats = 0;
    A50ActionObservation observation = A50ActionObservation::display;

    bool operator==(const A50PanelAction&) const = default;
};

struct TrackDefinition {
    std::string id;
    std::vector<TempoChange> tempoMap;
    std::vector<MeterChange> meterMap;
    std::vector<TrackNote> notes;
    std::vector<TrackSection> sections;
    std::vector<BackingAudioCue> backingAudio; // absent or null in JSON reads as empty
    std::vector<A50PanelAction> panelActions;  // absent or null in JSON reads as empty

    bool operator==(const TrackDefinition&) const = default;

    // The track's JSON with keys sorted at every level, no whitespace and the solidus
    // escaped. Stored fingerprints depend on these bytes, so their form must never change.
    // Throws Error when a number is not finite.
    std::string canonicalJSON() const;
    // SHA-256 of canonicalJSON() as 64 lowercase hexadecimal digits.
    std::string fingerprint() const;
    // The last beat that any note, section or backing cue reaches; 0 when there are none. Not
    // a number when any of those ends is not one, wherever it stands, so that a damaged track
    // never gets an end by the luck of comparison order.
    double lastWrittenBeat() const;
    // The learner's notes, in track order.
    std::vector<const TrackNote*> playerNotes() const;
};

template <> struct JsonCodec<TempoChange> {
    static TempoChange read(const JsonValue& v);
    static JsonNode write(const TempoChange& value);
};
template <> struct JsonCodec<MeterChange> {
    static MeterChange read(const JsonValue& v);
    static JsonNode write(const MeterChange& value);
};
template <> struct JsonCodec<TrackNote> {
    static TrackNote read(const JsonValue& v);
    static JsonNode write(const TrackNote& value);
};
template <> struct JsonCodec<TrackSection> {
    static TrackSection read(const JsonValue& v);
    static JsonNode write(const TrackSection& value);
};
template <> struct JsonCodec<BackingAudioCue> {
    static BackingAudioCue read(const JsonValue& v);
    static JsonNode write(const BackingAudioCue& value);
};
template <> struct JsonCodec<A50PanelAction> {
    static A50PanelAction read(const JsonValue& v);
    static JsonNode write(const A50PanelAction& value);
};
template <> struct JsonCodec<TrackDefinition> {
    static TrackDefinition read(const JsonValue& v);
    static JsonNode write(const TrackDefinition& value);
};

} // namespace tonemoor
