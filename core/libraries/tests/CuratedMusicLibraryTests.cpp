/*
 * Builds a catalogue of eight valid pieces in memory, writes it to a temporary folder with its
 * MIDI files, and checks that loading either gives the same catalogue back or stops with the
 * expected refusal. One table of cases edits the catalogue before it is written; a second leaves
 * the score alone and swaps in a different MIDI file. Writing also stores each file's digest in
 * the in-memory library, so edits to a score must come before the write and edits to a stored
 * digest after it. The remaining tests alter the folder or the JSON directly, or call single
 * checks on pieces that are never written.
 */
#include "core/libraries/CuratedMusicLibrary.h"

#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/MIDIFileImportError.h"
#include "core/libraries/tests/CuratedFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The piece the table cases change; its identifier ends most refusals.
constexpr std::size_t changed = 2; // "entertainer"

// Turns a refusal into text that can be compared, with "" standing for a call that returned
// normally. Only CuratedMusicError is caught here; an exception of an unrelated type, such as a
// file or decoding error, leaves this function, so tests that expect one catch it themselves.
std::string refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CuratedMusicError& error) {
        return error.description();
    }
    return "";
}

// GoogleTest builds a new fixture object for each test, so every test and every table row starts
// from an unedited library and may change it freely.
class CuratedCatalogueTest : public ::testing::Test {
protected:
    // Looks the piece up on each call instead of keeping a reference, so it still finds the right
    // element after a test assigns a whole new piece to that slot.
    CuratedMusicPiece& piece() { return library.pieces[changed]; }
    TrackDefinition& track() { return piece().track; }

    // Writes the catalogue with its MIDI files and loads it; "" when it loads and verifies.
    std::string loadRefusal(const std::vector<std::pair<std::string, SMFBytes>>& midiFiles = {}) {
        // Records the digests of the bytes just written, including bytes supplied by the caller. A
        // deliberately wrong MIDI file therefore gets past the digest check and is judged on its
        // musical content.
        writeCatalogue(folder.path(), library, midiFiles);
        // The comparison covers the digests too, because writing stored them in the same library
        // object. When loading throws, the comparison never runs and the refusal text is returned
        // instead.
        return refusalOf([&] { EXPECT_EQ(CuratedMusicLibrary::loadBundled(folder.path()), library); });
    }

    TemporaryFolder folder;
    CuratedMusicLibrary library = curatedLibrary();
};

// The baseline for both tables: if the unedited catalogue did not load, a refusal in a table row
// would say nothing about the change that row makes.
TEST_F(CuratedCatalogueTest, ACompleteCatalogueLoadsAsWritten) {
    EXPECT_EQ(loadRefusal(), "");
    EXPECT_EQ(library.pieces.size(), 8u);
}

// One row of the refusal table: an edit to the catalogue and the exact text that loading must then
// give.
struct RefusalCase {
    // Becomes part of the test's name, so it must be unique within the table and use only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    // The piece passed second is an element of the library passed first. An edit that adds to or
    // removes from the list of pieces can invalidate that reference; removing the last of eight
    // leaves index 2 intact.
    std::function<void(CuratedMusicLibrary&, CuratedMusicPiece&)> change;
    const char* refusal; // "" when the catalogue still verifies
};

// GoogleTest finds this overload through the namespace of the argument, so it has to stay beside
// the struct. Failure messages then show the row's name rather than a dump of the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds the table row to the existing fixture, so parameterised and plain tests
// share the same helpers.
class CuratedRefusalTest : public CuratedCatalogueTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CuratedRefusalTest, RefusesWithItsText) {
    // The edit comes before the write, so the MIDI file is generated from the edited notes and
    // agrees with them. The refusal then comes from a rule about the catalogue, not from a
    // difference between score and file.
    GetParam().change(library, piece());
    EXPECT_EQ(loadRefusal(), GetParam().refusal);
}

using Lib = CuratedMusicLibrary;
using Piece = CuratedMusicPiece;

