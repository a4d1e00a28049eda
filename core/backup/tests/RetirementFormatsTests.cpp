/*
 * Pins down what a retirement writes and reads: the text of its journal, receipt, index and
 * diagnostic store, the property list made from preferences, and the inventory of a data root. The
 * format tests compare encodings byte for byte and decode them again, so a change in key order,
 * spacing or number printing shows up as a failure. The inventory tests build a small tree in a
 * temporary folder, list it with inventory and hand that list to writeEncodedInventory, which
 * reads the files again and refuses one that no longer matches. Refusals are compared by exact
 * error and path.
 */
#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/tests/RetirementFixtures.h"
#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cerrno>
#include <cmath>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace LearnerContentRetirement;
using E = FullLearningBackupError;
namespace fs = std::filesystem;

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
std::vector<std::string> pathsOf(const std::vector<InventoryFile>& files) {
    std::vector<std::string> paths;
    for (const InventoryFile& file : files)
        paths.push_back(file.path);
    return paths;
}

// A journal whose every field holds something that must survive a round trip unchanged.
Journal richJournal() {
    LearningEvidence kept = learnerEvidence(7);
    // The sum is 0.30000000000000004, which takes 17 significant digits; a writer that rounds to
    // 15 would give back 0.3 and break the round trip.
    kept.tempoBPM = 0.1 + 0.2;
    kept.noteAccuracy = 1e-7;
    kept.meanAbsoluteOnsetErrorBeats = 123456789.125;
    // A negative time with a fraction: cutting it to whole seconds would turn it into zero.
    kept.recordedAt = Instant{-0.5};
    // A non-ASCII letter, a quote, a backslash, a slash and U+2028 in one string: JSON writers
    // differ in which of these they escape.
    kept.stepID = "stép \"quoted\" \\ /slash\u2028";
    Journal journal;
    journal.archivePath = "/data/RetiredContent/E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    journal.backupSHA256 = std::string(64, 'a');
    // The second file has a UTF-8 name, but its content holds a zero byte and is not valid UTF-8
    // (255 and a lone 128), so it cannot be written as plain JSON text.
    journal.files = {FullBackupFile::make("Packs/a50.acceptance/1.0.0/pack.json", bytesOf("{}")),
                     FullBackupFile::make("ImportedMIDI/\xC3\xA9.mid", Bytes{0, 1, 2, 255, 128})};
    journal.evidenceIDs = {uuidNumber(1), uuidNumber(2)};
    journal.diagnosticIDs = {uuidNumber(3)};
    journal.retainedEvidence = {kept, learnerEvidence(8)};
    // In byte order Z (5A) comes before a (61), and é (C3 A9) is last; a sort that ignores case
    // would put a first.
    journal.preservedHashes = {{"Z", "1"}, {"a", "2"}, {"\xC3\xA9", "3"}};
    journal.preservedItems = {"Unclassified checkpoint: SessionCheckpoints/x.json"};
    journal.activePackIDs = {"a50.acceptance"};
    journal.sidecarHashes = {{"support-files.json", "b"}};
    journal.appVersion = "1.0.0";
    journal.capabilities = {"a", "b"};
    return journal;
}

TEST(RetirementFormats, TheJournalEncodesToTheSameBytesAfterARoundTrip) {
    const Journal journal = richJournal();
    const std::string bytes = encodedJournal(journal);
    const Journal decoded = decodeJournal(bytes);
    // Both comparisons are needed: equal values would not reveal a changed layout, and equal bytes
    // would not reveal a field that is neither written nor read.
    EXPECT_EQ(decoded, journal);
    EXPECT_EQ(encodedJournal(decoded), bytes);
    EXPECT_EQ(encodedJournal(journal), bytes);
    // Pretty, with sorted keys and the writer's own spacing.
    EXPECT_TRUE(
        bytes.starts_with("{\n  \"activePackIDs\" : [\n    \"a50.acceptance\"\n  ],\n  \"appVersion\""))
        << bytes.substr(0, 80);

    const RetirementReceipt receipt{
        journal.archivePath, journal.backupSHA256, {"a", "b"}, {uuidNumber(1)}, {},
        {uuidNumber(2)},     {{"p", "q"}},         {},         Instant{12.25}};
    const std::string receiptBytes = encodedReceipt(receipt);
    EXPECT_EQ(decodeReceipt(receiptBytes), receipt);
    EXPECT_EQ(encodedReceipt(decodeReceipt(receiptBytes)), receiptBytes);
    // An empty list keeps its key and is written as [], not left out.
    EXPECT_NE(receiptBytes.find("\"removedDiagnosticIDs\" : [],"), std::string::npos);
}

