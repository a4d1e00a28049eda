/*
 * Runs the imported MIDI library against a temporary folder and checks both what its calls return
 * and the exact bytes left on disk. Imported bytes are stored under their digest as a .mid file
 * beside a .json record, and later calls reload that record, change it and write it back whole.
 * The fixture shares one library, one settable clock and one sample piece with its digest; its
 * helpers read the record again from disk, so a test sees what was saved and not what was held in
 * memory. Fault hooks make chosen file operations fail, to show that a refused or failed call
 * leaves the earlier record as it was.
 */
#include "core/libraries/ImportedMIDILibrary.h"

#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/MIDIFileImportError.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Case = ImportedMIDILibraryError::Case;

// The library error a call raises, or no value when it raises none.
std::optional<Case> libraryError(const std::function<void()>& call) {
    // Only the library's own error type is turned into a value. A FileError or MIDIFileImportError
    // passes through and fails the test, so a platform failure cannot be mistaken for a refusal;
    // tests that expect those use EXPECT_THROW instead.
    try {
        call();
    } catch (const ImportedMIDILibraryError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

class ImportedMIDILibraryTest : public ::testing::Test {
protected:
    std::span<const std::uint8_t> bytes(const SMFBytes& data) { return data; }

    // The default import date, 100, differs from the fixture clock's 5000, so a receipt dated by
    // the wrong source shows up in a comparison.
    StoredMIDIFile importPiece(const std::string& name = "song.mid", Instant at = Instant{100}) {
        return library.importFile(piece, name, at);
    }
    std::string importPieceBytes(const SMFBytes& data) {
        return library.importFile(data, "x.mid", Instant{1}).id;
    }

    // Reads the record from disk on each call, so two calls in one test can differ when a write
    // lies between them. It follows the current value of `id`, which a test may point at another
    // piece, and value() throws when the record has no receipt list at all.
    std::vector<ImportWorkflowReceipt> receipts() { return library.metadata(id).workflowReceipts.value(); }

    std::vector<ImportWorkflowAction> receiptActions() {
        std::vector<ImportWorkflowAction> actions;
        for (const ImportWorkflowReceipt& receipt : receipts())
            actions.push_back(receipt.action);
        return actions;
    }

    // Rebuilds the arrangement from the stored choices and the stored file, then takes its digest.
    // It needs choices that can be arranged: with none saved, or with support parts alone, there
    // is no arrangement and value() throws.
    std::string currentArrangementID() {
        const auto loaded = library.load(id);
        const auto track = ImportWorkflow::practiceArrangement(loaded.metadata, loaded.file);
        return ImportedMIDILibrary::arrangementID(track.value()).value();
    }

    // Writes a record without going through the library's checks or its receipt handling, so a
    // test can plant a state that the library's own calls would not produce.
    void writeRecord(const StoredMIDIFile& record) {
        Files::writeAtomically(library.recordFilePath(record.id), encodeJson(record));
    }

    // The order of these members matters. `library` is built from `folder` and its clock reads
    // `now`, and `id` is computed from `piece`, so each must come after what it uses. The clock
    // captures `this` and reads `now` when called, which lets a test move time forward by
    // assigning to it.
    TemporaryFolder folder;
    Instant now{5000};
    ImportedMIDILibrary library{folder / "data" / "ImportedMIDI/", [this] { return now; }};
    SMFBytes piece = twoHandPiece();
    std::string id = digestOf(piece);
};

// The root was given with a trailing slash and is expected back without one. The import name is a
// path, of which the record keeps the last component.
TEST_F(ImportedMIDILibraryTest, ImportsBytesUnderTheirDigestWithOneImportedReceipt) {
    EXPECT_EQ(library.root(), folder / "data" / "ImportedMIDI");
    const StoredMIDIFile record = importPiece("Downloads/set/song.mid", Instant{100.5});
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.originalName, "song.mid");
    EXPECT_EQ(record.importedAt, Instant{100.5});
    EXPECT_EQ(record.byteCount, static_cast<std::int64_t>(piece.size()));
    // A fresh import has exactly one receipt, with no arrangement named in it, because no parts
    // have been chosen yet. The choices and practice fields stay unset and are not filled with
    // defaults.
    ASSERT_EQ(record.workflowReceipts->size(), 1u);
    const ImportWorkflowReceipt& imported = record.workflowReceipts->front();
    EXPECT_EQ(imported.action, ImportWorkflowAction::imported);
    EXPECT_EQ(imported.recordedAt, Instant{100.5}); // the import's date, not the clock's
    EXPECT_EQ(imported.fileID, id);
    EXPECT_FALSE(imported.arrangementID);
    EXPECT_FALSE(record.partChoices || record.arrangementMode || record.practiceSpeed ||
                 record.practiceResults);

    // The MIDI bytes are stored unchanged, since their digest is their file name. The record file
    // holds exactly the encoded record, so later tests can compare whole files to prove that
    // nothing was written.
    EXPECT_EQ(contentsOf(library.midiFilePath(id)), std::string(piece.begin(), piece.end()));
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), encodeJson(record));
    EXPECT_EQ(library.metadata(id), record);
    const auto loaded = library.load(id);
    EXPECT_EQ(loaded.metadata, record);
    EXPECT_EQ(loaded.file.notes.size(), std::size_t(melodyNoteCount + accompanimentNoteCount));
    // Nothing but the two files, and no temporary file left visible.
    EXPECT_EQ(Files::names(library.root()), (std::vector<std::string>{id + ".json", id + ".mid"}));
}

TEST_F(ImportedMIDILibraryTest, ReimportingEqualBytesKeepsTheFirstRecordAndWritesNothing) {
    const StoredMIDIFile first = importPiece("first.mid", Instant{100});
    const std::string recordBytes = contentsOf(library.recordFilePath(id));
    // The second import passes another name and date, yet the whole first record comes back. Equal
    // bytes mean an equal digest and so the same entry, and the first import's name and date win.
    EXPECT_EQ(library.importFile(piece, "second.mid", Instant{200}), first);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), recordBytes);

    // A record without an "imported" receipt, as another writer might leave it, gains one.
    StoredMIDIFile stripped = first;
    // The list is emptied but still present. The practice speed is set as well, to show that
    // adding the missing receipt keeps the rest of the record.
    stripped.workflowReceipts = std::vector<ImportWorkflowReceipt>{};
    stripped.practiceSpeed = 0.75;
    writeRecord(stripped);
    const StoredMIDIFile restored = library.importFile(piece, "third.mid", Instant{300});
    EXPECT_EQ(restored.originalName, "first.mid");
    EXPECT_EQ(restored.practiceSpeed, 0.75);
    ASSERT_EQ(restored.workflowReceipts->size(), 1u);
    // The restored receipt carries the date of the import that added it, 300, while the record
    // keeps the name from the first import.
    EXPECT_EQ(restored.workflowReceipts->front().recordedAt, Instant{300});
    EXPECT_EQ(library.metadata(id), restored);

    // Without a record, the stored bytes are kept and a new record is written.
    fs::remove(library.recordFilePath(id));
    // An unchanged modification time shows that the MIDI file was not rewritten. Comparing
    // contents could not tell, as a rewrite would put the same bytes there.
    const auto midiTime = fs::last_write_time(library.midiFilePath(id));
    const StoredMIDIFile renewed = library.importFile(piece, "fourth.mid", Instant{400});
    EXPECT_EQ(renewed.originalName, "fourth.mid");
    EXPECT_EQ(renewed.importedAt, Instant{400});
    EXPECT_EQ(fs::last_write_time(library.midiFilePath(id)), midiTime);
}