// The new list must include a note called "n1", since the profile built by curatedPiece requires
// that identifier. Other notes use names such as "x" and "y", which cannot clash with "n4" and
// later in the bars that remain.
void setNotes(Piece& p, std::vector<TrackNote> firstBar) {
    // Replaces the notes of the first bar.
    std::erase_if(p.track.notes, [](const TrackNote& n) { return n.startBeat < 4; });
    // Inserting at the front keeps the notes in order of start, because whatever is left begins at
    // beat 4 or later.
    p.track.notes.insert(p.track.notes.begin(), firstBar.begin(), firstBar.end());
}

// The defaults hold the note through the whole first bar, so notes listed without times sound
// together as a chord.
TrackNote right(const std::string& id, std::int64_t pitch, double start = 0, double duration = 4) {
    return curatedNote(id, pitch, start, duration, NoteHand::right);
}
TrackNote left(const std::string& id, std::int64_t pitch, double start = 0, double duration = 4) {
    return curatedNote(id, pitch, start, duration, NoteHand::left);
}

// Stretches or shortens the piece to `bars` bars at `bpm`, with its sections.
void resize(Piece& p, std::int64_t bars, double bpm) {
    // Builds a complete new piece before assigning it, so passing the old piece's own identifier
    // is fine. Earlier edits to the piece are lost. Playing time is beats * 60 / bpm: 8 bars are
    // 32 beats, which take 30 seconds at 64 bpm and 29.9 at 1920 / 29.9 bpm; 32 bars take 120
    // seconds at 64 bpm and slightly more at 63.9.
    p = curatedPiece(p.id, bars, bpm);
}

// These four texts end with the identifier of the piece at index `changed`, so choosing another
// index means editing them as well.
const char* const form = "Invalid source, form or timing: entertainer";
const char* const score = "Invalid score: entertainer";
const char* const hands = "Uncomfortable hand shape: entertainer";
const char* const section = "Unplayable section: entertainer";