TEST(RetirementFormats, EveryJournalKeyIsRequired) {
    const nlohmann::json full = nlohmann::json::parse(encodedJournal(richJournal()));
    // Erases one key at a time from a fresh copy, so the object being iterated stays intact. The
    // keys come from the encoder's own output, so a field added there is covered without editing
    // this test.
    for (const auto& [key, value] : full.items()) {
        nlohmann::json missing = full;
        missing.erase(key);
        EXPECT_THROW(decodeJournal(missing.dump()), DecodingError) << key;
    }
    EXPECT_THROW(decodeReceipt("{}"), DecodingError);
}

TEST(RetirementFormats, IndexDiagnosticStoreAndBoundaryTexts) {
    // The entry for b is passed first and must come out second.
    EXPECT_EQ(encodedIndex({{"b", "2.0.0"}, {"a", "1.0.0"}}),
              "{\n  \"a\" : \"1.0.0\",\n  \"b\" : \"2.0.0\"\n}");
    EXPECT_EQ(encodedIndex({}), "{}");
    EXPECT_EQ(encodedFiles({}), "[]");
    // Each argument is wrapped as Base64 text: the bytes 5B 31 5D of [1] become WzFd, and the two
    // bytes of [] become W10 with one padding sign. This text is compact, unlike the index above.
    EXPECT_EQ(encodedDiagnosticStore("[1]", "[]"),
              bytesOf("{\"diagnostics\":\"WzFd\",\"learning\":\"W10=\"}"));

    // Must follow the order in which the enumerators are declared, since the loop turns each
    // position into a Boundary: position 2 has to be indexChanged.
    const std::vector<std::string> raw{"beforeArchive",   "journalled",         "indexChanged",
                                       "evidenceChanged", "diagnosticsChanged", "filesChanged",
                                       "beforeCompletion"};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(toRaw(static_cast<Boundary>(i)), raw[i]);
        EXPECT_EQ(fromRaw<Boundary>(raw[i]), static_cast<Boundary>(i));
    }
    // The lookup is case-sensitive, and an unknown text gives no value instead of throwing.
    EXPECT_EQ(fromRaw<Boundary>("DiagnosticsChanged"), std::nullopt);
}

TEST(RetirementFormats, PreferencesBecomeABinaryPropertyListOfTheSameValues) {
    InMemoryPreferenceStore store;
    const Bytes empty = preferencesPropertyList(store);
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 8), bytesOf("bplist00"));
    // Starts as null so that a failed parse is caught by the assertion before the node is used.
    plist_t emptyRead = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(empty.data()), static_cast<std::uint32_t>(empty.size()),
                   &emptyRead);
    ASSERT_NE(emptyRead, nullptr);
    EXPECT_EQ(plist_dict_get_size(emptyRead), 0u);
    plist_free(emptyRead);

    // Six keys with six kinds of value; one that the conversion dropped would lower the dictionary
    // size checked below.
    store.setBoolean("flag", true);
    store.setInteger("negative", -5);
    store.setNumber("gain", 0.25);
    store.setText("name", "Café");
    store.setData("blob", Bytes{0, 255});
    store.set("list", {PreferenceArray{{std::int64_t{1}}, {std::string("two")}}});
    const Bytes bytes = preferencesPropertyList(store);

    plist_t read = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                   &read);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(plist_dict_get_size(read), 6u);
    std::uint8_t flag = 0;
    plist_get_bool_val(plist_dict_get_item(read, "flag"), &flag);
    EXPECT_EQ(flag, 1);
    // The integer is fetched as unsigned 64 bits, so -5 arrives as 18446744073709551611 (2^64 - 5)
    // and the cast turns it back.
    std::uint64_t negative = 0;
    plist_get_uint_val(plist_dict_get_item(read, "negative"), &negative);
    EXPECT_EQ(static_cast<std::int64_t>(negative), -5);
    double gain = 0;
    plist_get_real_val(plist_dict_get_item(read, "gain"), &gain);
    EXPECT_EQ(gain, 0.25);
    char* name = nullptr;
    plist_get_string_val(plist_dict_get_item(read, "name"), &name);
    EXPECT_STREQ(name, "Café");
    // The string getter allocates a copy that the caller has to free. The nodes fetched from the
    // dictionary remain part of the tree and go with plist_free.
    std::free(name);
    EXPECT_EQ(plist_get_node_type(plist_dict_get_item(read, "blob")), PLIST_DATA);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(read, "list")), 2u);
    plist_free(read);
}

