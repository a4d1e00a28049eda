/*
 * Decodes the catalogue of pieces from JSON and lets it through only when every piece passes a
 * chain of checks. loadBundled reads and decodes, then hands the result to verify, which matches
 * the ids against the fixed set before verifyPiece takes one piece at a time. There the entry
 * itself is checked first (source, form, score, hand shapes, phrases), and only then is its MIDI
 * file read, hashed, parsed and compared note by note. Later steps rely on ids and finite beats
 * that earlier ones have established. The first broken rule ends the load through refuse.
 */
#include "core/libraries/CuratedMusicLibrary.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/PracticeExcerpt.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/libraries/StandardMIDIFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_set>

namespace tonemoor {
namespace {

constexpr double barLineTolerance = 0.000001;
// In beats. A note that ends within this distance of an onset counts as released, so rounding in
// startBeat + durationBeats does not turn a repeated key into an overlap.
constexpr double soundingTolerance = 0.000001;
// In beats. At 480 pulses per quarter, rounding to the nearest tick costs at most half a tick,
// about 0.00104, and passes, while a note one whole tick off, about 0.00208, does not.
constexpr double midiTimingTolerance = 0.002;
constexpr double midiTempoTolerance = 0.001;
constexpr std::int64_t lowestPitch = 48; // the A50's 37 keys at the default octave
constexpr std::int64_t highestPitch = 84;
constexpr std::size_t notesPerHand = 3;
constexpr std::int64_t handSpanSemitones = 12;

[[noreturn]] void refuse(const std::string& text) {
    throw CuratedMusicError::invalid(text);
}

[[noreturn]] void refuse(const std::string& text, const CuratedMusicPiece& piece) {
    refuse(text + piece.id);
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a URL may hold as written (RFC 3986): unreserved, reserved and percent escapes.
bool isURLCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The percent sign is missing from the list because isSecureURL handles escapes before it asks
    // here.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

// An https address that parses: only URL characters, well-formed percent escapes, and a
// host after the scheme.
bool isSecureURL(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: an escape cut short at the end, such as "%4",
            // is refused.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    std::string_view authority = text.substr(scheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // Cuts a port from the last colon on. "u@h:80" has lost "u@" above and leaves "h", while ":80"
    // leaves an empty host and is refused.
    const std::string_view host = authority.substr(0, authority.rfind(':'));
    return !host.empty();
}

bool isOnBarLine(const MeterTimeline& meter, double beat, double tolerance) {
    const auto position = meter.position(beat);
    return position && std::abs(position->beatInBar) < tolerance;
}

// The strict form, for phrase bounds: a beatInBar of 0.0000005 passes isOnBarLine but fails here.
bool isOnExactBarLine(const MeterTimeline& meter, double beat) {
    const auto position = meter.position(beat);
    return position && position->beatInBar == 0;
}

bool hasValidFormAndSource(const CuratedMusicPiece& piece, double wholeEnd) {
    const CuratedMusicSource& source = piece.source;
    // verify has already matched the id against pieceIDs, so tying midiPath to it, "canon" to
    // "canon.mid", leaves the catalogue no free choice of path.
    if (piece.version != "1.0.0" || piece.midiPath != piece.id + ".mid" || !isSecureURL(source.url) ||
        !isSecureURL(source.licenceURL) || source.attribution.empty() || source.licence.empty() ||
        source.changes.empty())
        return false;
    const auto tempo = TempoTimeline::make(piece.track.tempoMap);
    const auto seconds = tempo ? tempo->seconds(wholeEnd) : std::nullopt;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too. Exactly 30 and exactly 120 seconds pass.
    if (!seconds || !(*seconds >= 30 && *seconds <= 120))
        return false;
    const std::size_t bars = PracticeExcerpt::barWindows(piece.track, 256).size();
    if (bars < 8 || bars > 32)
        return false;
    const auto meter = MeterTimeline::make(piece.track.meterMap);
    if (!meter || !isOnBarLine(*meter, wholeEnd, barLineTolerance))
        return false;
    return piece.track.backingAudio.empty() && piece.track.panelActions.empty();
}

bool hasValidScore(const CuratedMusicPiece& piece, double wholeEnd) {
    const std::vector<TrackNote>& notes = piece.track.notes;
    if (notes.empty())
        return false;
    std::unordered_set<std::string> ids;
    for (const TrackNote& note : notes) {
        if (!ids.insert(note.id).second)
            return false;
        // The end is compared without a tolerance: with wholeEnd at 32, a note at 31 lasting 1
        // beat fits, one at 31.5 lasting 1 does not. A wholeEnd of 0, from a track without a
        // "whole" section, refuses every note, since each has a positive length.
        if (note.part != "player" || !note.hand || note.pitch < lowestPitch || note.pitch > highestPitch ||
            !std::isfinite(note.startBeat) || !(note.startBeat >= 0) || !std::isfinite(note.durationBeats) ||
            !(note.durationBeats > 0) || !(note.startBeat + note.durationBeats <= wholeEnd))
            return false;
    }
    const AssessmentProfileDefinition& profile = piece.profile;
    if (!profile.requiredNoteIDs || profile.requiredNoteIDs->empty() ||
        std::ranges::any_of(*profile.requiredNoteIDs,
                            [&](const std::string& id) { return !ids.contains(id); }))
        return false;
    return profile.releaseToleranceBeats && profile.minimumReleaseAccuracy;
}

// Measures the keys one hand holds at a moment: notes of the other hand are skipped, and at most
// three keys within an octave pass. Pitches 60, 64 and 67 give a count of 3 and a span of 7.
bool isComfortable(const std::vector<const TrackNote*>& sounding, NoteHand hand) {
    std::size_t count = 0;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (const TrackNote* note : sounding) {
        if (note->hand != hand)
            continue;
        ++count;
        lowest = std::min(lowest, note->pitch);
        highest = std::max(highest, note->pitch);
    }
    // With no key held, lowest and highest still carry their extreme start values, and subtracting
    // them would overflow; the test for 0 keeps that from happening.
    return count <= notesPerHand && (count == 0 || highest - lowest <= handSpanSemitones);
}

// At each onset: no key struck while it still sounds, and neither hand stretched.
void verifyPlayability(const CuratedMusicPiece& piece) {
    const std::vector<TrackNote>& notes = piece.track.notes;
    std::vector<const TrackNote*> sounding;
    for (const TrackNote& onset : notes) {
        const double t = onset.startBeat;
        sounding.clear();
        // Pitch 60 from beat 0 to 1 is gone when 60 is struck again at beat 1, but still sounds
        // for an onset at 0.5. The start test admits equality, so the struck note itself and its
        // chord are measured too.
        for (const TrackNote& note : notes)
            if (note.startBeat <= t && t + soundingTolerance < note.startBeat + note.durationBeats)
                sounding.push_back(&note);
        // Compares across hands as well: one key cannot be held by both.
        for (std::size_t i = 0; i < sounding.size(); ++i)
            for (std::size_t j = i + 1; j < sounding.size(); ++j)
                if (sounding[i]->pitch == sounding[j]->pitch)
                    refuse("Overlapping duplicate pitch: ", piece);
        if (!isComfortable(sounding, NoteHand::left) || !isComfortable(sounding, NoteHand::right))
            refuse("Uncomfortable hand shape: ", piece);
    }
}

void verifyPhrases(const CuratedMusicPiece& piece) {
    const TrackDefinition& track = piece.track;
    if (piece.phrases.size() + 1 != track.sections.size())
        refuse("Missing named phrases");
    const auto meter = MeterTimeline::make(track.meterMap);
    for (const TrackSection& section : track.sections) {
        if (section.id == "whole")
            continue;
        const auto phrase = std::ranges::find(piece.phrases, section.id, &CuratedMusicPhrase::id);
        // The order of the terms matters: the phrase is known to exist before its fields are read,
        // and the meter map before it is dereferenced. Beats must match exactly, and the section
        // must also yield a practice excerpt.
        const bool playable =
            phrase != piece.phrases.end() && !phrase->title.empty() &&
            phrase->startBeat == section.startBeat && phrase->endBeat == section.endBeat && meter &&
            isOnExactBarLine(*meter, section.startBeat) && isOnExactBarLine(*meter, section.endBeat) &&
            PracticeExcerpt::excerpt(track, 1, false, section.startBeat, section.endBeat, 1);
        if (!playable)
            refuse("Unplayable section: ", piece);
    }
}

ImportedMIDIFile readMIDIFile(const std::filesystem::path& folder, const CuratedMusicPiece& piece) {
    const std::filesystem::path path = folder / piece.midiPath;
    std::optional<Files::OpenFile> file;
    try {
        file.emplace(Files::openFile(path));
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::symbolicLink)
            refuse("MIDI asset is a symbolic link");
        throw;
    }
    // The file is read once, and the same bytes are hashed and parsed, so what is compared with
    // the score is what the catalogue's hash stands for.
    const Bytes bytes = file->readExactly(file->size());
    // An exact text comparison: the catalogue must write the digest in the form and letter case
    // sha256Hex returns.
    if (ContentHash::sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) !=
        piece.midiSHA256)
        refuse("MIDI source hash mismatch");
    return StandardMIDIFile::parse(std::span<const std::uint8_t>(bytes));
}

// Pairs the notes of both sides by sorting each by start and then pitch, and compares them
// position by position.
void verifyMIDINotes(const CuratedMusicPiece& piece, const ImportedMIDIFile& file) {
    std::vector<ImportedMIDINote> heard = file.notes;
    std::ranges::stable_sort(heard, [](const ImportedMIDINote& a, const ImportedMIDINote& b) {
        return a.startTick != b.startTick ? a.startTick < b.startTick : a.pitch < b.pitch;
    });
    std::vector<const TrackNote*> written;
    for (const TrackNote& note : piece.track.notes)
        written.push_back(&note);
    // Pitch decides only between exactly equal startBeat values, so the notes of a chord need the
    // same start to line up with the file's equal ticks.
    std::ranges::stable_sort(written, [](const TrackNote* a, const TrackNote* b) {
        return a->startBeat != b->startBeat ? a->startBeat < b->startBeat : a->pitch < b->pitch;
    });
    if (heard.size() != written.size())
        refuse("MIDI note count differs: ", piece);
    // A double, so that ticks do not divide as integers: at 480, a note from tick 720 to 960
    // starts at beat 1.5 and lasts 0.5.
    const double ppq = file.pulsesPerQuarter;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const ImportedMIDINote& midi = heard[i];
        const TrackNote& note = *written[i];
        const double start = static_cast<double>(midi.startTick) / ppq;
        const double duration = static_cast<double>(midi.endTick - midi.startTick) / ppq;
        // The hand is read from the channel: channel 0 is the right hand, every other channel the
        // left. note.hand is tested before it is dereferenced.
        const bool same = note.pitch == midi.pitch &&
                          std::abs(start - note.startBeat) < midiTimingTolerance &&
                          std::abs(duration - note.durationBeats) < midiTimingTolerance && note.hand &&
                          (*note.hand == NoteHand::right) == (midi.source.channel == 0);
        if (!same)
            refuse("MIDI notes/hands differ from reviewed score: ", piece);
    }
}