// The mark survives only when both imports were made by the content. One import by the learner,
// before or after the content's, settles the record as the learner's.
TEST_F(ImportedMIDILibraryTest, OnlyARecordTheContentsOwnImportMakesCarriesTheContentMark) {
    // The learner's record is marked theirs, and is never claimed by the content. The pack's
    // asset "media/my-own-song.mid" gives its copy the very name of the learner's file.
    using Importer = ImportedMIDILibrary::Importer;
    const auto nameOf = [](Importer by) {
        return by == Importer::content ? "media/my-own-song.mid" : "my-own-song.mid";
    };
    struct Case {
        const char* name;
        Importer first;
        Importer then;
        bool marked;
    };
    const Case cases[] = {
        {"the content's copy, brought again", Importer::content, Importer::content, true},
        {"the learner's file, then the content's", Importer::learner, Importer::content, false},
        {"the content's copy, then the learner's import", Importer::content, Importer::learner, false},
        {"the learner's file, imported again", Importer::learner, Importer::learner, false},
    };
    // Both tails rely on the mark being the last key in the encoded record. A learner's import
    // writes an explicit false, which differs from a record that has no mark at all; the settling
    // of earlier records depends on that difference.
    const std::string markTail = R"(,"contentCopy":true})";
    const std::string learnerTail = R"(,"contentCopy":false})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty library. With the previous case's record still there, its first
        // import would count as a second one.
        fs::remove_all(library.root());
        const StoredMIDIFile made = library.importFile(piece, nameOf(c.first), Instant{100}, c.first);
        EXPECT_EQ(made.isContentCopy(), c.first == Importer::content);
        EXPECT_EQ(contentsOf(library.recordFilePath(id)).ends_with(markTail), c.first == Importer::content);

        const StoredMIDIFile after = library.importFile(piece, nameOf(c.then), Instant{200}, c.then);
        EXPECT_EQ(after.isContentCopy(), c.marked);
        EXPECT_EQ(contentsOf(library.recordFilePath(id)).ends_with(c.marked ? markTail : learnerTail), true);
        EXPECT_EQ(library.metadata(id), after);
        // Nothing else of the record changes hands.
        StoredMIDIFile unmarked = made;
        // Copies the later mark onto the first record and compares the two whole, so a change to
        // the name, date or receipts in the second import would fail here.
        unmarked.contentCopy = after.contentCopy;
        EXPECT_EQ(after, unmarked);
        EXPECT_EQ(library.list().files, std::vector{after});
    }
}

// A release before the content mark wrote the content's copies as it wrote the learner's files,
// without it. Those settled now are a copy the content makes, under the name its import gives
// it, over the bytes that content brings; the rest stay the learner's, and run again the
// settling changes nothing.
TEST_F(ImportedMIDILibraryTest, RecordsFromBeforeTheContentMarkAreSettledByTheirNameAndBytes) {
    using Copy = ImportedMIDILibrary::ContentCopyName;
    // Makes a record as it looked without the mark: it imports normally, clears the mark and
    // writes the record back past the library. Resetting matters, because an import without a
    // named importer stores false, and false is already a settled answer.
    const auto earlier = [&](const SMFBytes& data, const std::string& name) {
        StoredMIDIFile record = library.importFile(data, name, Instant{100});
        record.contentCopy.reset();
        writeRecord(record);
        return record.id;
    };
    // Each variant gives different bytes and so a digest and a record of its own. This lets one
    // call settle all the cases side by side.
    const SMFBytes curatedBytes = twoHandPiece(1);
    const SMFBytes lessonBytes = twoHandPiece(2);
    const SMFBytes renamedBytes = twoHandPiece(3);
    const SMFBytes alteredBytes = twoHandPiece(4);
    const std::string curated = earlier(curatedBytes, "Ode to Joy \u00b7 A50 v1.0.0.mid");
    const std::string curatedRecord = contentsOf(library.recordFilePath(curated));
    const std::string lesson = earlier(lessonBytes, "lantern-duet.mid");
    const std::string renamed = earlier(renamedBytes, "My duet.mid");
    const std::string altered = earlier(alteredBytes, "theme.mid");
    const std::string own = earlier(piece, "song.mid");
    // This record keeps its explicit false. Its name and bytes both match an entry in the list
    // below, so the stored mark alone is what keeps it from being claimed.
    const std::string learners = library.importFile(twoHandPiece(5), "march.mid", Instant{100}).id;
    SMFBytes changed = alteredBytes;
    // Flips one bit near the end, so the length stays the same and the stored bytes no longer have
    // the digest they are filed under. The name still matches, which leaves the bytes as the
    // reason this record is passed over.
    changed[changed.size() - 5] ^= 1;
    writeFile(library.midiFilePath(altered), std::string(changed.begin(), changed.end()));
    // The first two entries qualify, one by its plain name and one by the last component of a
    // path. The others fail on one point each: another name, altered bytes, a record already
    // marked false, a piece that was never imported, and an identifier that is not valid. None of
    // these counts as an error.
    const std::vector<Copy> copies{
        {curated, "Ode to Joy \u00b7 A50 v1.0.0.mid"},
        {lesson, "media/lantern-duet.mid"},
        {renamed, "media/duet.mid"},
        {altered, "media/theme.mid"},
        {learners, "media/march.mid"},
        {digestOf(twoHandPiece(6)), "media/never-practised.mid"},
        {"not an identifier", "x.mid"},
    };

    const auto marking = library.markEarlierContentCopies(copies);
    // Digests cannot be ordered by looking at the pieces, so the expected pair is sorted here to
    // match a result in ascending order of identifier.
    EXPECT_EQ(marking.marked,
              (std::vector<std::string>{std::min(curated, lesson), std::max(curated, lesson)}));
    EXPECT_EQ(marking.errors, std::vector<std::string>{});
    EXPECT_EQ(library.metadata(curated).contentCopy, true);
    EXPECT_EQ(library.metadata(lesson).contentCopy, true);
    for (const std::string& theirs : {renamed, altered, own})
        EXPECT_EQ(library.metadata(theirs).contentCopy, std::nullopt)
            << library.metadata(theirs).originalName;
    EXPECT_EQ(library.metadata(learners).contentCopy, false);
    // Nothing else of a marked record changes.
    StoredMIDIFile unmarked = library.metadata(curated);
    // Clearing the mark again and encoding the record must give the very bytes that stood on disk
    // before the settling.
    unmarked.contentCopy.reset();
    EXPECT_EQ(encodeJson(unmarked), curatedRecord);

    // Modification times are noted for the whole folder before the second run. An equal time on
    // each entry shows that nothing was rewritten, even with the same contents.
    const auto before = Files::walk(library.root());
    std::map<std::string, fs::file_time_type> times;
    for (const FileEntry& entry : before)
        times[entry.relativePath.string()] = fs::last_write_time(library.root() / entry.relativePath);
    EXPECT_EQ(library.markEarlierContentCopies(copies), ImportedMIDILibrary::ContentCopyMarking{});
    for (const auto& [name, time] : times)
        EXPECT_EQ(fs::last_write_time(library.root() / name), time) << name;

    // A mark that cannot be written leaves the record whole and unmarked, and says so.
    const std::string failing = earlier(twoHandPiece(7), "hymn.mid");
    const std::string recordBefore = contentsOf(library.recordFilePath(failing));
    {
        // The hook returns an error number to make an operation fail, or 0 to let it go ahead.
        // Atomic writes go first to a hidden file whose name begins with a dot and the identifier,
        // so matching that prefix fails this record's write and no other. The braces end the hook
        // before the retry below.
        const Files::FaultHookScope full([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::write && path.filename().string().starts_with("." + failing)
                       ? ENOSPC
                       : 0;
        });
        const auto refused = library.markEarlierContentCopies({{failing, "media/hymn.mid"}});
        EXPECT_EQ(refused.marked, std::vector<std::string>{});
        ASSERT_EQ(refused.errors.size(), 1u);
        // The failure is reported as text that starts with the record's identifier and is not
        // thrown, so one record that cannot be written need not stop the others in the same call.
        EXPECT_TRUE(refused.errors.front().starts_with(failing + ": ")) << refused.errors.front();
    }
    EXPECT_EQ(contentsOf(library.recordFilePath(failing)), recordBefore);
    // With the hook gone the same request succeeds, so a failed mark can simply be tried again on
    // the next run.
    EXPECT_EQ(library.markEarlierContentCopies({{failing, "media/hymn.mid"}}).marked, std::vector{failing});
}