// --- Inventory --------------------------------------------------------------------------

class RetirementInventory : public ::testing::Test {
protected:
    // Has to stay above root, whose initialiser uses it: members are initialised in the order they
    // are declared.
    TemporaryFolder folder;
    // Resolved first, so that a link above the temporary folder is not part of the paths that the
    // fault hooks below compare against.
    fs::path root = Files::canonical(folder.path()) / "root";
};

TEST_F(RetirementInventory, ListsEveryRegularFileButArchivesStoresAndTheReceipt) {
    // Sixteen files go in and eight come out. Exclusion is by exact name at the top of the root:
    // RetiredContentNotes, learning.store-journal and sub/learning.store resemble excluded names
    // and are still listed, as is the pending journal.
    for (const char* path :
         {"RetiredContent/ABC/inventory.json", "RetiredContentNotes", "learning.store", "learning.store-wal",
          "learning.store-shm", "attempts.store", "attempts.store-shm", "attempts.store-wal",
          "learning.store-journal", "learner-retirement-v1-receipt.json", ".learner-retirement-v1.json",
          "sub/learning.store", ".hidden/file", "Packs/active.json", "a-b", "a/b"})
        writeFile(root / path, path);
    const std::vector<InventoryFile> files = inventory(root);
    // Whole paths are sorted by byte, which puts a-b before a/b because '-' (2D) is less than '/'
    // (2F), and capitals before small letters.
    EXPECT_EQ(pathsOf(files),
              (std::vector<std::string>{".hidden/file", ".learner-retirement-v1.json", "Packs/active.json",
                                        "RetiredContentNotes", "a-b", "a/b", "learning.store-journal",
                                        "sub/learning.store"}));
    // Every file holds its own path as text, so the digest and the size of 17 bytes follow from
    // the name.
    EXPECT_EQ(files[2].sha256, ContentHash::sha256Hex("Packs/active.json"));
    EXPECT_EQ(files[2].size, 17u);
}

TEST_F(RetirementInventory, RefusesEveryLinkUnderItsOwnPath) {
    writeFile(root / "RetiredContent/ABC/inventory.json", "{}");
    writeFile(root / "learning.store", "");
    writeFile(root / "ImportedMIDI/x.mid", "");
    // Each link is named by where it is, not by what it points at, even when that is excluded.
    const std::vector<std::pair<std::string, fs::path>> links{
        {"ImportedMIDI/archive", root / "RetiredContent/ABC/inventory.json"},
        {"ImportedMIDI/store", root / "learning.store"},
        {"ImportedMIDI/outside", "/etc/hostname"},
        {"ImportedMIDI/dangling", root / "missing"},
        {"ImportedMIDI/folder", root / "RetiredContent"},
        {"Linked", root / "ImportedMIDI"}};
    // One link exists at a time, so the path in the refusal can only be that link's. Removing it
    // deletes the link and leaves its target for the next round.
    for (const auto& [path, target] : links) {
        fs::create_symlink(target, root / path);
        EXPECT_EQ(completeBackupRefusal([&] { inventory(root); }), E::unsafePath(path)) << path;
        fs::remove(root / path);
    }
    // A link where an excluded name stands is never looked at.
    fs::remove(root / "learning.store");
    // The real file had to go first, since a link cannot be created over an existing name. The
    // link is passed over like the store itself, without a refusal.
    fs::create_symlink("/etc/hostname", root / "learning.store");
    EXPECT_EQ(pathsOf(inventory(root)), (std::vector<std::string>{"ImportedMIDI/x.mid"}));
}