void verifyMIDIMeterAndTempo(const CuratedMusicPiece& piece, const ImportedMIDIFile& file) {
    const TrackDefinition& track = piece.track;
    // The file must hold exactly one meter and one tempo. The size tests come first because the
    // [0] accesses need them.
    const bool same = file.meterMap.size() == 1 && file.tempoMap.size() == 1 && !track.meterMap.empty() &&
                      !track.tempoMap.empty() && file.meterMap[0].numerator == track.meterMap[0].numerator &&
                      file.meterMap[0].denominator == track.meterMap[0].denominator &&
                      std::abs(file.tempoMap[0].bpm - track.tempoMap[0].bpm) < midiTempoTolerance;
    if (!same)
        refuse("MIDI meter/tempo differs: ", piece);
}

// hasValidScore has to pass before verifyPlayability and the MIDI comparison, which do arithmetic
// on beats without testing them for finiteness.
void verifyPiece(const std::filesystem::path& folder, const CuratedMusicPiece& piece) {
    const double wholeEnd = piece.wholeSectionEndBeat();
    if (!hasValidFormAndSource(piece, wholeEnd))
        refuse("Invalid source, form or timing: ", piece);
    if (!hasValidScore(piece, wholeEnd))
        refuse("Invalid score: ", piece);
    verifyPlayability(piece);
    verifyPhrases(piece);
    const ImportedMIDIFile file = readMIDIFile(folder, piece);
    verifyMIDINotes(piece, file);
    verifyMIDIMeterAndTempo(piece, file);
}

} // namespace

