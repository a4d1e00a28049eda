/*
 * Reads and writes tracks as JSON, groups notes into chords, and derives a canonical text and its
 * hash. Reading and ordinary writing pass through the JsonCodec specialisations, with the track's
 * codec relying on those of its element types. The canonical text takes a second route:
 * CanonicalWriter goes straight from the records to bytes. A field added to a record therefore has
 * to be added to its codec's read and write and to CanonicalWriter, and any change in the
 * canonical bytes changes the fingerprint.
 */
#include "core/model/TrackDefinition.h"

#include "core/base/ContentHash.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace tonemoor {

namespace {

// One pass serves both overloads: noteAt turns a list element into a note, whether the list holds
// notes or pointers. It must return a reference to the caller's note, because the group IDs and
// the map keys are views of that note's string. IDs g1, none, g2, g1 give g1 with members 0 and 3,
// then g2 with member 2.
template <class Notes, class Note>
std::vector<TrackNote::ChordGroup> groupChords(const Notes& notes, Note&& noteAt) {
    std::vector<TrackNote::ChordGroup> groups;
    // Indexed by ID: a long track holds many small chords, and a search per note would be quadratic.
    std::unordered_map<std::string_view, std::size_t> indexByID;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto& id = noteAt(notes[i]).chordGroupID;
        // Only a missing ID is passed over; an ID that is present but empty still forms a group.
        if (!id)
            continue;
        // For a new ID the map stores groups.size(), the position the group takes once it is
        // appended just below. A position stays right when the vector reallocates, where a pointer
        // to the group would not.
        const auto [entry, added] = indexByID.try_emplace(*id, groups.size());
        if (added)
            groups.push_back({*id, {}});
        groups[entry->second].members.push_back(i);
    }
    return groups;
}

} // namespace

std::vector<TrackNote::ChordGroup> TrackNote::chordGroups(const std::vector<TrackNote>& notes) {
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the ID views would outlive the string they point to.
    return groupChords(notes, [](const TrackNote& note) -> const TrackNote& { return note; });
}

// Member positions count within the span, not within the track the pointers came from. The
// pointers are dereferenced unchecked, so none may be null. The ID views depend on the notes
// themselves, not on the pointer list.
std::vector<TrackNote::ChordGroup> TrackNote::chordGroups(std::span<const TrackNote* const> notes) {
    return groupChords(notes, [](const TrackNote* note) -> const TrackNote& { return *note; });
}

namespace {

// The canonical bytes written straight from the records, with every object's keys in
// sorted order, as the canonical writer would lay out the codecs' nodes: fingerprints of long
// imported tracks are taken on every change of a choice, and building the node tree first
// cost ten times as much as the hash. The tests hold both writers to the same bytes.
class CanonicalWriter {
public:
    // Appends to the caller's string and keeps a reference to it, so the string must outlive the
    // writer.
    explicit CanonicalWriter(std::string& out) : out_(out) {}

    // Nothing sorts at run time: the keys are in order because the calls are written in that
    // order. A new key must be put at its sorted place, here and in the helpers below. Lists are
    // written even when empty, as [].
    void track(const TrackDefinition& track) {
        open();
        key("backingAudio");
        // The lambda's parameter hides the method of the same name, hence this->.
        array(track.backingAudio, [this](const BackingAudioCue& cue) { this->cue(cue); });
        key("id");
        string(track.id);
        key("meterMap");
        array(track.meterMap, [this](const MeterChange& change) {
            open();
            key("denominator");
            integer(change.denominator);
            key("numerator");
            integer(change.numerator);
            key("startBeat");
            number(change.startBeat);
            close();
        });
        key("notes");
        array(track.notes, [this](const TrackNote& note) { this->note(note); });
        key("panelActions");
        array(track.panelActions, [this](const A50PanelAction& action) { this->action(action); });
        key("sections");
        array(track.sections, [this](const TrackSection& section) {
            open();
            key("endBeat");
            number(section.endBeat);
            key("id");
            string(section.id);
            key("startBeat");
            number(section.startBeat);
            close();
        });
        key("tempoMap");
        array(track.tempoMap, [this](const TempoChange& change) {
            open();
            key("bpm");
            number(change.bpm);
            key("startBeat");
            number(change.startBeat);
            close();
        });
        close();
    }

private:
    // An optional field without a value leaves out its key altogether instead of writing null. The
    // first key thus varies, chordGroupID or durationBeats, and key() works out the comma.
    void note(const TrackNote& note) {
        open();
        if (note.chordGroupID) {
            key("chordGroupID");
            string(*note.chordGroupID);
        }
        key("durationBeats");
        number(note.durationBeats);
        if (note.finger) {
            key("finger");
            integer(*note.finger);
        }
        if (note.hand) {
            key("hand");
            string(toRaw(*note.hand));
        }
        key("id");
        string(note.id);
        key("part");
        string(note.part);
        key("pitch");
        integer(note.pitch);
        if (note.spelling) {
            key("spelling");
            string(*note.spelling);
        }
        key("startBeat");
        number(note.startBeat);
        if (note.targetVelocity) {
            key("targetVelocity");
            integer(*note.targetVelocity);
        }
        close();
    }