TEST_F(RetirementInventory, PassesOverFoldersThatCannotBeListed) {
    writeFile(root / "Locked/secret", "x");
    writeFile(root / "open", "y");
    {
        // The hook returns the errno to fail with, or 0 to let the operation through. The block
        // ends this hook before the next one is installed.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::open && path == root / "Locked" ? EACCES : 0;
        });
        EXPECT_EQ(pathsOf(inventory(root)), (std::vector<std::string>{"open"}));
    }
    // When the root itself cannot be opened, the result is an empty list and not an error, so an
    // empty inventory does not prove an empty root.
    Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
        return operation == FileOperation::open && path == root ? EACCES : 0;
    });
    EXPECT_TRUE(inventory(root).empty());
}

TEST_F(RetirementInventory, StreamsTheSameBytesAsTheEncodingOfTheFilesItRead) {
    // 3 << 19 is 1572864 bytes. As Base64 that is 1572864 / 3 * 4 = 2097152 characters, so passing
    // on the file's text in one piece would break the size limit checked below.
    std::string large(3 << 19, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two, so blocks that were
    // swapped or read twice would change the result.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 % 251);
    // Besides the large file there are contents of zero, one and three bytes, which cover the ends
    // of a Base64 text with and without padding, and a name whose quote must be escaped.
    writeFile(root / "big.bin", large);
    writeFile(root / "empty", "");
    writeFile(root / "one", "1");
    writeFile(root / "quote\"d", "two");
    const std::vector<InventoryFile> files = inventory(root);

    // The expected text is built the simple way, with every file read whole, and serves as the
    // reference for the streamed one.
    std::vector<FullBackupFile> whole;
    for (const InventoryFile& file : files)
        whole.push_back(FullBackupFile::make(file.path, Files::readCapped(root / file.path, 1 << 30)));
    std::string streamed;
    std::size_t largestPiece = 0;
    writeEncodedInventory(root, files, [&](std::string_view piece) {
        // Copied at once, so the test does not depend on the piece staying valid after the call.
        streamed.append(piece);
        largestPiece = std::max(largestPiece, piece.size());
    });
    EXPECT_EQ(streamed, encodedFiles(whole));
    EXPECT_LT(largestPiece, large.size()); // not even one file's text is held whole

    std::string empty;
    writeEncodedInventory(root, {}, [&](std::string_view piece) { empty.append(piece); });
    EXPECT_EQ(empty, "[]");

    // A file that changed since it was inventoried is not written as if it had not.
    writeFile(root / "one", "2");
    // The file is still one byte long, so comparing sizes would not notice the change; the content
    // has to be checked.
    EXPECT_EQ(completeBackupRefusal([&] { writeEncodedInventory(root, files, [](std::string_view) {}); }),
              E::alteredFile("one"));
}

TEST_F(RetirementInventory, PendingJournalAndReceiptAreFoundOnlyWhereTheyBelong) {
    // An inventory inside an archive counts neither as a pending journal nor as a receipt.
    writeFile(root / "RetiredContent/ABC/inventory.json", "{}");
    EXPECT_FALSE(hasPendingJournal(root));
    EXPECT_EQ(readReceipt(root), std::nullopt);

    // The file is empty and still counts: its presence decides, not whether it can be decoded.
    writeFile(root / ".learner-retirement-v1.json", "");
    EXPECT_TRUE(hasPendingJournal(root));

    // A receipt that exists but cannot be decoded throws, so it is not mistaken for a missing one,
    // which gives no value.
    writeFile(root / "learner-retirement-v1-receipt.json", "{\"archivePath\":1}");
    EXPECT_THROW(readReceipt(root), DecodingError);
    const RetirementReceipt receipt{"/a", "b", {}, {}, {}, {}, {}, {"note"}, Instant{3}};
    writeFile(root / "learner-retirement-v1-receipt.json", encodedReceipt(receipt));
    EXPECT_EQ(readReceipt(root), receipt);
}

} // namespace
} // namespace tonemoor