// Rows with limits come in pairs, one on the last accepted value and one just beyond it. Seven
// bars at 48 bpm last 35 seconds and 33 bars at 80 bpm last 99, both between 30 and 120, so those
// rows test the number of bars and not the time. In "endsAfterWhole" the last note starts at beat
// 30, and a length of 2.5 takes it to 32.5, past the end at 32. An octave, 60 to 72, is accepted
// for one hand, while 60 to 73 is refused.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CuratedRefusalTest,
    ::testing::Values(
        RefusalCase{"version2", [](Lib& l, Piece&) { l.version = 2; }, "The eight-piece catalogue is incomplete"},
        RefusalCase{"sevenPieces", [](Lib& l, Piece&) { l.pieces.pop_back(); },
                    "The eight-piece catalogue is incomplete"},
        RefusalCase{"oneIdentifierTwice", [](Lib& l, Piece&) { l.pieces[1] = curatedPiece("ode_to_joy"); },
                    "The eight-piece catalogue is incomplete"},
        RefusalCase{"unknownIdentifier", [](Lib& l, Piece&) { l.pieces[7] = curatedPiece("minuet"); },
                    "The eight-piece catalogue is incomplete"},
        // Form and source.
        RefusalCase{"reviewVersion", [](Lib&, Piece& p) { p.version = "1.0.1"; }, form},
        RefusalCase{"midiPathInOtherCase", [](Lib&, Piece& p) { p.midiPath = "Entertainer.mid"; }, form},
        RefusalCase{"plainHTTP", [](Lib&, Piece& p) { p.source.url = "http://example.org/score"; }, form},
        RefusalCase{"licenceURLWithSpace", [](Lib&, Piece& p) { p.source.licenceURL = "https://exa mple.org/"; },
                    form},
        RefusalCase{"urlWithoutHost", [](Lib&, Piece& p) { p.source.url = "https:///score"; }, form},
        RefusalCase{"brokenEscape", [](Lib&, Piece& p) { p.source.url = "https://example.org/%g1"; }, form},
        RefusalCase{"noAttribution", [](Lib&, Piece& p) { p.source.attribution = ""; }, form},
        RefusalCase{"noLicence", [](Lib&, Piece& p) { p.source.licence = ""; }, form},
        RefusalCase{"noChanges", [](Lib&, Piece& p) { p.source.changes = ""; }, form},
        RefusalCase{"emptyEditionAndStatus",
                    [](Lib&, Piece& p) {
                        // These two source fields may be empty, unlike the attribution, licence
                        // and changes in the rows above.
                        p.source.edition = "";
                        p.source.workStatus = "";
                    },
                    ""},
        RefusalCase{"shorterThan30Seconds", [](Lib&, Piece& p) { resize(p, 8, 1920 / 29.9); }, form},
        RefusalCase{"exactly30Seconds", [](Lib&, Piece& p) { resize(p, 8, 64); }, ""},
        RefusalCase{"exactly120Seconds", [](Lib&, Piece& p) { resize(p, 32, 64); }, ""},
        RefusalCase{"longerThan120Seconds", [](Lib&, Piece& p) { resize(p, 32, 63.9); }, form},
        RefusalCase{"noWholeSection", [](Lib&, Piece& p) { p.track.sections[0].id = "all"; }, form},
        RefusalCase{"untimedTempoMap", [](Lib&, Piece& p) { p.track.tempoMap[0].bpm = 300; }, form},
        RefusalCase{"sevenBars", [](Lib&, Piece& p) { resize(p, 7, 48); }, form},
        RefusalCase{"thirtyThreeBars", [](Lib&, Piece& p) { resize(p, 33, 80); }, form},
        RefusalCase{"wholeEndsInsideABar",
                    [](Lib&, Piece& p) {
                        // Removes the last bar, whose held C would end at beat 32 and so run past
                        // the new end at 31.
                        std::erase_if(p.track.notes, [](const TrackNote& n) { return n.startBeat >= 28; });
                        // At 60 bpm, 31 beats still last 31 seconds, so the row does not fail for
                        // being too short. The second phrase is shortened to match its section for
                        // the same reason: no other mismatch should be introduced.
                        p.track.sections = {{"whole", 0, 31}, {"a", 0, 16}, {"b", 16, 31}};
                        p.phrases[1].endBeat = 31;
                    },
                    form},
        RefusalCase{"backingAudio",
                    [](Lib&, Piece& p) { p.track.backingAudio.push_back({"cue", "audio", 0, 4, 0, 1}); }, form},
        RefusalCase{"panelAction",
                    [](Lib&, Piece& p) {
                        p.track.panelActions.push_back({"act", "tempo", 0.0, "80", {}, 0, A50ActionObservation::display});
                    },
                    form},
        // The score.
        RefusalCase{"noNotes", [](Lib&, Piece& p) { p.track.notes.clear(); }, score},
        RefusalCase{"noteIDTwice", [](Lib&, Piece& p) { p.track.notes[1].id = p.track.notes[0].id; }, score},
        RefusalCase{"pitch47", [](Lib&, Piece& p) { p.track.notes[1].pitch = 47; }, score},
        RefusalCase{"pitch85", [](Lib&, Piece& p) { p.track.notes[0].pitch = 85; }, score},
        RefusalCase{"pitches48And84",
                    [](Lib&, Piece& p) {
                        // Each bar adds three notes in a fixed order: the right-hand note on beat
                        // 1, the held left-hand C, then the G. Index 0 is thus the first
                        // right-hand note and index 1 the first left-hand one. The 84 ends at beat
                        // 2, just as the G at 67 starts, so the wide gap between them is never
                        // held by one hand.
                        p.track.notes[0].pitch = 84;
                        p.track.notes[1].pitch = 48;
                    },
                    ""},
        RefusalCase{"backingNote", [](Lib&, Piece& p) { p.track.notes[0].part = "backing"; }, score},
        RefusalCase{"noteWithoutHand", [](Lib&, Piece& p) { p.track.notes[0].hand.reset(); }, score},
        RefusalCase{"negativeStart", [](Lib&, Piece& p) { p.track.notes[0].startBeat = -1; }, score},
        RefusalCase{"zeroDuration", [](Lib&, Piece& p) { p.track.notes[0].durationBeats = 0; }, score},
        RefusalCase{"endsAfterWhole", [](Lib&, Piece& p) { p.track.notes.back().durationBeats = 2.5; }, score},
        RefusalCase{"noRequiredNotes", [](Lib&, Piece& p) { p.profile.requiredNoteIDs.reset(); }, score},
        RefusalCase{"emptyRequiredNotes", [](Lib&, Piece& p) { p.profile.requiredNoteIDs->clear(); }, score},
        RefusalCase{"unknownRequiredNote", [](Lib&, Piece& p) { p.profile.requiredNoteIDs->push_back("n999"); },
                    score},
        RefusalCase{"noReleaseTolerance", [](Lib&, Piece& p) { p.profile.releaseToleranceBeats.reset(); }, score},
        RefusalCase{"noReleaseAccuracy", [](Lib&, Piece& p) { p.profile.minimumReleaseAccuracy.reset(); }, score},
        // Playability.
        RefusalCase{"keyStruckWhileItSounds",
                    [](Lib&, Piece& p) { setNotes(p, {right("n1", 60, 0, 2), right("x", 60, 1, 3), left("y", 48)}); },
                    "Overlapping duplicate pitch: entertainer"},
        RefusalCase{"keyStruckAsItIsReleased",
                    [](Lib&, Piece& p) { setNotes(p, {right("n1", 60, 0, 2), right("x", 60, 2, 2), left("y", 48)}); },
                    ""},
        RefusalCase{"threeNoteTriad",
                    [](Lib&, Piece& p) { setNotes(p, {right("n1", 60), right("x", 64), right("y", 67)}); }, ""},
        RefusalCase{"fourNotesInOneHand",
                    [](Lib&, Piece& p) {
                        // From 60 to 72 is exactly an octave, which is accepted, so the refusal
                        // comes from the fourth note and not from the stretch.
                        setNotes(p, {right("n1", 60), right("x", 64), right("y", 67), right("z", 72)});
                    },
                    hands},
        RefusalCase{"octaveSpan", [](Lib&, Piece& p) { setNotes(p, {right("n1", 60), right("x", 72)}); }, ""},
        RefusalCase{"thirteenSemitones", [](Lib&, Piece& p) { setNotes(p, {right("n1", 60), right("x", 73)}); },
                    hands},
        RefusalCase{"leftHandStretched",
                    [](Lib&, Piece& p) { setNotes(p, {right("n1", 72), left("x", 48), left("y", 61)}); }, hands},
        // Phrases.
        RefusalCase{"phraseForWhole", [](Lib&, Piece& p) { p.phrases.push_back({"whole", "All", 0, 32}); },
                    "Missing named phrases"},
        RefusalCase{"twoPhrasesForOneSection",
                    [](Lib&, Piece& p) { p.track.sections = {{"whole", 0, 32}, {"a", 0, 16}}; },
                    "Missing named phrases"},
        RefusalCase{"phraseWithoutTitle", [](Lib&, Piece& p) { p.phrases[0].title = ""; }, section},
        RefusalCase{"phraseOfOtherSection", [](Lib&, Piece& p) { p.phrases[1].id = "c"; }, section},
        RefusalCase{"phraseEndsElsewhere", [](Lib&, Piece& p) { p.phrases[0].endBeat = 15.999999; }, section},
        RefusalCase{"sectionOffTheBarLine",
                    [](Lib&, Piece& p) {
                        // The fourth bar runs from beat 12 to 16, so 14 falls in its middle. Both
                        // sections and both phrases move together; otherwise the row would be
                        // refused for a phrase that disagrees with its section.
                        p.track.sections[1].endBeat = p.track.sections[2].startBeat = 14;
                        p.phrases[0].endBeat = p.phrases[1].startBeat = 14;
                    },
                    section},
        RefusalCase{"noteHeldPastSection",
                    [](Lib&, Piece& p) {
                        // Index 11 starts at beat 14 and now ends at 18, beyond the section end at
                        // 16. The next G starts exactly at 18, so this does not also count as
                        // striking a key that is still sounding.
                        p.track.notes[11].durationBeats = 4; // G of bar 4, held into the second phrase
                    },
                    section}),
    [](const auto& info) { return std::string(info.param.name); });