double CuratedMusicPiece::wholeSectionEndBeat() const {
    const auto whole = std::ranges::find(track.sections, "whole", &TrackSection::id);
    return whole == track.sections.end() ? 0 : whole->endBeat;
}

const std::set<std::string>& CuratedMusicLibrary::pieceIDs() {
    static const std::set<std::string> ids{"ode_to_joy",     "fur_elise",     "entertainer",
                                           "brahms_lullaby", "amazing_grace", "auld_lang_syne",
                                           "greensleeves",   "canon"};
    return ids;
}

CuratedMusicLibrary CuratedMusicLibrary::loadBundled(const std::filesystem::path& folder) {
    Bytes bytes;
    try {
        bytes = Files::readCapped(folder / catalogueFileName, catalogueByteLimit);
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::tooLarge)
            refuse("Catalogue is too large");
        throw;
    }
    CuratedMusicLibrary library = decodeJson<CuratedMusicLibrary>(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    verify(folder, library);
    return library;
}

void CuratedMusicLibrary::verify(const std::filesystem::path& folder, const CuratedMusicLibrary& library) {
    std::set<std::string> ids;
    for (const CuratedMusicPiece& piece : library.pieces)
        ids.insert(piece.id);
    // Size and set together mean each piece occurs exactly once: nine entries with a repeated id
    // can still form the full set but fail on size, and eight with a repeat form a set of at most
    // seven.
    if (library.version != 1 || library.pieces.size() != pieceIDs().size() || ids != pieceIDs())
        refuse("The eight-piece catalogue is incomplete");
    for (const CuratedMusicPiece& piece : library.pieces)
        verifyPiece(folder, piece);
}