    void cue(const BackingAudioCue& cue) {
        open();
        key("assetID");
        string(cue.assetID);
        key("durationBeats");
        number(cue.durationBeats);
        key("gain");
        number(cue.gain);
        key("id");
        string(cue.id);
        key("sourceOffsetSeconds");
        number(cue.sourceOffsetSeconds);
        key("startBeat");
        number(cue.startBeat);
        close();
    }

    // Here beat sorts first but may be missing, in which case controlID opens the object.
    void action(const A50PanelAction& action) {
        open();
        if (action.beat) {
            key("beat");
            number(*action.beat);
        }
        key("controlID");
        string(action.controlID);
        key("id");
        string(action.id);
        key("leadBeats");
        number(action.leadBeats);
        key("observation");
        string(toRaw(action.observation));
        if (action.prerequisiteValue) {
            key("prerequisiteValue");
            string(*action.prerequisiteValue);
        }
        key("targetValue");
        string(action.targetValue);
        close();
    }

    // Commas between items go by index, not by first_, since each item written here is an object
    // that changes that flag itself.
    template <class T, class Write> void array(const std::vector<T>& items, Write&& write) {
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                out_ += ',';
            write(items[i]);
        }
        out_ += ']';
        first_ = false;
    }
    // One flag is enough for nested objects. When an inner object closes, the outer one already
    // holds the key that led to it, so close() can set first_ to false without remembering the
    // outer state.
    void open() {
        out_ += '{';
        first_ = true;
    }
    void close() {
        out_ += '}';
        first_ = false;
    }
    void key(std::string_view name) {
        if (!first_)
            out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name; // the keys need no escaping
        out_ += "\":";
    }
    void string(std::string_view text) { appendCanonicalJsonString(out_, text); }
    void integer(std::int64_t value) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
        // cannot run out of room and its error code needs no check. No terminator is written;
        // r.ptr marks the end.
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, r.ptr);
    }
    // When a value that is not finite makes this throw, the partial text is lost with
    // canonicalJSON()'s local string, so no caller sees it.
    void number(double value) { appendJsonNumber(out_, value); }

    std::string& out_;
    // True only between an opening brace and the first key after it.
    bool first_ = true;
};

} // namespace

std::string TrackDefinition::canonicalJSON() const {
    // The reservation is an estimate, not a limit: ten notes reserve 256 + 1120 = 1376 bytes, and
    // longer text still grows the string.
    std::string out;
    // About a hundred bytes a note.
    out.reserve(256 + notes.size() * 112);
    CanonicalWriter(out).track(*this);
    return out;
}

// The hash covers the whole track, its ID and the order of its lists included, so the same notes
// under another ID give another fingerprint. Throws whenever canonicalJSON() does.
std::string TrackDefinition::fingerprint() const {
    return ContentHash::sha256Hex(canonicalJSON());
}

double TrackDefinition::lastWrittenBeat() const {
    // Starting from 0 also means that ends before beat 0 give 0.
    double end = 0;
    const auto include = [&end](double beat) {
        // std::max(4, NAN) returns 4 because the comparison is false, so without the test a bad
        // end would vanish. Ends of 4, NAN and 8 give NAN.
        end = std::isnan(beat) || std::isnan(end) ? NAN : std::max(end, beat);
    };
    // Tempo changes, meter changes and panel actions do not count: a tempo change at beat 64 after
    // a last note ending at 16 leaves the result at 16.
    for (const TrackNote& note : notes)
        include(note.startBeat + note.durationBeats);
    for (const TrackSection& section : sections)
        include(section.endBeat);
    for (const BackingAudioCue& cue : backingAudio)
        include(cue.startBeat + cue.durationBeats);
    return end;
}

// The pointers lead into this track's own notes, so they go stale when that vector is changed or
// the track is destroyed. Passed to the pointer overload of chordGroups, they give positions among
// the player's notes only.
std::vector<const TrackNote*> TrackDefinition::playerNotes() const {
    std::vector<const TrackNote*> players;
    for (const TrackNote& note : notes)
        if (note.isPlayer())
            players.push_back(&note);
    return players;
}

// Values fill the fields by position, here and in the other read methods, so their order must
// match the struct's. Two swapped doubles would still compile.
TempoChange JsonCodec<TempoChange>::read(const JsonValue& v) {
    return {v.required<double>("startBeat"), v.required<double>("bpm")};
}

