/*
 * Builds the curated catalogue in memory from its YAML source: one MIDI file for each piece plus a
 * JSON document that carries the SHA-256 of those MIDI bytes. For each piece the written voices
 * become one sorted, numbered list of notes, and phrases, required notes and the MIDI file are all
 * derived from that list, so they agree on ids and beats. Problems are gathered piece by piece and
 * thrown together, and the finished set must load from a scratch folder before it is returned.
 * Writing to disk and comparing with it are left to the pack functions, which treat the catalogue
 * as one more folder of files.
 */
#include "tools/content-generator/Catalogue.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "tools/content-generator/ContentGenerator.h"
#include "tools/content-generator/MidiFileWriter.h"
#include "tools/content-generator/MusicNotation.h"
#include "tools/content-generator/YamlReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tonemoor::ContentGenerator {

namespace fs = std::filesystem;

namespace {

// Beats are doubles, so two starts that should coincide may differ by a rounding error; a gap
// within this amount counts as the same moment.
constexpr double sameBeat = 1e-9;

// The text must scan as number, character, number: "3/4" gives 3, '/' and 4, while "3-4" fails on
// the character and "6/16" on the denominator.
MeterChange meterOf(const YamlReader& reader, const YAML::Node& node) {
    const std::string text = reader.text(node, "meter");
    int numerator = 0;
    int denominator = 0;
    char slash = 0;
    if (std::sscanf(text.c_str(), "%d%c%d", &numerator, &slash, &denominator) != 3 || slash != '/' ||
        numerator < 1 || numerator > 32 || (denominator != 2 && denominator != 4 && denominator != 8))
        reader.fail(node["meter"], "\"meter\" is written like 3/4: over 2, 4 or 8");
    // The meter takes effect at beat 0 and is the piece's single entry, so one bar length holds
    // from start to end.
    return {0, numerator, denominator};
}

// Notes in time order, the right hand first where both hands start together, named n001...
std::vector<TrackNote> notesOf(const std::vector<WrittenVoice>& voices, const YamlReader& reader,
                               const YAML::Node& music) {
    std::vector<TrackNote> notes;
    for (const auto& voice : voices) {
        // Refusing backing here is what lets the hand below be a plain choice of two: whatever is
        // not the right hand is the left.
        if (voice.kind == VoiceKind::backing)
            reader.fail(music, "a curated piece has no backing notes");
        for (const auto& written : voice.notes) {
            TrackNote note;
            note.pitch = written.pitch;
            note.startBeat = written.startBeat;
            note.durationBeats = written.durationBeats;
            note.part = "player";
            note.hand = voice.kind == VoiceKind::rightHand ? NoteHand::right : NoteHand::left;
            note.finger = written.finger;
            note.spelling = written.spelling;
            notes.push_back(std::move(note));
        }
    }
    // The sort must be stable: notes that start together keep the order in which their voices were
    // read, so the right hand leads when its voice comes first.
    std::stable_sort(notes.begin(), notes.end(), [](const TrackNote& a, const TrackNote& b) {
        return a.startBeat < b.startBeat - sameBeat;
    });
    // Numbers are given after sorting, so ids follow time order. Index 0 becomes "n001" and index
    // 41 "n042"; from the thousandth note on there is no padding, as in "n1000". Adding a note
    // early in the music shifts the ids of those after it.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        notes[i].id = "n" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
    }
    return notes;
}

// The first note of each phrase in each hand, and every note of the final chord.
std::vector<std::string> requiredNotes(const TrackDefinition& track,
                                       const std::vector<CuratedMusicPhrase>& phrases) {
    std::vector<std::string> ids;
    // A note can qualify twice, for instance when a phrase opens on the final chord; its id is
    // still listed once, at its first place.
    const auto add = [&](const std::string& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const auto& phrase : phrases)
        for (const NoteHand hand : {NoteHand::right, NoteHand::left}) {
            // The notes are already in time order, so the first match is the hand's earliest note
            // in the phrase. The end is exclusive: with phrases over beats 0 to 16 and 16 to 32, a
            // note at beat 16 belongs to the second.
            const auto first =
                std::find_if(track.notes.begin(), track.notes.end(), [&](const TrackNote& note) {
                    return note.hand == hand && note.startBeat >= phrase.startBeat - sameBeat &&
                           note.startBeat < phrase.endBeat - sameBeat;
                });
            // A hand that starts no note within the phrase adds nothing.
            if (first != track.notes.end())
                add(first->id);
        }
    // The last note in the sorted list gives the start of the final chord. A note struck earlier
    // and still held at that point is not part of it.
    const double last = track.notes.empty() ? 0 : track.notes.back().startBeat;
    for (const auto& note : track.notes)
        if (note.startBeat >= last - sameBeat)
            add(note.id);
    return ids;
}