TEST_F(ImportedMIDILibraryTest, AnImportedReceiptIsAddedAfterTheOthersWithinTheReadLimit) {
    const StoredMIDIFile first = importPiece();
    // Plants a record with `count` receipts, none of them an "imported" one, dated 0, 1, 2 and so
    // on, so the last in the list is the newest.
    const auto recordWith = [&](std::size_t count) {
        StoredMIDIFile record = first;
        record.workflowReceipts = std::vector<ImportWorkflowReceipt>{};
        for (std::size_t i = 0; i < count; ++i)
            record.workflowReceipts->push_back({Uuid::generate(), ImportWorkflowAction::rangeReviewed,
                                                Instant{double(i)}, id, std::string(64, 'a')});
        writeRecord(record);
        return record;
    };
    const StoredMIDIFile two = recordWith(2);
    const StoredMIDIFile appended = library.importFile(piece, "again.mid", Instant{900});
    ASSERT_EQ(appended.workflowReceipts->size(), 3u);
    EXPECT_EQ((*appended.workflowReceipts)[0], (*two.workflowReceipts)[0]);
    // With two receipts there is room for all, and the new one goes to the end: 2 + 1 = 3.
    EXPECT_EQ(appended.workflowReceipts->back().action, ImportWorkflowAction::imported);

    // A record restored with 64 receipts stays readable: the import keeps the newest 60 others.
    const StoredMIDIFile full = recordWith(64);
    const StoredMIDIFile trimmed = library.importFile(piece, "again.mid", Instant{900});
    // Of the 64 planted receipts the four oldest, dated 0 to 3, are dropped and 60 stay, so with
    // the import's own receipt there are 61. Here that receipt stands first and the newest planted
    // one stays last.
    ASSERT_EQ(trimmed.workflowReceipts->size(), 61u);
    EXPECT_EQ(trimmed.workflowReceipts->front().action, ImportWorkflowAction::imported);
    EXPECT_EQ(trimmed.workflowReceipts->back(), full.workflowReceipts->back());
    EXPECT_EQ(library.metadata(id), trimmed);
}

// The bytes are parsed before the library touches the disk, so even the root folder is not created
// for a file it cannot read.
TEST_F(ImportedMIDILibraryTest, RefusesUnreadableMIDIWithoutWritingAnything) {
    const SMFBytes notMIDI{'R', 'I', 'F', 'F', 0, 0, 0, 0};
    EXPECT_THROW(library.importFile(notMIDI, "song.mid", Instant{1}), MIDIFileImportError);
    EXPECT_FALSE(fs::exists(library.root()));
}

TEST_F(ImportedMIDILibraryTest, ChangedStoredBytesBlockLoadingAndTheirOwnReimport) {
    importPiece();
    SMFBytes changed = piece;
    changed[changed.size() - 5] ^= 1; // a note's velocity: still a readable file
    writeFile(library.midiFilePath(id), std::string(changed.begin(), changed.end()));
    // The changed file still parses as MIDI, so comparing the digest is what reveals the change.
    EXPECT_EQ(libraryError([&] { library.load(id); }), Case::alteredFile);
    // Importing the original bytes again does not repair the altered file. It is refused, and the
    // stored bytes are left for the user to deal with.
    EXPECT_EQ(libraryError([&] { library.importFile(piece, "song.mid", Instant{2}); }), Case::alteredFile);
    EXPECT_EQ(libraryError([&] { library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id); }),
              Case::alteredFile);

    // Same digest name, other length: refused by the byte count before the bytes are parsed.
    StoredMIDIFile record = library.metadata(id);
    // The right bytes are put back first, so the digest matches again and the record's byte count,
    // one too high, is the only thing left to refuse.
    writeFile(library.midiFilePath(id), std::string(piece.begin(), piece.end()));
    record.byteCount += 1;
    writeRecord(record);
    EXPECT_EQ(libraryError([&] { library.load(id); }), Case::alteredFile);

    fs::remove(library.midiFilePath(id));
    EXPECT_EQ(libraryError([&] { library.load(id); }), Case::missingFile);
}