// Keys are set in field order; sorting belongs to the canonical form alone.
JsonNode JsonCodec<TempoChange>::write(const TempoChange& value) {
    JsonNode node = JsonNode::object();
    node.set("startBeat", value.startBeat).set("bpm", value.bpm);
    return node;
}

// Numerator and denominator share a type, so swapping them would turn 6/8 into 8/6 without a
// compile error.
MeterChange JsonCodec<MeterChange>::read(const JsonValue& v) {
    return {v.required<double>("startBeat"), v.required<std::int64_t>("numerator"),
            v.required<std::int64_t>("denominator")};
}

JsonNode JsonCodec<MeterChange>::write(const MeterChange& value) {
    JsonNode node = JsonNode::object();
    node.set("startBeat", value.startBeat)
        .set("numerator", value.numerator)
        .set("denominator", value.denominator);
    return node;
}

// The part is taken as it stands: "Player" reads without complaint, but isPlayer() is then false.
// The hand, by contrast, is read as a NoteHand.
TrackNote JsonCodec<TrackNote>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::int64_t>("pitch"),
            v.required<double>("startBeat"),
            v.required<double>("durationBeats"),
            v.required<std::string>("part"),
            v.optional<std::string>("chordGroupID"),
            v.optional<std::int64_t>("targetVelocity"),
            v.optional<NoteHand>("hand"),
            v.optional<std::int64_t>("finger"),
            v.optional<std::string>("spelling")};
}

// The optional fields here must be the same ones that CanonicalWriter::note writes conditionally,
// or the two forms would disagree about which keys exist.
JsonNode JsonCodec<TrackNote>::write(const TrackNote& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("pitch", value.pitch)
        .set("startBeat", value.startBeat)
        .set("durationBeats", value.durationBeats)
        .set("part", value.part)
        .setOptional("chordGroupID", value.chordGroupID)
        .setOptional("targetVelocity", value.targetVelocity)
        .setOptional("hand", value.hand)
        .setOptional("finger", value.finger)
        .setOptional("spelling", value.spelling);
    return node;
}

// A section stores its end as a beat, not a length, which is why lastWrittenBeat() uses endBeat
// without adding the start.
TrackSection JsonCodec<TrackSection>::read(const JsonValue& v) {
    return {v.required<std::string>("id"), v.required<double>("startBeat"), v.required<double>("endBeat")};
}

JsonNode JsonCodec<TrackSection>::write(const TrackSection& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id).set("startBeat", value.startBeat).set("endBeat", value.endBeat);
    return node;
}

// Start and duration are in beats but the source offset is in seconds; all are plain doubles, so
// only their position keeps the units apart.
BackingAudioCue JsonCodec<BackingAudioCue>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("assetID"),
            v.required<double>("startBeat"),
            v.required<double>("durationBeats"),
            v.required<double>("sourceOffsetSeconds"),
            v.required<double>("gain")};
}

JsonNode JsonCodec<BackingAudioCue>::write(const BackingAudioCue& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("assetID", value.assetID)
        .set("startBeat", value.startBeat)
        .set("durationBeats", value.durationBeats)
        .set("sourceOffsetSeconds", value.sourceOffsetSeconds)
        .set("gain", value.gain);
    return node;
}

A50PanelAction JsonCodec<A50PanelAction>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("controlID"),
            v.optional<double>("beat"),
            v.required<std::string>("targetValue"),
            v.optional<std::string>("prerequisiteValue"),
            v.required<double>("leadBeats"),
            v.required<A50ActionObservation>("observation")};
}

// Only beat and prerequisiteValue may be left out, matching the conditions in
// CanonicalWriter::action.
JsonNode JsonCodec<A50PanelAction>::write(const A50PanelAction& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("controlID", value.controlID)
        .setOptional("beat", value.beat)
        .set("targetValue", value.targetValue)
        .setOptional("prerequisiteValue", value.prerequisiteValue)
        .set("leadBeats", value.leadBeats)
        .set("observation", value.observation);
    return node;
}

// The first four lists must be present, though they may be empty. Only the last two have a
// fallback.
TrackDefinition JsonCodec<TrackDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::vector<TempoChange>>("tempoMap"),
            v.required<std::vector<MeterChange>>("meterMap"),
            v.required<std::vector<TrackNote>>("notes"),
            v.required<std::vector<TrackSection>>("sections"),
            v.valueOr<std::vector<BackingAudioCue>>("backingAudio", {}),
            v.valueOr<std::vector<A50PanelAction>>("panelActions", {})};
}

// Both fallback lists are written even when empty, so a text that lacked backingAudio gains an
// empty one when read and written back.
JsonNode JsonCodec<TrackDefinition>::write(const TrackDefinition& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("tempoMap", value.tempoMap)
        .set("meterMap", value.meterMap)
        .set("notes", value.notes)
        .set("sections", value.sections)
        .set("backingAudio", value.backingAudio)
        .set("panelActions", value.panelActions);
    return node;
}

} // namespace tonemoor