// Fills a piece in the order its parts depend on each other: the meter gives the bar length, which
// places both notes and phrases, and those two together decide the required notes. The MIDI digest
// stays unset here, since the caller computes it from the encoded track.
CuratedMusicPiece readPiece(const YamlReader& reader, const YAML::Node& node,
                            const CuratedMusicSource& terms) {
    reader.expectKeys(node,
                      {"id", "title", "composer", "subtitle", "difficulty", "style", "colour", "artwork",
                       "preparation", "practiceGuide", "lessons", "source", "tempo", "meter", "phrases",
                       "music"},
                      "a curated piece");
    CuratedMusicPiece piece;
    piece.id = reader.text(node, "id");
    piece.version = "1.0.0";
    piece.title = reader.text(node, "title");
    piece.composer = reader.text(node, "composer");
    piece.subtitle = reader.text(node, "subtitle");
    piece.difficulty = reader.text(node, "difficulty");
    piece.style = reader.text(node, "style");
    piece.colour = reader.text(node, "colour");
    piece.artwork = reader.text(node, "artwork");
    piece.preparation = reader.text(node, "preparation");
    piece.practiceGuide = reader.text(node, "practiceGuide");
    piece.suggestedLessonIDs = reader.words(node, "lessons");
    // The id doubles as the file name, so a piece with the id "ode_to_joy" is stored as
    // "ode_to_joy.mid".
    piece.midiPath = piece.id + ".mid";

    const YAML::Node source = node["source"];
    reader.expectMap(source, "\"source\"");
    reader.expectKeys(source, {"url", "edition", "workStatus", "attribution", "changes"}, "a piece's source");
    // Copying the shared terms comes first: it brings in the licence and its URL, and the piece's
    // own fields are then written over the rest.
    piece.source = terms;
    piece.source.url = reader.text(source, "url");
    piece.source.edition = reader.optionalText(source, "edition").value_or("");
    piece.source.workStatus = reader.text(source, "workStatus");
    piece.source.attribution = reader.text(source, "attribution");
    piece.source.changes = reader.text(source, "changes");

    TrackDefinition& track = piece.track;
    track.id = piece.id;
    const double bpm = reader.number(node, "tempo");
    track.tempoMap = {{0, bpm}};
    const MeterChange meter = meterOf(reader, node);
    track.meterMap = {meter};
    // Beats are quarter notes whatever the meter's denominator: 3/4 gives 3 * 4 / 4 = 3 beats a
    // bar, and 6/8 gives 6 * 4 / 8 = 3 as well.
    const double barBeats = static_cast<double>(meter.numerator) * 4 / static_cast<double>(meter.denominator);
    const YAML::Node music = node["music"];
    const std::string block = reader.text(node, "music");
    SourceLocation first = reader.at(music);
    // Music written over several lines begins on the line below its key, so the location moves
    // down by one to make errors in the notation point at the right line. One-line music stays on
    // the key's line.
    first.line += block.find('\n') != std::string::npos ? 1 : 0;
    const auto voices = readMusic(block, barBeats, first);
    track.notes = notesOf(voices, reader, music);
    // The hands may end at different beats; the "whole" section runs to the later end.
    double end = 0;
    for (const auto& voice : voices)
        end = std::max(end, voice.endBeat);
    track.sections.push_back({"whole", 0, end});

    for (const auto& phrase : reader.list(node, "phrases")) {
        reader.expectKeys(phrase, {"id", "title", "bars"}, "a phrase");
        const auto bars = reader.words(phrase, "bars");
        // With anything but two entries both values stay empty, so a wrong count, a non-number and
        // a reversed range all reach the same message.
        const auto firstBar = bars.size() == 2 ? parseNumber(bars[0]) : std::nullopt;
        const auto lastBar = bars.size() == 2 ? parseNumber(bars[1]) : std::nullopt;
        if (!firstBar || !lastBar || *firstBar < 1 || *lastBar < *firstBar)
            reader.fail(phrase, "a phrase's \"bars\" are its first and last bar, like [1, 4]");
        // Bars count from 1 and include the last one, while beats count from 0 and exclude the
        // end. In 4/4, bars [5, 8] become beats (5 - 1) * 4 = 16 to 8 * 4 = 32.
        CuratedMusicPhrase written{reader.text(phrase, "id"), reader.text(phrase, "title"),
                                   (*firstBar - 1) * barBeats, *lastBar * barBeats};
        track.sections.push_back({written.id, written.startBeat, written.endBeat});
        piece.phrases.push_back(std::move(written));
    }

    AssessmentProfileDefinition& profile = piece.profile;
    profile.id = piece.id + ".whole";
    profile.mode = AssessmentMode::practice;
    profile.onsetToleranceBeats = 0.3;
    profile.passAccuracy = 0.9;
    // The accepted range follows the written tempo: a piece at 80 BPM may be played from 40 to
    // 100.
    profile.minimumTempoBPM = bpm * 0.5;
    profile.maximumTempoBPM = bpm * 1.25;
    profile.releaseToleranceBeats = 0.75;
    profile.minimumReleaseAccuracy = 0.8;
    // Needs the final note ids and the complete phrase list, so it comes after both.
    profile.requiredNoteIDs = requiredNotes(track, piece.phrases);
    return piece;
}