TEST_F(ImportedMIDILibraryTest, ReadsRecordsOnlyUnderValidNamesWithinTheSizeLimit) {
    importPiece();
    const std::string good = contentsOf(library.recordFilePath(id));
    const std::string other = std::string(64, 'c');
    // `prepare` runs on a good record just before the read, and an empty `expected` means the read
    // succeeds. The size cases pad the record with trailing spaces, which JSON allows, so length
    // alone decides: 131,071 bytes are read and 131,072 are refused. The "no record" case must
    // come before the last one, which creates a file under that same identifier.
    const struct {
        const char* name;
        std::string id;
        std::function<void()> prepare;
        std::optional<Case> expected;
    } cases[] = {
        {"valid", id, [] {}, std::nullopt},
        {"upper-case identifier", std::string(64, 'A'), [] {}, Case::invalidID},
        {"63 digits", std::string(63, 'a'), [] {}, Case::invalidID},
        {"65 digits", std::string(65, 'a'), [] {}, Case::invalidID},
        {"path in the identifier", "../" + std::string(61, 'a'), [] {}, Case::invalidID},
        {"no record", other, [] {}, Case::missingFile},
        {"one byte below the limit", id,
         [&] { writeFile(library.recordFilePath(id), good + std::string(131'071 - good.size(), ' ')); },
         std::nullopt},
        {"at the limit", id,
         [&] { writeFile(library.recordFilePath(id), good + std::string(131'072 - good.size(), ' ')); },
         Case::alteredFile},
        {"not JSON", id, [&] { writeFile(library.recordFilePath(id), "{\"id\":"); }, Case::alteredFile},
        {"wrong type", id,
         [&] {
             std::string changed = good;
             // The quoted name is 10 characters long with its quotes. Putting a bare 7 in its
             // place leaves valid JSON whose name field has the wrong type.
             changed.replace(changed.find("\"song.mid\""), 10, "7");
             writeFile(library.recordFilePath(id), changed);
         },
         Case::alteredFile},
        {"record of another file", other, [&] { writeFile(library.recordFilePath(other), good); },
         Case::alteredFile},
    };
    for (const auto& c : cases) {
        // Restores the good record first, since an earlier case may have overwritten it.
        writeFile(library.recordFilePath(id), good);
        c.prepare();
        EXPECT_EQ(libraryError([&] { library.metadata(c.id); }), c.expected) << c.name;
    }

    // A record that cannot be read at all passes the platform's error on.
    fs::remove(library.recordFilePath(id));
    // A folder stands where the record should be, so the name exists but cannot be read as a file.
    // This gives a FileError and not one of the library's own cases.
    fs::create_directory(library.recordFilePath(id));
    EXPECT_THROW(library.metadata(id), FileError);
}

TEST_F(ImportedMIDILibraryTest, ListingCollectsDamagedEntriesWithoutStopping) {
    // Listing a root that does not exist gives an empty result, and reading must not create the
    // folder.
    ImportedMIDILibrary missing(folder / "nowhere");
    EXPECT_EQ(missing.list(), ImportedMIDILibrary::Listing{});
    EXPECT_TRUE(missing.loadAllMetadata().empty());
    EXPECT_FALSE(fs::exists(folder / "nowhere"));

    const StoredMIDIFile older = importPiece("older.mid", Instant{10});
    const SMFBytes second = twoHandPiece(1);
    const StoredMIDIFile newer = library.importFile(second, "newer.mid", Instant{20});
    // Sixty-four hexadecimal digits make a valid identifier, so this entry fails on its contents,
    // while "notes.json" below fails on its name.
    const std::string damaged(64, 'd');
    writeFile(library.root() / (damaged + ".json"), "not json");
    writeFile(library.root() / "notes.json", "{}");
    // None of these last entries is reported: a hidden file, an extension in capitals, another
    // file type, and a folder named like a record inside a subfolder. The listing takes visible
    // .json names directly in the root and does not go deeper.
    writeFile(library.root() / ".hidden.json", "{}");
    writeFile(library.root() / "upper.JSON", "{}");
    writeFile(library.root() / "readme.txt", "hello");
    fs::create_directories(library.root() / "AudioSources" / "x.json");

    const ImportedMIDILibrary::Listing listing = library.list();
    EXPECT_EQ(listing.files, (std::vector{newer, older}));
    EXPECT_EQ(listing.errors,
              (std::vector<std::string>{
                  damaged + ".json: The saved MIDI file no longer matches its original content.",
                  "notes.json: The saved MIDI identifier is invalid."}));
    // Only a valid identifier can be listed here, as "notes.json" has none to give; that entry
    // appears among the errors alone.
    EXPECT_EQ(listing.damagedIDs, std::vector{damaged});

    // The strict listing stops at the first damaged record.
    EXPECT_EQ(libraryError([&] { library.loadAllMetadata(); }), Case::alteredFile);
    fs::remove(library.root() / (damaged + ".json"));
    EXPECT_EQ(libraryError([&] { library.loadAllMetadata(); }), Case::invalidID);
    fs::remove(library.root() / "notes.json");
    EXPECT_EQ(library.loadAllMetadata(), (std::vector{newer, older}));
}

TEST_F(ImportedMIDILibraryTest, StrictListingOrdersEqualDatesByIdentifier) {
    const StoredMIDIFile a = importPiece("a.mid", Instant{10});
    const SMFBytes otherPiece = twoHandPiece(2);
    const StoredMIDIFile b = library.importFile(otherPiece, "b.mid", Instant{10});
    const StoredMIDIFile newest = library.importFile(twoHandPiece(3), "c.mid", Instant{11});
    // Which of the two digests is smaller cannot be told from the pieces, so the expected order is
    // worked out here: newest date first, then ascending identifier for equal dates.
    const auto [first, second] = a.id < b.id ? std::pair(a, b) : std::pair(b, a);
    EXPECT_EQ(library.loadAllMetadata(), (std::vector{newest, first, second}));
}

TEST_F(ImportedMIDILibraryTest, DeletingRemovesTheRecordFirstAndNeverStrandsTheBytes) {
    EXPECT_EQ(libraryError([&] { library.deleteFile(std::string(64, 'F')); }), Case::invalidID);

    importPiece();
    // Without a record the deletion fails at its first step, before the bytes are touched. The
    // import that follows finds those bytes and writes a new record for them.
    fs::remove(library.recordFilePath(id));
    EXPECT_THROW(library.deleteFile(id), FileError);
    EXPECT_TRUE(fs::exists(library.midiFilePath(id)));

    importPiece();
    library.deleteFile(id);
    EXPECT_TRUE(Files::names(library.root()).empty());

    // A record alone is removed.
    importPiece();
    fs::remove(library.midiFilePath(id));
    library.deleteFile(id);
    EXPECT_TRUE(Files::names(library.root()).empty());

    // A folder where the bytes belong: nothing is removed.
    importPiece();
    // Something other than a file under the MIDI name is noticed before the record is removed, so
    // a refused deletion leaves the entry listed.
    fs::rename(library.midiFilePath(id), folder / "moved.mid");
    fs::create_directory(library.midiFilePath(id));
    EXPECT_EQ(libraryError([&] { library.deleteFile(id); }), Case::alteredFile);
    EXPECT_TRUE(fs::exists(library.recordFilePath(id)));
}

TEST_F(ImportedMIDILibraryTest, AFailedRemovalOfTheBytesPutsTheRecordBack) {
    importPiece();
    const std::string record = contentsOf(library.recordFilePath(id));
    const fs::path midi = library.midiFilePath(id);
    {
        // Lets the record be removed and fails only the removal of the MIDI file, which comes
        // after it. The library must then write the record back, or the bytes would stay with
        // nothing listing them.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::remove && path == midi ? EIO : 0;
        });
        try {
            library.deleteFile(id);
            ADD_FAILURE() << "the removal should fail";
        } catch (const FileError& error) {
            EXPECT_EQ(error.path(), midi);
        }
    }
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), record);
    EXPECT_TRUE(fs::exists(midi));

    // When the record cannot be written back either, that failure is the one reported.
    {
        // Also refuses to open the hidden temporary file through which the record would be written
        // back, so both the removal and its undoing fail.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            if (operation == FileOperation::remove && path == midi)
                return EIO;
            return operation == FileOperation::open && path.filename().native().starts_with("." + id) ? ENOSPC
                                                                                                      : 0;
        });
        try {
            library.deleteFile(id);
            ADD_FAILURE() << "the removal should fail";
        } catch (const FileError& error) {
            // The error names the record and not the temporary file that could not be opened, and
            // carries the code of the second failure, ENOSPC, in place of the removal's EIO.
            EXPECT_EQ(error.path(), library.recordFilePath(id));
            EXPECT_EQ(error.systemCode(), ENOSPC);
        }
    }
}

