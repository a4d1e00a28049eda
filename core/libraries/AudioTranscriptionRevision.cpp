/*
 * Defines what a valid transcription is, turns one into a MIDI file, and maps the library's
 * records to and from JSON. A revision starts in make(), which checks nothing; validate() is the
 * gate, run by the export here and by the library on saving and loading. The export turns note
 * times into ticks, sorts the key events, writes them as differences in time and puts the file
 * header in front. The JSON readers only build the values, leaving range checks to their callers.
 */
#include "core/libraries/AudioTranscriptionRevision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

namespace tonemoor {

namespace {

// The limits quoted in these messages are plain text. They must be kept in step with
// recordingByteLimit, durationLimitSeconds and the 90-second test in validate().
std::string describe(AudioLibraryError::Case c) {
    using Case = AudioLibraryError::Case;
    switch (c) {
    case Case::invalidData:
        return "The recording or transcription is invalid. Choose another file or passage.";
    case Case::tooLarge:
        return "Choose a recording up to 10 minutes and 200 MB, then a passage up to 90 seconds.";
    case Case::noNotes:
        return "No usable notes were found. Try a clearer passage, another part, or more sensitivity.";
    case Case::changedSource:
        return "The saved recording failed its integrity check. Import the original again.";
    case Case::overlappingNotes:
        return "These notes overlap on the same key. Shorten one note before exporting.";
    }
    return {};
}

[[noreturn]] void failInvalid() {
    throw AudioLibraryError(AudioLibraryError::Case::invalidData);
}

bool isHexDigest(std::string_view text) {
    return text.size() == 64 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The strict start < end refuses notes of no length. The end may pass the passage by a hundredth
// of a second, so a 90-second passage accepts an end of 90.01. The pitch range matters beyond
// MIDI: haveOverlap() uses the pitch as an array index.
bool isNoteValid(const TranscribedNote& note, double excerptDuration) {
    return note.pitch >= 0 && note.pitch <= 127 && std::isfinite(note.start) && std::isfinite(note.end) &&
           note.start >= 0 && note.start < note.end && note.end <= excerptDuration + 0.01 &&
           std::isfinite(note.strength) && note.strength >= 0 && note.strength <= 1;
}

// Two notes of one pitch overlap when the later starts before the earlier ends, allowing a
// microsecond for times that went through a decimal text.
bool haveOverlap(const std::vector<TranscribedNote>& notes) {
    // Sorts pointers, leaving the caller's note order untouched. Pitches must already be known to
    // lie in 0 to 127.
    std::vector<const TranscribedNote*> byStart;
    byStart.reserve(notes.size());
    for (const TranscribedNote& note : notes)
        byStart.push_back(&note);
    std::ranges::stable_sort(byStart, {}, [](const TranscribedNote* note) { return note->start; });
    // One slot per pitch, empty until that key is first played, so notes on different keys never
    // count as overlapping.
    std::array<std::optional<double>, 128> lastEnd{};
    for (const TranscribedNote* note : byStart) {
        std::optional<double>& end = lastEnd[static_cast<std::size_t>(note->pitch)];
        // After a note ending at 1.0, a start at 0.9999995 passes and a start at 0.99 is an
        // overlap.
        if (end && note->start < *end - 0.000001)
            return true;
        end = note->end;
    }
    return false;
}

// Writes a MIDI variable-length number: seven bits per byte, highest group first, with the top bit
// set on each byte but the last. For 480 the groups are collected as 0x60, 0x03 and written as
// 0x83 0x60. Ten groups are enough for 64 bits.
void appendQuantity(Bytes& out, std::uint64_t value) {
    std::array<std::uint8_t, 10> groups{};
    std::size_t count = 0;
    // The body runs at least once, so zero still writes its one byte, 0x00.
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

// Writes a meta event at delta time zero. The length counts bytes, not characters, as UTF-8 text
// needs.
void appendText(Bytes& out, std::uint8_t metaType, std::string_view text) {
    out.insert(out.end(), {0x00, 0xFF, metaType});
    appendQuantity(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Highest byte first: 500,000 in three bytes is 0x07 0xA1 0x20. Bits above the given number of
// bytes are dropped, so the value must fit.
void appendBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Holds the tick counted from the start of the track, which makes sorting possible; the difference
// to the previous event is worked out on writing.
struct ExportEvent {
    std::int64_t tick = 0;
    bool isNoteOff = false;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
};

} // namespace

AudioLibraryError::AudioLibraryError(Case c) : Error(describe(c)), case_(c) {}

std::string TranscribedNote::noteName() const {
    static constexpr std::array<std::string_view, 12> names{"C",  "C♯", "D",  "D♯", "E",  "F",
                                                            "F♯", "G",  "G♯", "A",  "A♯", "B"};
    // Keeps the name lookup inside the table for notes that were never validated. Pitch 130 is
    // looked up as 127 and gives G, with octave 130 / 12 - 1 = 9.
    const std::int64_t clamped = std::clamp<std::int64_t>(pitch, 0, 127);
    // The octave comes from the pitch as given, as the stored notes show it.
    return std::string(names[static_cast<std::size_t>(clamped % 12)]) + std::to_string(pitch / 12 - 1);
}

// Besides labelling the part, this text goes in lowercase into the exported track name, so
// changing it changes the bytes of exported files.
std::string_view title(AudioPart part) {
    switch (part) {
    case AudioPart::instrument:
        return "Single instrument";
    case AudioPart::vocals:
        return "Sung melody";
    case AudioPart::bass:
        return "Bass line";
    }
    return {};
}

std::string_view guidance(AudioPart part) {
    switch (part) {
    case AudioPart::instrument:
        return "Use a clear instrumental passage or a solo recording.";
    case AudioPart::vocals:
        return "Separate the singing first. Doubled voices and pitch slides can need corrections.";
    case AudioPart::bass:
        return "Separate the bass first. Review low notes before arranging them for the A50.";
    }
    return {};
}

// Accepts its arguments unchecked; bad values surface when validate() runs, on saving or
// exporting.
AudioTranscriptionRevision AudioTranscriptionRevision::make(std::string sourceID, AudioPart part,
                                                            std::vector<TranscribedNote> notes,
                                                            double excerptStart, double excerptDuration,
                                                            double sensitivity, std::int64_t minimumPitch,
                                                            std::int64_t maximumPitch, Instant createdAt) {
    AudioTranscriptionRevision revision;
    revision.id = Uuid::generate();
    revision.sourceID = std::move(sourceID);
    revision.createdAt = createdAt;
    revision.part = part;
    revision.excerptStart = excerptStart;
    revision.excerptDuration = excerptDuration;
    revision.detector = std::string(detectorIdentifier);
    // Vocals and bass are separated from the mix before detection, so just those two record a
    // separator.
    if (part != AudioPart::instrument)
        revision.separator = std::string(separatorIdentifier);
    revision.sensitivity = sensitivity;
    revision.minimumPitch = minimumPitch;
    revision.maximumPitch = maximumPitch;
    // The copy must come before the move below; in the other order the raw notes would be taken
    // from a moved-from vector.
    revision.rawNotes = notes;
    revision.notes = std::move(notes);
    return revision;
}

void AudioTranscriptionRevision::validate() const {
    // The pitch limits, 21 to 108, are the keys of an 88-key piano. They bound the stored
    // detection range only; notes are tested against 0 to 127 and may lie outside that range.
    if (!isHexDigest(sourceID) || !std::isfinite(excerptStart) || excerptStart < 0 ||
        !std::isfinite(excerptDuration) || excerptDuration <= 0 || excerptDuration > 90 ||
        !std::isfinite(sensitivity) || sensitivity < 0.1 || sensitivity > 0.9 || minimumPitch < 21 ||
        minimumPitch > 108 || maximumPitch < minimumPitch || maximumPitch > 108)
        failInvalid();
    // An absent tempo is valid and exports at 120 beats per minute.
    if (reviewedBPM && !(std::isfinite(*reviewedBPM) && *reviewedBPM >= 40 && *reviewedBPM <= 240))
        failInvalid();
    if (notes.size() > noteLimit || rawNotes.size() > noteLimit)
        failInvalid();
    // Ids must be unique among the corrected notes. Repeated ids in the raw notes are not looked
    // for.
    std::set<Uuid> noteIDs;
    for (const TranscribedNote& note : notes)
        if (!noteIDs.insert(note.id).second)
            failInvalid();
    const auto valid = [this](const TranscribedNote& note) { return isNoteValid(note, excerptDuration); };
    if (!std::ranges::all_of(notes, valid) || !std::ranges::all_of(rawNotes, valid))
        failInvalid();
    // Comes last because haveOverlap() indexes by pitch, which the note checks above have just
    // bounded. Raw notes may overlap, as they are not exported.
    if (haveOverlap(notes))
        throw AudioLibraryError(AudioLibraryError::Case::overlappingNotes);
}

Bytes AudioTranscriptionRevision::midiFileData() const {
    // The arithmetic below depends on this call: it bounds the tempo, the note times, the pitches
    // and the strengths.
    validate();
    if (notes.empty())
        throw AudioLibraryError(AudioLibraryError::Case::noNotes);

    // Validation holds the tempo to 40…240 beats per minute, so the rounding stays in range.
    const std::uint32_t tempo =
        reviewedBPM ? static_cast<std::uint32_t>(std::llround(60'000'000.0 / *reviewedBPM)) : 500'000;
    // 480 ticks per quarter note times 1,000,000 microseconds, over the tempo: 960 ticks per
    // second at 500,000. Using the rounded tempo that is written to the file, not the reviewed
    // one, keeps note times true on playback.
    const double ticksPerSecond = 480'000'000.0 / tempo;
    // Note times are validated finite and within 90.01 seconds.
    const auto tickOf = [&](double seconds) {
        return static_cast<std::int64_t>(std::llround(seconds * ticksPerSecond));
    };

    std::vector<ExportEvent> events;
    events.reserve(notes.size() * 2);
    for (const TranscribedNote& note : notes) {
        const auto pitch = static_cast<std::uint8_t>(note.pitch);
        // Strength 0.5 gives 63, the fraction being cut off. The lower bound of 1 matters because
        // MIDI treats a note-on with velocity 0 as a note-off.
        const auto velocity = static_cast<std::uint8_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(note.strength * 127), 1, 127));
        const std::int64_t on = tickOf(note.start);
        events.push_back({on, false, pitch, velocity});
        // A note too short to span a tick still gets one. With both events on the same tick, the
        // release would sort before its own strike and leave the key sounding.
        events.push_back({std::max(tickOf(note.end), on + 1), true, pitch, 0});
    }
    // At one tick a key is released before it is struck again.
    std::ranges::stable_sort(events, [](const ExportEvent& a, const ExportEvent& b) {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        // Equal events compare as neither before the other, and the stable sort keeps them in note
        // order.
        return a.isNoteOff && !b.isNoteOff;
    });

    Bytes track;
    track.reserve(64 + events.size() * 6);
    // The tempo event: delta time zero, the set-tempo type, and a length of three, which the next
    // call must fill exactly.
    track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03});
    appendBigEndian(track, tempo, 3);
    std::string name = "Estimated ";
    for (const char c : title(part))
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    appendText(track, 0x03, name);
    // A sequencer-specific event carrying the revision's id, so two revisions with the same notes
    // still export different bytes.
    appendText(track, 0x7F, "A50 revision " + id.text());
    std::int64_t previous = 0;
    for (const ExportEvent& event : events) {
        // MIDI stores the time since the previous event. The sort and the non-negative start times
        // keep this difference from going below zero, which the unsigned cast relies on.
        appendQuantity(track, static_cast<std::uint64_t>(event.tick - previous));
        previous = event.tick;
        // Each event carries its own status byte on the first channel: 0x90 strikes the key and
        // 0x80 releases it.
        track.insert(track.end(),
                     {static_cast<std::uint8_t>(event.isNoteOff ? 0x80 : 0x90), event.pitch, event.velocity});
    }
    // The end-of-track event, which the format requires as the last in a track.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    // The header chunk states a length of 6, format 0, one track and a division of 0x01E0, which
    // is 480. That division must match the 480 behind ticksPerSecond, or the music plays at the
    // wrong speed.
    Bytes file{'M',  'T',  'h',  'd',  0x00, 0x00, 0x00, 0x06, 0x00,
               0x00, 0x00, 0x01, 0x01, 0xE0, 'M',  'T',  'r',  'k'};
    // The length covers the events alone, without the chunk name or this field, so the track has
    // to be complete first.
    appendBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

TranscribedNote JsonCodec<TranscribedNote>::read(const JsonValue& v) {
    // Filled by position, so the order must follow the struct's members. Swapping start and end,
    // both doubles, would compile and corrupt each note.
    return {v.required<Uuid>("id"), v.required<std::int64_t>("pitch"), v.required<double>("start"),
            v.required<double>("end"), v.required<double>("strength")};
}

JsonNode JsonCodec<TranscribedNote>::write(const TranscribedNote& n) {
    JsonNode node = JsonNode::object();
    node.set("id", n.id)
        .set("pitch", n.pitch)
        .set("start", n.start)
        .set("end", n.end)
        .set("strength", n.strength);
    return node;
}

AudioSource JsonCodec<AudioSource>::read(const JsonValue& v) {
    // Also by position, with three texts in a row that the compiler cannot tell apart.
    // loadSource() checks the values afterwards.
    return {v.required<std::string>("id"), v.required<std::string>("name"),
            v.required<std::string>("fileExtension"), v.required<double>("duration"),
            v.required<Instant>("importedAt")};
}

JsonNode JsonCodec<AudioSource>::write(const AudioSource& s) {
    // importSource() measures this output against sourceRecordByteLimit, so added fields use up
    // room left for long names.
    JsonNode node = JsonNode::object();
    node.set("id", s.id)
        .set("name", s.name)
        .set("fileExtension", s.fileExtension)
        .set("duration", s.duration)
        .set("importedAt", s.importedAt);
    return node;
}

AudioTranscriptionRevision JsonCodec<AudioTranscriptionRevision>::read(const JsonValue& v) {
    using Text = std::string;
    using Notes = std::vector<TranscribedNote>;
    // Follows the member order as well; the two pitch limits and the two note lists have matching
    // types and could be swapped unnoticed. Separator, tempo and MIDI id may be absent.
    return {v.required<Uuid>("id"),
            v.required<Text>("sourceID"),
            v.required<Instant>("createdAt"),
            v.required<AudioPart>("part"),
            v.required<double>("excerptStart"),
            v.required<double>("excerptDuration"),
            v.required<Text>("detector"),
            v.optional<Text>("separator"),
            v.required<double>("sensitivity"),
            v.required<std::int64_t>("minimumPitch"),
            v.required<std::int64_t>("maximumPitch"),
            v.required<Notes>("rawNotes"),
            v.required<Notes>("notes"),
            v.optional<double>("reviewedBPM"),
            v.optional<Text>("midiID")};
}

JsonNode JsonCodec<AudioTranscriptionRevision>::write(const AudioTranscriptionRevision& r) {
    JsonNode node = JsonNode::object();
    // Each key must match the one used in read(), or a saved revision could not be loaded again
    // and would stop revisions() for its recording.
    node.set("id", r.id)
        .set("sourceID", r.sourceID)
        .set("createdAt", r.createdAt)
        .set("part", r.part)
        .set("excerptStart", r.excerptStart)
        .set("excerptDuration", r.excerptDuration)
        .set("detector", r.detector)
        .setOptional("separator", r.separator)
        .set("sensitivity", r.sensitivity)
        .set("minimumPitch", r.minimumPitch)
        .set("maximumPitch", r.maximumPitch)
        .set("rawNotes", r.rawNotes)
        .set("notes", r.notes)
        .setOptional("reviewedBPM", r.reviewedBPM)
        .setOptional("midiID", r.midiID);
    return node;
}

} // namespace tonemoor