// The piece has not been written to disk and has no suggested lessons, so this also requires the
// keys for the digest and the lesson list to appear when nothing has been filled in.
TEST_F(CuratedCatalogueTest, WritesThePieceKeysInTheirOrder) {
    const std::string json = encodeJson(piece());
    std::size_t at = 0;
    for (const char* key :
         {"id",       "version",    "title",      "composer",    "subtitle",      "difficulty",
          "style",    "colour",     "artwork",    "preparation", "practiceGuide", "suggestedLessonIDs",
          "midiPath", "midiSHA256", "track",      "phrases",     "profile",       "source",
          "url",      "edition",    "workStatus", "licence",     "licenceURL",    "attribution",
          "changes"}) {
        // Each search starts where the previous key was found, so a key that comes too early is
        // missed. Other keys may lie in between, such as those nested in the track. The pattern
        // expects the colon directly after the closing quote.
        const std::size_t found = json.find('"' + std::string(key) + "\":", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
}

TEST_F(CuratedCatalogueTest, NamesTheWholeSectionEnd) {
    EXPECT_EQ(piece().wholeSectionEndBeat(), 32);
    // With two sections called "whole", the first in the list decides: 20, not 40. The section
    // before it has another name and is skipped.
    track().sections = {{"intro", 0, 8}, {"whole", 0, 20}, {"whole", 0, 40}};
    EXPECT_EQ(piece().wholeSectionEndBeat(), 20);
    track().sections.clear();
    // Without such a section the result is 0, not an error, so callers cannot tell a missing
    // section from one that ends at 0.
    EXPECT_EQ(piece().wholeSectionEndBeat(), 0);
}

// MIDI files that differ from the written score.
struct MIDICase {
    const char* name;
    // Receives the written track and returns the bytes to store in its place; working on a copy
    // keeps the catalogue's own score as it was.
    std::function<SMFBytes(const TrackDefinition&)> midi;
    const char* refusal;
};

void PrintTo(const MIDICase& c, std::ostream* out) {
    *out << c.name;
}

class CuratedMIDITest : public CuratedCatalogueTest, public ::testing::WithParamInterface<MIDICase> {};

TEST_P(CuratedMIDITest, ComparesTheFileWithTheScore) {
    // Only the file for this piece is replaced; the other seven are generated from their scores.
    // The name in the pair must equal the piece's identifier, or the replacement is ignored and
    // the matching file is written.
    EXPECT_EQ(loadRefusal({{"entertainer", GetParam().midi(track())}}), GetParam().refusal);
}

// Takes the track by value, so the shift affects only the copy. The length is unchanged, so the
// note's end moves by the same amount and only its start differs from the score.
TrackDefinition moved(TrackDefinition track, double beats) {
    track.notes[0].startBeat += beats;
    return track;
}

const char* const notesDiffer = "MIDI notes/hands differ from reviewed score: entertainer";
const char* const meterDiffers = "MIDI meter/tempo differs: entertainer";

INSTANTIATE_TEST_SUITE_P(Catalogue, CuratedMIDITest,
                         ::testing::Values(MIDICase{"noteMissing",
                                                    [](const TrackDefinition& t) {
                                                        TrackDefinition fewer = t;
                                                        fewer.notes.pop_back();
                                                        return midiOf(fewer);
                                                    },
                                                    "MIDI note count differs: entertainer"},
                                           MIDICase{"startWithinTolerance",
                                                    [](const TrackDefinition& t) {
                                                        // At 1000 pulses per quarter note, 0.001 beats is
                                                        // exactly one tick. At the default 480 it would be
                                                        // 0.48 of a tick and round to nothing, so the row
                                                        // would no longer test a shifted note.
                                                        return midiOf(moved(t, 0.001), {1000, true, {}});
                                                    },
                                                    ""},
                                           MIDICase{"startOutsideTolerance",
                                                    [](const TrackDefinition& t) {
                                                        // Three ticks at this resolution. At 480 pulses the
                                                        // shift would round to one tick, about 0.0021 beats,
                                                        // instead of the intended 0.003.
                                                        return midiOf(moved(t, 0.003), {1000, true, {}});
                                                    },
                                                    notesDiffer},
                                           MIDICase{"lengthOutsideTolerance",
                                                    [](const TrackDefinition& t) {
                                                        TrackDefinition longer = t;
                                                        // The start stays at 0 and the release moves from
                                                        // tick 2000 to 2003, so length is tested apart from
                                                        // start.
                                                        longer.notes[0].durationBeats += 0.003;
                                                        return midiOf(longer, {1000, true, {}});
                                                    },
                                                    notesDiffer},
                                           MIDICase{"otherPitch",
                                                    [](const TrackDefinition& t) {
                                                        TrackDefinition other = t;
                                                        other.notes[0].pitch = 62;
                                                        return midiOf(other);
                                                    },
                                                    notesDiffer},
                                           MIDICase{"rightHandOnChannel1",
                                                    [](const TrackDefinition& t) {
                                                        TrackDefinition other = t;
                                                        // midiOf picks the channel from the hand, so marking
                                                        // the note as left moves it to channel 1 while its
                                                        // pitch and timing still match.
                                                        other.notes[0].hand = NoteHand::left;
                                                        return midiOf(other);
                                                    },
                                                    notesDiffer},
                                           MIDICase{"otherMeter",
                                                    [](const TrackDefinition& t) {
                                                        TrackDefinition other = t;
                                                        other.meterMap[0].numerator = 3;
                                                        return midiOf(other);
                                                    },
                                                    meterDiffers},
                                           MIDICase{"otherTempo",
                                                    [](const TrackDefinition& t) {
                                                        TrackDefinition other = t;
                                                        // The file then stores 983607 microseconds per
                                                        // quarter note where the score's 60 bpm would give
                                                        // 1000000.
                                                        other.tempoMap[0].bpm = 61;
                                                        return midiOf(other);
                                                    },
                                                    meterDiffers},
                                           MIDICase{"secondTempoAtBar2",
                                                    [](const TrackDefinition& t) {
                                                        // Tick 1920 is 4 beats of 480, the start of the
                                                        // second bar. The tempo set there equals the first
                                                        // one, yet the file is refused, so a repeated tempo
                                                        // event counts as a difference even when the speed
                                                        // does not change.
                                                        return midiOf(t, {480, true, 1920});
                                                    },
                                                    meterDiffers},
                                           MIDICase{"withoutTempoAtOtherThan120",
                                                    [](const TrackDefinition& t) {
                                                        // A standard MIDI file with no tempo event plays at
                                                        // 120 bpm, which disagrees with the 60 bpm in the
                                                        // score.
                                                        return midiOf(t, {480, false, {}});
                                                    },
                                                    meterDiffers}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CuratedCatalogueTest, AFileWithoutTempoMatchesAWrittenTempoOf120) {
    // Sixteen bars are 64 beats, or 32 seconds at 120 bpm. The usual eight bars would last only 16
    // seconds and be refused for their length before the tempo could be shown to match.
    piece() = curatedPiece("entertainer", 16, 120);
    EXPECT_EQ(loadRefusal({{"entertainer", midiOf(track(), {480, false, {}})}}), "");
}

TEST_F(CuratedCatalogueTest, ChecksTheFileItselfBeforeReadingIt) {
    writeCatalogue(folder.path(), library);
    const fs::path midi = folder / "entertainer.mid";

    fs::rename(midi, folder / "elsewhere.mid");
    // The link target is relative and so resolves inside the same folder, to the very bytes whose
    // digest was recorded. Only the link itself can cause the refusal.
    fs::create_symlink("elsewhere.mid", midi);
    EXPECT_EQ(refusalOf([&] { CuratedMusicLibrary::verify(folder.path(), library); }),
              "MIDI asset is a symbolic link");

    // Removes the link and not the file it points to, which is still needed below.
    fs::remove(midi);
    EXPECT_THROW(CuratedMusicLibrary::verify(folder.path(), library), FileError);

    // Putting the original file back must make the check succeed again, which shows that the two
    // failures above came from the link and the absence, not from damaged bytes.
    fs::rename(folder / "elsewhere.mid", midi);
    EXPECT_EQ(refusalOf([&] { CuratedMusicLibrary::verify(folder.path(), library); }), "");
    CuratedMusicLibrary upperCase = library;
    // The digest keeps its value and changes only its letter case, so the refusal shows that
    // digests are compared as exact text.
    for (char& c : upperCase.pieces[changed].midiSHA256)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(refusalOf([&] { CuratedMusicLibrary::verify(folder.path(), upperCase); }),
              "MIDI source hash mismatch");
    // The temporary stream closes at the end of this statement, so the extra byte is on disk
    // before the next check reads the file.
    std::ofstream(midi, std::ios::app) << '\0';
    EXPECT_EQ(refusalOf([&] { CuratedMusicLibrary::verify(folder.path(), library); }),
              "MIDI source hash mismatch");
}

TEST_F(CuratedCatalogueTest, PassesTheReadersErrorThrough) {
    SMFBytes unreadable = midiOf(track());
    // The format number of a MIDI header occupies bytes 8 and 9 with the high byte first, so
    // setting byte 9 is enough. The file is written after this change and its digest matches,
    // which lets loading get as far as the MIDI reader.
    unreadable[9] = 2; // format 2
    writeCatalogue(folder.path(), library, {{"entertainer", unreadable}});
    try {
        CuratedMusicLibrary::loadBundled(folder.path());
        FAIL() << "loaded";
    } catch (const MIDIFileImportError& error) {
        EXPECT_EQ(error, MIDIFileImportError::unsupportedFormat(2));
    }
}

TEST_F(CuratedCatalogueTest, RefusesACatalogueOfThreeMillionBytes) {
    writeCatalogue(folder.path(), library);
    // Encoded after the write so that the JSON holds the recorded digests; encoding it earlier
    // would make the first load below fail on its digests.
    const std::string json = encodeJson(library);
    // Pads with trailing spaces, which JSON allows, so the size changes and the content does not.
    // The requested size must be at least that of the JSON, because the subtraction is unsigned
    // and would wrap to a huge count.
    const auto padded = [&](std::size_t size) {
        std::ofstream(folder / "catalogue.json", std::ios::binary | std::ios::trunc)
            << json << std::string(size - json.size(), ' ');
    };
    padded(2'999'999);
    EXPECT_EQ(CuratedMusicLibrary::loadBundled(folder.path()), library);
    padded(3'000'000);
    EXPECT_EQ(refusalOf([&] { CuratedMusicLibrary::loadBundled(folder.path()); }), "Catalogue is too large");
}

TEST_F(CuratedCatalogueTest, PassesReadingAndDecodingErrorsThrough) {
    // Must run before anything is written, as it relies on the folder having no catalogue yet.
    EXPECT_THROW(CuratedMusicLibrary::loadBundled(folder.path()), FileError);

    writeCatalogue(folder.path(), library);
    std::string json = encodeJson(library);
    const std::string colour = "\"colour\":\"teal\",";
    // Cuts the key from the first piece only. This depends on the encoder writing no spaces and
    // placing a comma after the value; if the text were not found, replace would throw
    // std::out_of_range.
    json.replace(json.find(colour), colour.size(), "");
    std::ofstream(folder / "catalogue.json", std::ios::binary | std::ios::trunc) << json;
    try {
        CuratedMusicLibrary::loadBundled(folder.path());
        FAIL() << "loaded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.errorCase(), DecodingError::Case::keyNotFound);
    }
}

TEST(CuratedSuggestedLessons, NamesThePieceThatSuggestsAMissingLesson) {
    CuratedMusicLibrary library = curatedLibrary();
    ContentPack first;
    first.lessons.resize(1);
    first.lessons[0].id = "first-notes";
    ContentPack second;
    second.lessons.resize(1);
    second.lessons[0].id = "both-hands";
    // One lesson is in the first pack and the other in the second, so a suggestion has to be
    // looked up across all the packs given.
    library.pieces[1].suggestedLessonIDs = {"first-notes", "both-hands"};
    EXPECT_NO_THROW(CuratedMusicLibrary::verifySuggestedLessons({first, second}, library.pieces));

    library.pieces[3].suggestedLessonIDs = {"first-notes", "pedalling"};
    EXPECT_EQ(refusalOf([&] {
                  CuratedMusicLibrary::verifySuggestedLessons({first, second}, library.pieces);
              }),
              "Missing suggested lesson: brahms_lullaby");
    // With no packs, the pieces at index 1 and index 3 both lack their lessons. The one at index 1
    // is named, so the check reports the first failure in catalogue order.
    EXPECT_EQ(refusalOf([&] { CuratedMusicLibrary::verifySuggestedLessons({}, library.pieces); }),
              "Missing suggested lesson: fur_elise");
}

} // namespace
} // namespace tonemoor