TEST_F(ImportedMIDILibraryTest, PartChoicesAreCheckedSortedAndReceiptedPerArrangement) {
    importPiece();
    const std::string before = contentsOf(library.recordFilePath(id));
    // Takes one of the piece's two choices. Choices that leave out a part with notes are refused,
    // and the record on disk stays byte for byte the same.
    std::vector<MIDITrackChoice> onlyMelody{twoHandChoices()[1]};
    EXPECT_EQ(libraryError([&] { library.setPartChoices(onlyMelody, ArrangementMode::standard, id); }),
              Case::invalidChoices);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);

    now = Instant{6000};
    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);
    StoredMIDIFile record = library.metadata(id);
    // The melody stands second in the list passed in and first in the stored one, so the library
    // sorts the choices itself and does not rely on the caller's order.
    EXPECT_EQ(record.partChoices->front().source, melodySource); // sorted by track, then channel
    EXPECT_EQ(record.arrangementMode, ArrangementMode::standard);
    const std::string standardID = currentArrangementID();
    ASSERT_EQ(receipts().size(), 2u);
    EXPECT_EQ(receipts()[1].action, ImportWorkflowAction::partsSelected);
    EXPECT_EQ(receipts()[1].arrangementID, standardID);
    EXPECT_EQ(receipts()[1].recordedAt, Instant{6000});
    const Uuid firstReceipt = receipts()[1].id;

    // The same arrangement again: one receipt, the newer.
    now = Instant{7000};
    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);
    // Still two receipts: the new one takes the place of the one with the same action and
    // arrangement. It gets a fresh identifier and the clock's current time, so the earlier receipt
    // was replaced and not kept.
    ASSERT_EQ(receipts().size(), 2u);
    EXPECT_NE(receipts()[1].id, firstReceipt);
    EXPECT_EQ(receipts()[1].recordedAt, Instant{7000});

    // Another mode arranges the piece differently and keeps the earlier receipt.
    library.setPartChoices(twoHandChoices(), ArrangementMode::fullA50, id);
    EXPECT_NE(currentArrangementID(), standardID);
    EXPECT_EQ(receiptActions(),
              (std::vector{ImportWorkflowAction::imported, ImportWorkflowAction::partsSelected,
                           ImportWorkflowAction::partsSelected}));
    EXPECT_EQ(receipts()[1].arrangementID, standardID);

    // Support alone cannot be arranged: the choices are saved without a receipt.
    auto supportOnly = twoHandChoices();
    // Turns the melody into support, which leaves nothing to arrange. The three receipts from
    // earlier arrangements stay, though none of them describes the choices now stored.
    supportOnly[1].role = ImportedPartRole::support;
    library.setPartChoices(supportOnly, ArrangementMode::standard, id);
    EXPECT_EQ(library.metadata(id).partChoices->front().role, ImportedPartRole::support);
    EXPECT_EQ(receipts().size(), 3u);
}