// loadBundled does not call this check, which needs the lesson packs as well. Lessons of all packs
// count together, and a piece without suggestions passes.
void CuratedMusicLibrary::verifySuggestedLessons(const std::vector<ContentPack>& packs,
                                                 const std::vector<CuratedMusicPiece>& pieces) {
    std::unordered_set<std::string> lessonIDs;
    for (const ContentPack& pack : packs)
        for (const LessonDefinition& lesson : pack.lessons)
            lessonIDs.insert(lesson.id);
    for (const CuratedMusicPiece& piece : pieces)
        for (const std::string& lessonID : piece.suggestedLessonIDs)
            if (!lessonIDs.contains(lessonID))
                refuse("Missing suggested lesson: ", piece);
}

// The braces fill the struct in the order its fields are declared, so the reads must keep that
// order; two swapped strings would still compile.
CuratedMusicPhrase JsonCodec<CuratedMusicPhrase>::read(const JsonValue& v) {
    return {v.required<std::string>("id"), v.required<std::string>("title"), v.required<double>("startBeat"),
            v.required<double>("endBeat")};
}

JsonNode JsonCodec<CuratedMusicPhrase>::write(const CuratedMusicPhrase& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("title", value.title)
        .set("startBeat", value.startBeat)
        .set("endBeat", value.endBeat);
    return node;
}

CuratedMusicSource JsonCodec<CuratedMusicSource>::read(const JsonValue& v) {
    return {v.required<std::string>("url"),        v.required<std::string>("edition"),
            v.required<std::string>("workStatus"), v.required<std::string>("licence"),
            v.required<std::string>("licenceURL"), v.required<std::string>("attribution"),
            v.required<std::string>("changes")};
}

JsonNode JsonCodec<CuratedMusicSource>::write(const CuratedMusicSource& value) {
    JsonNode node = JsonNode::object();
    node.set("url", value.url)
        .set("edition", value.edition)
        .set("workStatus", value.workStatus)
        .set("licence", value.licence)
        .set("licenceURL", value.licenceURL)
        .set("attribution", value.attribution)
        .set("changes", value.changes);
    return node;
}

// Filled by position like the smaller structs: a field added to CuratedMusicPiece needs its read
// at the same place here, and its key in write.
CuratedMusicPiece JsonCodec<CuratedMusicPiece>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<std::string>("version"),
            v.required<std::string>("title"),
            v.required<std::string>("composer"),
            v.required<std::string>("subtitle"),
            v.required<std::string>("difficulty"),
            v.required<std::string>("style"),
            v.required<std::string>("colour"),
            v.required<std::string>("artwork"),
            v.required<std::string>("preparation"),
            v.required<std::string>("practiceGuide"),
            v.required<std::vector<std::string>>("suggestedLessonIDs"),
            v.required<std::string>("midiPath"),
            v.required<std::string>("midiSHA256"),
            v.required<TrackDefinition>("track"),
            v.required<std::vector<CuratedMusicPhrase>>("phrases"),
            v.required<AssessmentProfileDefinition>("profile"),
            v.required<CuratedMusicSource>("source")};
}

JsonNode JsonCodec<CuratedMusicPiece>::write(const CuratedMusicPiece& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("version", value.version)
        .set("title", value.title)
        .set("composer", value.composer)
        .set("subtitle", value.subtitle)
        .set("difficulty", value.difficulty)
        .set("style", value.style)
        .set("colour", value.colour)
        .set("artwork", value.artwork)
        .set("preparation", value.preparation)
        .set("practiceGuide", value.practiceGuide)
        .set("suggestedLessonIDs", value.suggestedLessonIDs)
        .set("midiPath", value.midiPath)
        .set("midiSHA256", value.midiSHA256)
        .set("track", value.track)
        .set("phrases", value.phrases)
        .set("profile", value.profile)
        .set("source", value.source);
    return node;
}

CuratedMusicLibrary JsonCodec<CuratedMusicLibrary>::read(const JsonValue& v) {
    return {v.required<std::int64_t>("version"), v.required<std::vector<CuratedMusicPiece>>("pieces")};
}

JsonNode JsonCodec<CuratedMusicLibrary>::write(const CuratedMusicLibrary& value) {
    JsonNode node = JsonNode::object();
    node.set("version", value.version).set("pieces", value.pieces);
    return node;
}

} // namespace tonemoor