// The catalogue checked exactly as the application loads it, in a scratch folder.
void verifyAsShipped(const CatalogueFiles& files, const SourceLocation& where) {
    // A fresh private folder, so nothing else can have placed files in it.
    std::string pattern = (fs::temp_directory_path() / "tonemoor-catalogue-XXXXXX").string();
    // mkdtemp creates the folder and replaces the X's inside the string itself, which is why the
    // path is taken from the pattern only after the call.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw SourceError(where, "no scratch folder to verify the catalogue in");
    const fs::path scratch = pattern;
    // The message is kept rather than thrown at once, so that the scratch folder is removed before
    // the error leaves.
    std::string problem;
    try {
        for (const auto& [name, bytes] : files)
            Files::writeAtomically(scratch / name, bytes);
        // The loaded library is not needed; what counts is whether loading throws.
        CuratedMusicLibrary::loadBundled(scratch);
    } catch (const Error& error) {
        problem = error.description();
    }
    Files::removeTree(scratch);
    if (!problem.empty())
        throw SourceError(where, "the catalogue does not verify: " + problem);
}

} // namespace

// Pieces are read independently: a SourceError ends its own piece, and the loop goes on so that
// one run reports the problems of several pieces. The JSON document is encoded last because it
// contains the digest of each MIDI file.
CatalogueFiles generateCatalogue(const SourceFiles& sources) {
    const auto text = sources.read(catalogueSourceFile);
    if (!text)
        throw SourceError({catalogueSourceFile, 0}, "the catalogue source is missing");
    const YamlReader reader(catalogueSourceFile);
    const YAML::Node document = reader.load(*text);
    reader.expectKeys(document, {"version", "licence", "licenceURL", "pieces"}, "the catalogue");
    CuratedMusicSource terms;
    terms.licence = reader.text(document, "licence");
    terms.licenceURL = reader.text(document, "licenceURL");

    CuratedMusicLibrary library;
    library.version = static_cast<std::int64_t>(reader.number(document, "version"));
    CatalogueFiles files;
    Findings findings;
    for (const auto& node : reader.list(document, "pieces")) {
        try {
            CuratedMusicPiece piece = readPiece(reader, node, terms);
            const std::string midi = standardMidiFile(piece.track);
            // The digest is taken from the same bytes that are stored under the piece's path, and
            // both steps come before the piece is moved into the library.
            piece.midiSHA256 = ContentHash::sha256Hex(midi);
            files[piece.midiPath] = midi;
            library.pieces.push_back(std::move(piece));
        } catch (const SourceError& error) {
            findings.add(error);
        }
    }
    // Stops here if a piece failed, so a catalogue that lacks a piece is never encoded.
    findings.throwIfAny();
    files[CuratedMusicLibrary::catalogueFileName] = encodeJson(library, JsonStyle::prettySorted) + "\n";
    verifyAsShipped(files, reader.at(document));
    return files;
}

// The folder is split so that the pack writer joins it again: "out/catalogue" becomes output "out"
// and pack folder "catalogue". The ContentPack stays empty because the writer uses just the folder
// name and the files. Like a pack folder, it loses whatever is not in the file map.
void writeCatalogue(const CatalogueFiles& files, const fs::path& folder) {
    write({GeneratedPack{folder.filename().string(), {}, files}}, folder.parent_path());
}

// Splits the folder in the same way as writeCatalogue, so both look at the same place.
std::vector<std::string> catalogueDifferences(const CatalogueFiles& files, const fs::path& folder) {
    return differences({GeneratedPack{folder.filename().string(), {}, files}}, folder.parent_path());
}

} // namespace tonemoor::ContentGenerator