TEST_F(ImportedMIDILibraryTest, PracticeSettingsAreCheckedAndReceiptedOnlyWithAnArrangement) {
    importPiece();
    const std::string before = contentsOf(library.recordFilePath(id));
    using Bar = std::optional<std::int64_t>;
    // Each row breaks one rule: a speed that is not offered, a start or end bar given alone, bar
    // 0, an end before its start, and a speed too high. The 0.8 lies between the accepted 0.75 and
    // 1.0, so speeds are not checked against a range alone. Bars count from 1.
    const struct {
        Bar start, end;
        double speed;
    } refused[] = {{std::nullopt, std::nullopt, 0.8},
                   {2, std::nullopt, 1.0},
                   {std::nullopt, 2, 1.0},
                   {0, 2, 1.0},
                   {3, 2, 1.0},
                   {1, 1, 1.5}};
    for (const auto& c : refused)
        EXPECT_EQ(libraryError([&] {
                      library.savePracticeSettings(c.start, c.end, c.speed, PracticePart::both,
                                                   AssessmentMode::practice, id);
                  }),
                  Case::invalidChoices);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);

    // No choices yet: the settings are saved without a receipt.
    library.savePracticeSettings(2, 2, 0.5, PracticePart::left, AssessmentMode::learn, id);
    StoredMIDIFile record = library.metadata(id);
    // Equal start and end bars are a valid range of one bar.
    EXPECT_EQ(record.practiceStartBar, 2);
    EXPECT_EQ(record.practiceEndBar, 2);
    EXPECT_EQ(record.practiceSpeed, 0.5);
    EXPECT_EQ(record.practicePart, PracticePart::left);
    EXPECT_EQ(record.practiceMode, AssessmentMode::learn);
    EXPECT_EQ(receiptActions(), std::vector{ImportWorkflowAction::imported});

    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);
    library.savePracticeSettings(std::nullopt, std::nullopt, 1.25, PracticePart::both,
                                 AssessmentMode::perform, id);
    record = library.metadata(id);
    // Passing no bars clears the ones saved before; they are not left in place. The arrangement
    // mode, which this call does not take, is kept.
    EXPECT_FALSE(record.practiceStartBar || record.practiceEndBar);
    EXPECT_EQ(record.arrangementMode, ArrangementMode::standard);
    EXPECT_EQ(receipts().back().action, ImportWorkflowAction::practiceSaved);
    EXPECT_EQ(receipts().back().arrangementID, currentArrangementID());
}

TEST_F(ImportedMIDILibraryTest, ChoicesAndSettingsTogetherAreOneWriteRefusedWholeOrReceiptedTwice) {
    importPiece();
    const std::string before = contentsOf(library.recordFilePath(id));
    std::vector<MIDITrackChoice> missingSource = twoHandChoices();
    missingSource.pop_back();
    EXPECT_EQ(libraryError([&] {
                  // The choices are valid here and the speed is not; in the next call it is the
                  // other way round. Either fault refuses both halves, so the good half is not
                  // saved by itself.
                  library.setPartChoicesAndPracticeSettings(twoHandChoices(), ArrangementMode::fullA50, std::nullopt,
                                                            std::nullopt, 0.8, PracticePart::both,
                                                            AssessmentMode::practice, id);
              }),
              Case::invalidChoices);
    EXPECT_EQ(libraryError([&] {
                  library.setPartChoicesAndPracticeSettings(missingSource, ArrangementMode::fullA50, std::nullopt,
                                                            std::nullopt, 1.0, PracticePart::both,
                                                            AssessmentMode::practice, id);
              }),
              Case::invalidChoices);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);

    library.setPartChoicesAndPracticeSettings(twoHandChoices(), ArrangementMode::fullA50, 2, 3, 0.75,
                                              PracticePart::right, AssessmentMode::perform, id);
    StoredMIDIFile together = library.metadata(id);
    EXPECT_EQ(receiptActions(), (std::vector{ImportWorkflowAction::imported, ImportWorkflowAction::partsSelected,
                                             ImportWorkflowAction::practiceSaved}));
    // Both receipts name the same arrangement, the one made from the choices saved in this very
    // call and not from what was stored before it.
    EXPECT_EQ(receipts()[1].arrangementID, currentArrangementID());
    EXPECT_EQ(receipts()[2].arrangementID, currentArrangementID());

    // The same as the two calls one after the other, receipts aside.
    id = importPieceBytes(twoHandPiece(3));
    library.setPartChoices(twoHandChoices(), ArrangementMode::fullA50, id);
    library.savePracticeSettings(2, 3, 0.75, PracticePart::right, AssessmentMode::perform, id);
    StoredMIDIFile apart = library.metadata(id);
    // Blanks the fields that must differ between two pieces imported and updated separately. The
    // byte count is not blanked, so the two sample pieces need the same length for the records to
    // compare equal.
    for (StoredMIDIFile* record : {&together, &apart}) {
        record->id.clear();
        record->originalName.clear();
        record->importedAt = {};
        record->workflowReceipts.reset();
    }
    EXPECT_EQ(together, apart);
}

TEST_F(ImportedMIDILibraryTest, ARangeReviewCountsOnlyForTheCurrentArrangement) {
    importPiece();
    // No parts have been chosen yet, so there is no current arrangement for the review to match.
    EXPECT_EQ(libraryError([&] { library.recordRangeReviewed(id, std::string(64, 'a')); }),
              Case::invalidChoices);
    library.setPartChoices(twoHandChoices(), ArrangementMode::fullA50, id);
    const std::string fullID = currentArrangementID();
    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);
    // This digest was the current one a moment ago. Changing the mode made another arrangement
    // current, so a review of the earlier one no longer counts.
    EXPECT_EQ(libraryError([&] { library.recordRangeReviewed(id, fullID); }), Case::invalidChoices);
    // The same digest in capitals is refused, as identifiers are compared exactly. The cast to
    // unsigned char is needed because toupper is undefined for negative char values.
    std::string upper = currentArrangementID();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(libraryError([&] { library.recordRangeReviewed(id, upper); }), Case::invalidChoices);

    library.recordRangeReviewed(id, currentArrangementID());
    EXPECT_EQ(receipts().back().action, ImportWorkflowAction::rangeReviewed);
    EXPECT_EQ(receipts().back().arrangementID, currentArrangementID());
}

// An untimed learn-mode take that the library records.
ImportedPracticeResult learnTake(std::string id = {}) {
    // The identifier is empty by default, so a test that records the take must give it one. Its
    // arrangement identifier is made up, and the library does not require it to match the current
    // arrangement.
    ImportedPracticeResult take;
    take.id = std::move(id);
    take.recordedAt = Instant{10};
    take.arrangementID = std::string(64, 'e');
    take.matchedNotes = 3;
    take.targetNotes = 4;
    take.passed = true;
    take.mode = AssessmentMode::learn;
    take.timed = false;
    return take;
}

