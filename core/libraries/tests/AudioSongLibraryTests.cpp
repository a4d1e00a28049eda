/*
 * Drives the audio library against a real temporary folder, then checks the MIDI bytes that a
 * revision writes. The library tests share one fixture: an import files a take under its digest,
 * revisions are saved below that recording, and loading, listing and verifying read the same files
 * back. Several tests alter those files directly to show which call notices and with which error.
 * The clock is set by hand before an import where the order of a listing matters. The export tests
 * need no library: they build a revision in memory and compare its bytes, or parse them and
 * compare ticks and velocities.
 */
#include "core/libraries/AudioSongLibrary.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/StandardMIDIFile.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <functional>
#include <random>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Case = AudioLibraryError::Case;

// Gives the case of the AudioLibraryError that the call throws, or nullopt when it returns
// normally. An exception of another type passes through, so file and decoding failures are checked
// with EXPECT_THROW instead.
std::optional<Case> audioError(const std::function<void()>& call) {
    try {
        call();
    } catch (const AudioLibraryError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// The text's own bytes stand for the audio. Imports accept them under several extensions, so these
// tests need no real sound data.
Bytes recording(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Works out the expected id from the bytes alone, so a test does not have to take it from the
// library's answer.
std::string digest(const Bytes& bytes) {
    return ContentHash::sha256Hex(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Spreads the number over the last two id bytes, high byte first, so ids stay distinct for 0 to
// 65,535. Number 300 gives 1 and 44; with one byte it would share an id with 44.
TranscribedNote note(int number, std::int64_t pitch, double start, double end, double strength = 1) {
    Uuid::Bytes id{};
    id[14] = static_cast<std::uint8_t>(number >> 8);
    id[15] = static_cast<std::uint8_t>(number);
    return {Uuid(id), pitch, start, end, strength};
}

class AudioSongLibraryTest : public ::testing::Test {
protected:
    // The passage starts at 0 and lasts 5 seconds, which fits the 30-second recordings that the
    // revision tests import.
    AudioTranscriptionRevision revisionOf(const AudioSource& source, Instant createdAt,
                                          std::vector<TranscribedNote> notes = {note(1, 60, 0, 1)}) {
        return AudioTranscriptionRevision::make(source.id, AudioPart::instrument, std::move(notes), 0, 5, 0.5,
                                                21, 108, createdAt);
    }

    // Members are initialised in this order: the library needs the folder's path, and the id is
    // computed from the take, so neither may move above what it reads.
    TemporaryFolder folder;
    Instant now{1000};
    // The clock reads the fixture's field at each call, so assigning to it sets the time of the
    // next import.
    AudioSongLibrary library{folder / "ImportedMIDI", [this] { return now; }};
    Bytes take = recording("RIFF take one");
    std::string id = digest(take);
};

TEST_F(AudioSongLibraryTest, ImportsARecordingIntoAFolderNamedByItsDigest) {
    EXPECT_EQ(library.root(), folder / "ImportedMIDI" / "AudioSources");
    const AudioSource source = library.importSource(take, "Take one", "MP3", 42.5);
    // The extension is given in upper case and stored in lower case, and the file name below
    // follows the stored form.
    EXPECT_EQ(source, (AudioSource{id, "Take one", "mp3", 42.5, Instant{1000}}));
    EXPECT_EQ(library.sourceFileURL(source), library.root() / id / "source.mp3");
    EXPECT_EQ(contentsOf(library.sourceFileURL(source)), "RIFF take one");
    EXPECT_EQ(decodeJson<AudioSource>(contentsOf(library.root() / id / "source.json")), source);
    EXPECT_EQ(Files::names(library.root()), std::vector{id}); // no staging folder left
    EXPECT_EQ(library.loadSource(id, true), source);
    EXPECT_EQ(library.listSources(), std::vector{source});

    // The same bytes again: the stored record, checked, and nothing written.
    now = Instant{2000};
    // The clock, name, extension and duration all differ now, yet the first record comes back
    // unchanged, import time 1000 included: the digest alone decides that this is the same
    // recording.
    EXPECT_EQ(library.importSource(take, "Other name", "wav", 10), source);
    // The replacement has the same 13 bytes in length, so a comparison of sizes would miss it; the
    // content has to be hashed.
    writeFile(library.sourceFileURL(source), "RIFF take two");
    EXPECT_EQ(audioError([&] { library.importSource(take, "Other name", "wav", 10); }), Case::changedSource);
    EXPECT_EQ(audioError([&] { library.loadSource(id, true); }), Case::changedSource);
    // With false the audio is not compared with its digest, so the altered file goes unnoticed and
    // the record still loads.
    EXPECT_EQ(library.loadSource(id, false), source);
}

TEST_F(AudioSongLibraryTest, RefusesRecordingsOutsideTheLimitsSizeFirst) {
    // Comparisons with NaN are false, so a plain test for more than 600 would let it through. It
    // has to be reported as too large.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Bytes tooMany(AudioSongLibrary::recordingByteLimit + 1, 0);
    const struct {
        const char* name;
        // A reference keeps the oversized buffer from being copied into its row. The temporary in
        // the empty row lives as long as the array, because brace initialisation binds it to the
        // member directly.
        const Bytes& data;
        const char* extension;
        double duration;
        std::optional<Case> expected;
    } cases[] = {
        {"exactly 600 seconds", take, "wav", 600, std::nullopt},
        {"one byte too many, wrong extension", tooMany, "aac", 10, Case::tooLarge},
        {"600.001 seconds", take, "aac", 600.001, Case::tooLarge},
        {"duration NaN", take, "wav", nan, Case::tooLarge},
        {"empty", Bytes{}, "wav", 10, Case::invalidData},
        {"no duration", take, "wav", 0, Case::invalidData},
        {"negative duration", take, "wav", -1, Case::invalidData},
        {"aac", take, "aac", 10, Case::invalidData},
        {"no extension", take, "", 10, Case::invalidData},
    };
    // Two rows break two rules at once, a size or duration limit and the extension; both expect
    // tooLarge, which fixes the order of the checks.
    for (const auto& c : cases) {
        EXPECT_EQ(audioError([&] { library.importSource(c.data, "name", c.extension, c.duration); }),
                  c.expected)
            << c.name;
    }
    // Just the row of exactly 600 seconds was stored; the refused ones left no entry.
    EXPECT_EQ(library.listSources().size(), 1u);
}

TEST_F(AudioSongLibraryTest, KeepsTheFirst240CharactersOfAName) {
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += i % 2 == 0 ? "a" : "e\xCC\x81"; // every second character carries an accent
    const AudioSource source = library.importSource(take, name, "m4a", 1);
    // A pair of characters takes 1 + 3 = 4 bytes, so 240 characters are 120 pairs, or 480 bytes.
    // Counting code points would stop after 80 pairs, and counting bytes after 60, so the cut must
    // go by whole accented characters.
    EXPECT_EQ(source.name, name.substr(0, 120 * 4));
    EXPECT_EQ(library.loadSource(id, false).name, source.name);
}

// One record the reader refuses would stop every listing and check of the library.
TEST_F(AudioSongLibraryTest, ANameItsRecordCannotHoldIsRefusedBeforeAnythingIsWritten) {
    // Each letter carries 150 accents of two bytes, 301 bytes in all, so the name comes to 72,240
    // bytes while still counting as 240 characters. The character limit does not shorten it, and
    // the record's size has to be what refuses it.
    std::string heavy; // 240 characters, each a letter under a long stack of accents
    for (int i = 0; i < 240; ++i) {
        heavy += 'a';
        for (int k = 0; k < 150; ++k)
            heavy += "\xCC\x81";
    }
    // The first two names are not valid UTF-8: 0xE9 opens a sequence that never continues, and
    // 0xFF cannot occur at all.
    for (const std::string& name : {std::string("caf\xe9"), std::string("\xff take"), heavy}) {
        EXPECT_EQ(audioError([&] { library.importSource(take, name, "wav", 1); }), Case::invalidData)
            << name.size();
        // Not even the library's own folder may exist, so the refusal has to come before the first
        // directory is created.
        EXPECT_FALSE(fs::exists(library.root())) << name.size();
    }
    // The same word as the first refused name, this time in valid UTF-8, is accepted, and the
    // whole library still passes its check.
    library.importSource(recording("RIFF other"), "caf\xc3\xa9", "wav", 1);
    EXPECT_NO_THROW(library.verifyAll());
}

TEST_F(AudioSongLibraryTest, ReadsARecordingsRecordNoFurtherThanItsLimit) {
    library.importSource(take, "Take", "wav", 1);
    const fs::path record = library.root() / id / "source.json";
    // Grows the record to 64 MiB without writing that much; the added bytes read as zeros.
    fs::resize_file(record, 64 << 20);
    int reads = 0;
    // The hook sees file operations before they take effect. It returns 0 to let them proceed, so
    // here it merely counts the reads of this record.
    Files::FaultHookScope count([&](FileOperation operation, const fs::path& path) {
        reads += operation == FileOperation::read && path == record ? 1 : 0;
        return 0;
    });
    EXPECT_THROW(library.loadSource(id, false), FileError);
    EXPECT_LE(reads, 3);
}

TEST_F(AudioSongLibraryTest, AFailedImportLeavesNoRecordingAndNoStagingFolder) {
    // Fails first the writing and then the renaming of the record. The path is searched for the
    // file name rather than compared, because the folder it is staged in is not known here.
    for (const FileOperation operation : {FileOperation::write, FileOperation::rename}) {
        Files::FaultHookScope fault([&](FileOperation attempted, const fs::path& path) {
            return attempted == operation && path.native().find("source.json") != std::string::npos ? EIO : 0;
        });
        EXPECT_THROW(library.importSource(take, "Take", "wav", 1), FileError) << toRaw(operation);
    }
    {
        Files::FaultHookScope fault([&](FileOperation attempted, const fs::path& path) {
            // Fails the later step in which the finished folder takes the recording's own name,
            // when the audio and the record are already written.
            return attempted == FileOperation::rename && path == library.root() / id ? EIO : 0;
        });
        EXPECT_THROW(library.importSource(take, "Take", "wav", 1), FileError);
    }
    // The listing skips names that begin with a dot, so it could not show a leftover staging
    // folder; the folder's raw names are checked as well.
    EXPECT_TRUE(Files::names(library.root()).empty());
    EXPECT_TRUE(library.listSources().empty());
}

TEST_F(AudioSongLibraryTest, ListingSkipsHiddenEntriesAndFailsOnAnythingElse) {
    AudioSongLibrary missing(folder / "nowhere");
    EXPECT_TRUE(missing.listSources().empty());
    // Listing a library that does not exist yet gives an empty list and must not create its folder
    // as a side effect.
    EXPECT_FALSE(fs::exists(missing.root()));

    now = Instant{10};
    const AudioSource older = library.importSource(take, "Older", "wav", 1);
    now = Instant{20};
    const AudioSource newer = library.importSource(recording("second"), "Newer", "wav", 1);
    // The same moment as the import before it, which produces the tie that the expected order
    // below has to settle.
    now = Instant{20};
    const AudioSource tied = library.importSource(recording("third"), "Tied", "wav", 1);
    fs::create_directories(library.root() / ".import-2F1B0C4E-0000-4000-8000-000000000000");
    writeFile(library.root() / ".DS_Store", "x");
    // Recordings imported at the same moment keep the folder's order.
    const auto [first, second] = newer.id < tied.id ? std::pair(newer, tied) : std::pair(tied, newer);
    // Newest first, so the two recordings of moment 20 precede the one of moment 10; between
    // themselves they go by ascending id.
    EXPECT_EQ(library.listSources(), (std::vector{first, second, older}));

    writeFile(library.root() / "notes.txt", "stray");
    EXPECT_EQ(audioError([&] { library.listSources(); }), Case::invalidData);
    EXPECT_EQ(audioError([&] { library.verifyAll(); }), Case::invalidData);
    fs::remove(library.root() / "notes.txt");

    // A folder named like a recording must hold a matching record.
    const std::string stray(64, 'f');
    // The stray folder goes through three stages with three different errors: no record is a file
    // error, a record of the wrong shape is a decoding error, and a readable record carrying
    // another recording's id is invalid data.
    fs::create_directories(library.root() / stray);
    EXPECT_THROW(library.listSources(), FileError);
    writeFile(library.root() / stray / "source.json", "{\"id\":1}");
    EXPECT_THROW(library.listSources(), DecodingError);
    writeFile(library.root() / stray / "source.json", encodeJson(older));
    EXPECT_EQ(audioError([&] { library.listSources(); }), Case::invalidData);
}

TEST_F(AudioSongLibraryTest, LoadingChecksTheRecordAgainstItsName) {
    const AudioSource source = library.importSource(take, "Take", "wav", 30);
    const fs::path record = library.root() / id / "source.json";
    // Starts from the imported record each time, so changes do not add up, and loads without the
    // audio check, so the result depends on the record alone.
    const auto withRecord = [&](const std::function<void(AudioSource&)> change) {
        AudioSource changed = source;
        change(changed);
        writeFile(record, encodeJson(changed));
        return audioError([&] { library.loadSource(id, false); });
    };
    EXPECT_EQ(withRecord([](AudioSource& s) { s.duration = 600; }), std::nullopt);
    EXPECT_EQ(withRecord([](AudioSource& s) { s.duration = 600.5; }), Case::invalidData);
    EXPECT_EQ(withRecord([](AudioSource& s) { s.duration = 0; }), Case::invalidData);
    // Imports store the extension in lower case, so an upper-case one in a record is refused
    // rather than converted.
    EXPECT_EQ(withRecord([](AudioSource& s) { s.fileExtension = "WAV"; }), Case::invalidData);
    // Well formed as an id, but it differs from the name of the folder that holds the record.
    EXPECT_EQ(withRecord([](AudioSource& s) { s.id = std::string(64, '0'); }), Case::invalidData);
    // Puts the valid record back; the checks after this would otherwise meet the wrong id from the
    // last change.
    writeFile(record, encodeJson(source));

    // Replacing three characters by three keeps the length at 64, so the characters themselves
    // must be checked. The case is invalidData and not a file error: the id is refused for its
    // form, not because a path was missing.
    EXPECT_EQ(audioError([&] { library.loadSource("../" + id.substr(3), false); }), Case::invalidData);
    // Upper case passes the form check but names no folder.
    std::string upper = id;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_THROW(library.loadSource(upper, false), FileError);

    fs::remove(library.sourceFileURL(source));
    EXPECT_THROW(library.loadSource(id, true), FileError);
    EXPECT_EQ(library.loadSource(id, false), source);
}

TEST_F(AudioSongLibraryTest, SavesAndListsRevisionsOfARecording) {
    const AudioSource source = library.importSource(take, "Take", "wav", 30);
    EXPECT_TRUE(library.revisions(id).empty());
    // A recording without revisions gives an empty list, while one that was never imported is an
    // error.
    EXPECT_THROW(library.revisions(std::string(64, 'b')), FileError);

    AudioTranscriptionRevision first = revisionOf(source, Instant{10});
    AudioTranscriptionRevision second = revisionOf(source, Instant{20});
    library.saveRevision(first);
    library.saveRevision(second);
    // The later creation time comes first, whatever the order of saving.
    EXPECT_EQ(library.revisions(id), (std::vector{second, first}));
    EXPECT_TRUE(fs::exists(library.root() / id / "Revisions" / (first.id.text() + ".json")));

    // Saving again replaces the revision's file.
    first.midiID = std::string(64, 'c');
    // The id is unchanged, so the same file is written again and the list keeps two entries.
    library.saveRevision(first);
    EXPECT_EQ(library.revisions(id), (std::vector{second, first}));

    // The passage must lie within the recording, give or take 0.01 seconds.
    AudioTranscriptionRevision late = revisionOf(source, Instant{30});
    // The passage lasts 5 seconds, so it ends at 30.005 in a 30-second recording, inside the
    // tolerance; starting at 25.02 it would end at 30.02, outside it.
    late.excerptStart = 25.005;
    library.saveRevision(late);
    late.excerptStart = 25.02;
    EXPECT_EQ(audioError([&] { library.saveRevision(late); }), Case::invalidData);
    AudioTranscriptionRevision overlapping =
        revisionOf(source, Instant{40}, {note(1, 60, 0, 2), note(2, 60, 1, 3)});
    EXPECT_EQ(audioError([&] { library.saveRevision(overlapping); }), Case::overlappingNotes);
    AudioTranscriptionRevision orphan = revisionOf(source, Instant{40});
    orphan.sourceID = std::string(64, 'b');
    EXPECT_THROW(library.saveRevision(orphan), FileError);

    // A revision filed under the wrong recording fails the recording's listing.
    const AudioSource other = library.importSource(recording("other"), "Other", "wav", 30);
    // Written by hand, because saving would file it under the recording it names.
    writeFile(library.root() / id / "Revisions" / "moved.json", encodeJson(revisionOf(other, Instant{50})));
    EXPECT_EQ(audioError([&] { library.revisions(id); }), Case::invalidData);
    EXPECT_EQ(audioError([&] { library.verifyAll(); }), Case::invalidData);
}

TEST_F(AudioSongLibraryTest, FindsTheNewestRevisionMadeIntoAMIDIFile) {
    const std::string midiID(64, 'c');
    now = Instant{10};
    const AudioSource older = library.importSource(take, "Older", "wav", 30);
    now = Instant{20};
    const AudioSource newer = library.importSource(recording("newer"), "Newer", "wav", 30);
    EXPECT_EQ(library.revisionForMIDI(midiID), std::nullopt);

    // This revision has the latest time of all, 500, but belongs to the older recording. The
    // expected answer is the one made at 200, so the newest recording decides first and the
    // revision's time only within it.
    AudioTranscriptionRevision inOlder = revisionOf(older, Instant{500});
    inOlder.midiID = midiID;
    AudioTranscriptionRevision newerEarly = revisionOf(newer, Instant{100});
    newerEarly.midiID = midiID;
    AudioTranscriptionRevision newerLate = revisionOf(newer, Instant{200});
    newerLate.midiID = midiID;
    // Newer than the expected match but without a MIDI id, so it must be passed over.
    AudioTranscriptionRevision unrelated = revisionOf(newer, Instant{300});
    for (const auto& revision : {inOlder, newerEarly, newerLate, unrelated})
        library.saveRevision(revision);
    EXPECT_EQ(library.revisionForMIDI(midiID), newerLate);
    EXPECT_EQ(library.revisionForMIDI(std::string(64, 'd')), std::nullopt);
    library.verifyAll();

    writeFile(library.sourceFileURL(older), "changed");
    EXPECT_EQ(audioError([&] { library.verifyAll(); }), Case::changedSource);
}

TEST(AudioRevisionMIDIExport, WritesOneNoteExactly) {
    AudioTranscriptionRevision revision =
        AudioTranscriptionRevision::make(std::string(64, 'a'), AudioPart::instrument,
                                         {note(1, 60, 0, 0.5, 1)}, 0, 10, 0.5, 21, 108, Instant{0});
    const std::string name = "Estimated single instrument";
    const std::string label = "A50 revision " + revision.id.text();
    // The name's length is a variable-length quantity, which takes a single byte below 128; a name
    // of 128 bytes or more would need another encoding here. The same holds for the label.
    SMFBytes track{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x03, std::uint8_t(name.size())};
    track.insert(track.end(), name.begin(), name.end());
    track.insert(track.end(), {0x00, 0xFF, 0x7F, std::uint8_t(label.size())});
    track.insert(track.end(), label.begin(), label.end());
    // The note lasts 0.5 seconds, which is 480 ticks at 960 a second. As a variable-length
    // quantity that is 3 × 128 + 96, hence the bytes 0x83 and 0x60.
    track.insert(track.end(), {0x00, 0x90, 0x3C, 0x7F, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(revision.midiFileData(), header(0, 1) + chunk("MTrk", track));

    revision.notes.clear();
    EXPECT_EQ(audioError([&] { revision.midiFileData(); }), Case::noNotes);
    // The notes are still empty, yet the answer changes: validation runs before the check for
    // missing notes.
    revision.sensitivity = 1;
    EXPECT_EQ(audioError([&] { revision.midiFileData(); }), Case::invalidData);
}

TEST(AudioRevisionMIDIExport, OrdersReleasesFirstAndKeepsEveryNoteAudibleAndAtLeastOneTickLong) {
    // The notes are out of time order on purpose. Strength times 127 is cut, not rounded: 0.999
    // gives 126.87 and so 126, and 0.5 gives 63. Strength 0 is raised to 1, because a note-on with
    // velocity 0 counts as a release in MIDI.
    AudioTranscriptionRevision revision =
        AudioTranscriptionRevision::make(std::string(64, 'a'), AudioPart::bass,
                                         {note(1, 62, 0.5, 1.0, 0.5), note(2, 60, 0.5, 1.0, 0),
                                          note(3, 60, 0, 0.5, 0.999), note(4, 64, 1, 1.0004, 1)},
                                         0, 10, 0.5, 21, 108, Instant{0});
    const ImportedMIDIFile file = StandardMIDIFile::parse(revision.midiFileData());
    EXPECT_EQ(file.trackNames, (std::vector<std::optional<std::string>>{"Estimated bass line"}));
    // 960 ticks a second; the 0.4 ms note would round to nothing and lasts one tick.
    const std::vector<ImportedMIDINote> expected{
        {{0, 0}, 60, 126, 0, 480},
        {{0, 0}, 60, 1, 480, 960},
        {{0, 0}, 62, 63, 480, 960},
        {{0, 0}, 64, 127, 960, 961},
    };
    EXPECT_EQ(file.notes, expected);
    // At tick 480 the first C is released before the second is struck.
    const Bytes bytes = revision.midiFileData();
    const std::array<std::uint8_t, 3> release{0x80, 60, 0x00};
    // Velocity 1 picks out the second C, whose strength is 0; the first was struck with 126.
    const std::array<std::uint8_t, 3> strike{0x90, 60, 0x01};
    EXPECT_LT(std::search(bytes.begin(), bytes.end(), release.begin(), release.end()),
              std::search(bytes.begin(), bytes.end(), strike.begin(), strike.end()));
}

TEST(AudioRevisionMIDIExport, RoundTripsManyNotesThroughTheReader) {
    // A fixed seed, so a failure can be repeated with the same standard library.
    std::mt19937 random(11);
    std::vector<TranscribedNote> notes;
    double time = 0;
    // A pitch returns after 48 notes. Starts advance by 0.01 seconds on average, so that takes
    // about 0.48 seconds, while a note lasts at most 0.2; notes of one key therefore stay apart.
    // All 2,000 end within about 40 seconds, inside the 90-second passage.
    for (int i = 0; i < 2000; ++i) {
        const double start = time + std::uniform_real_distribution<double>(0, 0.02)(random);
        const double end = start + std::uniform_real_distribution<double>(0.01, 0.2)(random);
        notes.push_back(
            note(i, 36 + i % 48, start, end, std::uniform_real_distribution<double>(0, 1)(random)));
        // The next start is measured from this start and not from the end, so notes of different
        // keys overlap freely.
        time = start;
    }
    AudioTranscriptionRevision revision = AudioTranscriptionRevision::make(
        std::string(64, 'a'), AudioPart::vocals, notes, 0, 90, 0.5, 21, 108, Instant{0});
    revision.reviewedBPM = 90;
    const ImportedMIDIFile file = StandardMIDIFile::parse(revision.midiFileData());

    const double tempo = 666'667; // 60,000,000 / 90, rounded
    ASSERT_EQ(file.tempoMap.size(), 1u);
    EXPECT_DOUBLE_EQ(file.tempoMap[0].bpm, 60'000'000.0 / tempo);
    EXPECT_EQ(file.meterMap, (std::vector<MeterChange>{{0, 4, 4}}));
    EXPECT_EQ(file.pulsesPerQuarter, 480);
    EXPECT_EQ(file.trackNames, (std::vector<std::optional<std::string>>{"Estimated sung melody"}));

    // The file holds whole microseconds per quarter, so the rate is 719.99964 ticks a second and
    // not 720. Expected ticks have to use the rounded tempo, or a time close to half a tick could
    // round the other way.
    const double ticksPerSecond = 480'000'000.0 / tempo;
    std::vector<ImportedMIDINote> expected;
    for (const TranscribedNote& n : notes) {
        const auto start = static_cast<std::uint64_t>(std::llround(n.start * ticksPerSecond));
        // Mirrors the rule that a note lasts at least one tick, even when both ends round to the
        // same one.
        const auto end = std::max<std::uint64_t>(std::llround(n.end * ticksPerSecond), start + 1);
        const auto velocity = std::clamp(static_cast<int>(n.strength * 127), 1, 127);
        expected.push_back({{0, 0}, std::uint8_t(n.pitch), std::uint8_t(velocity), start, end});
    }
    // Both lists are sorted by the same key. Start and pitch identify a note, since two notes of
    // one key at one tick would overlap.
    std::ranges::sort(expected, {},
                      [](const ImportedMIDINote& n) { return std::pair(n.startTick, n.pitch); });
    std::vector<ImportedMIDINote> read = file.notes;
    std::ranges::sort(read, {}, [](const ImportedMIDINote& n) { return std::pair(n.startTick, n.pitch); });
    EXPECT_EQ(read, expected);
}

} // namespace
} // namespace tonemoor