TEST_F(ImportedMIDILibraryTest, PracticeResultsKeepTheNewestHundredAndRefuseConflictingTakes) {
    importPiece();
    ImportedPracticeResult take = learnTake();

    // Differs from a take that is accepted only in its identifier and in being timed, which does
    // not go with learn mode.
    ImportedPracticeResult invalid = take;
    invalid.timed = true;
    invalid.id = "bad";
    EXPECT_EQ(libraryError([&] { library.recordPracticeResult(invalid, id); }), Case::invalidChoices);

    // Records 101 takes, "take-0" to "take-100". The limit of 100 drops "take-0", which leaves
    // "take-1" first. All share one date, so the oldest is decided by the order of recording. None
    // of them adds a workflow receipt.
    for (int i = 0; i < 101; ++i) {
        take.id = "take-" + std::to_string(i);
        library.recordPracticeResult(take, id);
    }
    std::vector<ImportedPracticeResult> results = library.metadata(id).practiceResults.value();
    ASSERT_EQ(results.size(), 100u);
    EXPECT_EQ(results.front().id, "take-1");
    EXPECT_EQ(results.back().id, "take-100");
    EXPECT_EQ(receiptActions(), std::vector{ImportWorkflowAction::imported});

    // The same take again is harmless; a different one under its id is refused.
    const std::string before = contentsOf(library.recordFilePath(id));
    library.recordPracticeResult(take, id);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);
    // The identifier is still "take-100" but the matched notes go from 3 to 4. A take already held
    // is not overwritten, so this is a conflict and not an update.
    take.matchedNotes = 4;
    EXPECT_EQ(libraryError([&] { library.recordPracticeResult(take, id); }), Case::invalidChoices);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);
}

TEST_F(ImportedMIDILibraryTest, SeveralResultsAreRecordedInOneWriteOrNotAtAll) {
    importPiece();
    std::vector<ImportedPracticeResult> takes;
    for (int i = 0; i < 3; ++i)
        takes.push_back(learnTake("take-" + std::to_string(i)));
    std::vector<ImportedPracticeResult> withRefused = takes;
    // The refused take stands between two good ones, so a library that wrote the takes one by one
    // would leave the first behind and change the record.
    withRefused[1].targetNotes = 0;
    const std::string before = contentsOf(library.recordFilePath(id));
    EXPECT_EQ(libraryError([&] { library.recordPracticeResults(withRefused, id); }), Case::invalidChoices);
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);

    library.recordPracticeResult(takes[0], id);
    library.recordPracticeResults(takes, id); // the first is already held: added once
    const std::vector<ImportedPracticeResult> results = library.metadata(id).practiceResults.value();
    EXPECT_EQ(results, takes);
}

TEST_F(ImportedMIDILibraryTest, UpdatesKeepTheFirstImportedReceiptAndTheNewestSixtyOthers) {
    importPiece();
    StoredMIDIFile record = library.metadata(id);
    // A reference into the record itself, so what is added to the list below is part of what
    // writeRecord saves.
    std::vector<ImportWorkflowReceipt>& list = *record.workflowReceipts;
    const Uuid firstImported = list.front().id;
    // Sixty-two letters and two digits make a full 64-character identifier, and its ending, 00 to
    // 61, tells later which receipts were kept.
    for (int i = 0; i < 62; ++i)
        list.push_back({Uuid::generate(), ImportWorkflowAction::rangeReviewed, Instant{double(i)}, id,
                        std::string(62, 'a') + (i < 10 ? "0" : "") + std::to_string(i)});
    // A second "imported" receipt in the middle brings the list to 1 + 62 + 1 = 64. The next
    // update is expected to drop it and keep the first.
    list.insert(list.begin() + 5,
                {Uuid::generate(), ImportWorkflowAction::imported, Instant{1}, id, std::nullopt});
    ASSERT_EQ(list.size(), 64u);
    writeRecord(record);

    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);
    const std::vector<ImportWorkflowReceipt> kept = receipts();
    // The 62 planted receipts and the new one for the parts make 63 others, of which the newest 60
    // stay. Those ending in 00, 01 and 02 go, so 03 stands at index 1, 61 at index 59 and the new
    // receipt at index 60, after the first imported one at index 0.
    ASSERT_EQ(kept.size(), 61u);
    EXPECT_EQ(kept[0].id, firstImported);
    EXPECT_EQ(kept[1].arrangementID, std::string(62, 'a') + "03"); // the three oldest others dropped
    EXPECT_EQ(kept[59].arrangementID, std::string(62, 'a') + "61");
    EXPECT_EQ(kept[60].action, ImportWorkflowAction::partsSelected);
    EXPECT_EQ(std::ranges::count(kept, ImportWorkflowAction::imported, &ImportWorkflowReceipt::action), 1);
}

TEST_F(ImportedMIDILibraryTest, AFailedWriteLeavesThePreviousRecordWhole) {
    importPiece();
    const std::string before = contentsOf(library.recordFilePath(id));
    // Fails the atomic write at three of its steps in turn. The earlier record must survive each
    // one, and the folder listing at the end shows that no temporary file was left visible.
    for (const FileOperation operation : {FileOperation::write, FileOperation::sync, FileOperation::rename}) {
        Files::FaultHookScope fault(
            [&](FileOperation attempted, const fs::path&) { return attempted == operation ? EIO : 0; });
        EXPECT_THROW(library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id), FileError)
            << toRaw(operation);
    }
    EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);
    EXPECT_EQ(Files::names(library.root()), (std::vector<std::string>{id + ".json", id + ".mid"}));
}

// The library never writes a record its own reader would refuse for its size.
TEST_F(ImportedMIDILibraryTest, AnUpdateThatWouldOutgrowTheRecordIsRefusedAndTheRecordKept) {
    importPiece();
    ImportedPracticeResult take = learnTake();
    // Twenty reasons of 90 bytes add at least 1,800 bytes to each take. Seventy-three takes would
    // need 131,400 bytes for the reasons alone, over the limit of 131,072, so the size is reached
    // before the limit of 100 takes begins to drop old ones.
    take.assistanceReasons = std::vector<std::string>(20, std::string(90, 'r'));
    std::optional<Case> refused;
    int recorded = 0;
    // The counter also goes up after the refused take, so once the loop ends the takes really
    // stored number `recorded - 1`, as the check on the loaded record expects.
    for (; recorded < 100 && !refused; ++recorded) {
        take.id = "take-" + std::to_string(recorded);
        const std::string before = contentsOf(library.recordFilePath(id));
        refused = libraryError([&] { library.recordPracticeResult(take, id); });
        if (refused) {
            EXPECT_EQ(contentsOf(library.recordFilePath(id)), before);
        }
    }
    ASSERT_EQ(refused, Case::recordFull);
    EXPECT_GT(recorded, 10);
    // Strictly less, because the reader already refuses a record of exactly the limit.
    EXPECT_LT(fs::file_size(library.recordFilePath(id)), ImportedMIDILibrary::recordByteLimit);
    // The file stays reachable and its other updates still go through.
    EXPECT_EQ(library.load(id).metadata.practiceResults->size(), static_cast<std::size_t>(recorded - 1));
    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);

    // A file of 2,048 parts: their choices alone outgrow a record.
    std::vector<TrackWriter> tracks(128);
    for (TrackWriter& track : tracks) {
        for (int channel = 0; channel < 16; ++channel)
            track.noteOn(0, channel, 60, 90).noteOff(10, channel, 60);
        track.endOfTrack();
    }
    const SMFBytes crowded = smf(tracks);
    const std::string crowdedID = importPieceBytes(crowded);
    std::vector<MIDITrackChoice> choices;
    // Gives every part with notes its choice, so the update cannot be refused for leaving one out,
    // and the size of the record is what decides.
    for (const MIDITrackChannel& source : library.load(crowdedID).file.noteChannels())
        choices.push_back({source, ImportedPartRole::support, NoteHand::right, std::nullopt});
    ASSERT_EQ(choices.size(), 2048u);
    choices.front().role = ImportedPartRole::melody;
    const std::string before = contentsOf(library.recordFilePath(crowdedID));
    EXPECT_EQ(libraryError([&] { library.setPartChoices(choices, ArrangementMode::easy, crowdedID); }),
              Case::recordFull);
    EXPECT_EQ(contentsOf(library.recordFilePath(crowdedID)), before);
    EXPECT_NO_THROW(library.load(crowdedID));
}

TEST_F(ImportedMIDILibraryTest, ANameARecordCannotHoldIsRefusedBeforeAnythingIsWritten) {
    // The first name holds a lone Latin-1 byte and the second a byte that UTF-8 does not use, so
    // neither could be stored as JSON text. The third is one byte over the length limit. The check
    // comes before the root folder is created.
    for (const std::string& name : {std::string("caf\xe9.mid"), std::string("\xff"),
                                   std::string(ImportedMIDILibrary::nameByteLimit + 1, 'n')}) {
        EXPECT_EQ(libraryError([&] { importPiece(name); }), Case::invalidName) << name.size();
        EXPECT_FALSE(fs::exists(library.root())) << name.size();
    }
    // The longest name, and one whose folders are not UTF-8, are kept whole and read back.
    const std::string longest(ImportedMIDILibrary::nameByteLimit, 'n');
    EXPECT_EQ(importPiece(longest).originalName, longest);
    EXPECT_EQ(library.metadata(id).originalName, longest);
    // The entry must go before the next import: the same bytes would otherwise keep their first
    // record and its long name.
    library.deleteFile(id);
    // The folder part holds a byte that is not UTF-8, but it is cut off before the name is
    // checked, and what remains is valid.
    EXPECT_EQ(importPiece("M\xfcsik/caf\xc3\xa9.mid").originalName, "caf\xc3\xa9.mid");
    EXPECT_EQ(library.list().errors, std::vector<std::string>{});
}

TEST_F(ImportedMIDILibraryTest, DeletingReadsARecordNoFurtherThanItsLimit) {
    importPiece();
    const fs::path record = library.recordFilePath(id);
    // Far larger than any record, and cheap: a file with a hole.
    fs::resize_file(record, 64 << 20);
    int reads = 0;
    {
        // Returns 0 for each operation, so nothing fails and the hook only counts reads of the
        // record. Reading the file to its end would take far more than the three allowed below.
        Files::FaultHookScope count([&](FileOperation operation, const fs::path& path) {
            reads += operation == FileOperation::read && path == record ? 1 : 0;
            return 0;
        });
        library.deleteFile(id);
    }
    EXPECT_LE(reads, 3);
    EXPECT_TRUE(Files::names(library.root()).empty());

    // The bytes go first; should they stay, so does the damaged record that lists them.
    importPiece();
    fs::resize_file(record, 64 << 20);
    {
        // A record this large cannot be read and so could not be written back after a failed
        // removal. That is why the bytes are removed first here, the reverse of the order used for
        // a sound record.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::remove && path == library.midiFilePath(id) ? EIO : 0;
        });
        EXPECT_THROW(library.deleteFile(id), FileError);
    }
    EXPECT_TRUE(fs::exists(library.midiFilePath(id)));
    EXPECT_EQ(library.list().damagedIDs, std::vector<std::string>{id});
    // The damaged record is still listed, so the deletion can be repeated, and without the fault
    // it removes both files.
    library.deleteFile(id);
    EXPECT_TRUE(Files::names(library.root()).empty());
}

TEST(ImportedMIDILibraryArrangementID, IsTheDigestOfTheTracksSortedCompactJSON) {
    TrackDefinition track;
    // The values are picked for how they are encoded: a quote and a slash that need escaping,
    // whole numbers that appear without a decimal point, fractions such as 0.1 and 90.5, and a
    // sharp sign that stays plain UTF-8. Keys come out sorted, and empty lists are written and not
    // left out.
    track.id = "preview/\"one\"";
    track.tempoMap = {{0, 120}, {4, 90.5}};
    track.meterMap = {{0, 3, 4}};
    TrackNote note;
    note.id = "midi_0";
    note.pitch = 61;
    note.startBeat = 0.1;
    note.durationBeats = 1;
    note.part = "player";
    note.hand = NoteHand::right;
    note.spelling = "C\u266F";
    note.targetVelocity = 90;
    track.notes = {note};
    track.sections = {{"whole", 0, 6}};
    // Frozen: stored receipts and takes name arrangements by this digest. The bytes were
    // written out by hand and the digest computed from them with another SHA-256 tool. The
    // solidus is escaped in these bytes, and only in these.
    const std::string expected =
        R"({"backingAudio":[],"id":"preview\/\"one\"","meterMap":[{"denominator":4,"numerator":3,"startBeat":0}],)"
        R"("notes":[{"durationBeats":1,"hand":"right","id":"midi_0","part":"player","pitch":61,"spelling":"C♯",)"
        R"("startBeat":0.1,"targetVelocity":90}],"panelActions":[],"sections":[{"endBeat":6,"id":"whole",)"
        R"("startBeat":0}],"tempoMap":[{"bpm":120,"startBeat":0},{"bpm":90.5,"startBeat":4}]})";
    EXPECT_EQ(track.canonicalJSON(), expected);
    EXPECT_EQ(ImportedMIDILibrary::arrangementID(track),
              "ba2a4b14daa64be296f1214caf92378ce96f46f2c568f36e92fc3d1725a955d2");

    // JSON has no form for a number that is not a number, so such a track gets no identifier
    // rather than a digest of something incomplete.
    track.notes[0].startBeat = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ImportedMIDILibrary::arrangementID(track), std::nullopt);
}

} // namespace
} // namespace tonemoor
