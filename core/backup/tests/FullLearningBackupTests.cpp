/*
 * Pins down how a full backup is validated, encoded, decoded and built from a data folder, down to
 * exact bytes, error texts and the order of the checks. The in-memory tests mostly start from one
 * small valid backup, change something, and compare the refusal with the expected error, where
 * nullopt means accepted. Where two faults are planted at once, the error that comes back proves
 * which check runs first. The folder tests lay out files under a temporary root and run the
 * in-memory build and the streaming writer over it, whose output must agree byte for byte. The
 * last test covers turning preference text into numbers.
 */
#include "core/backup/FullLearningBackup.h"

#include "core/backup/tests/CompleteBackupFixtures.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using E = FullLearningBackupError;
namespace fs = std::filesystem;

// Tests rely on these exact contents: index 0 is the MIDI file and index 1 the pack file, 4 + 2 =
// 6 bytes in total, with one preference already present. The half second is exact in binary, so it
// is written as 800000000.5.
FullLearningBackup smallBackup() {
    return FullLearningBackup::make(emptyProgress(),
                                    {FullBackupFile::make("ImportedMIDI/a.mid", bytesOf("MThd")),
                                     FullBackupFile::make("Packs/p/1.0.0/pack.json", bytesOf("{}"))},
                                    {{"metronomeGain", "0.5"}}, Instant{800'000'000.5});
}

struct ValidationCase {
    const char* name;
    // Edits a fresh valid backup in place; whatever it leaves untouched still passes validation.
    std::function<void(FullLearningBackup&)> change;
    // The refusal validate() must give, or nullopt when the changed backup must still be accepted.
    std::optional<E> expected;
};

TEST(FullLearningBackup, ValidationAppliesItsRulesInOrder) {
    const auto withPath = [](std::string path) {
        // The extra file gets a digest matching its one byte, so only its path can cause a
        // refusal. The path is captured by value because the function runs long after withPath has
        // returned.
        return [path](FullLearningBackup& b) { b.files.push_back(FullBackupFile::make(path, bytesOf("x"))); };
    };
    const std::vector<ValidationCase> cases{
        {"valid", [](FullLearningBackup&) {}, std::nullopt},
        {"version 2", [](FullLearningBackup& b) { b.version = 2; }, E::invalidFormat()},
        {"format with a trailing blank",
         [](FullLearningBackup& b) {
             // Two faults at once: the broken digest on the next line would give alteredFile, so
             // getting invalidFormat shows that the format is checked before the files.
             b.format += " ";
             b.files[0].sha256 = "0";
         },
         E::invalidFormat()},
        {"created at infinity", [](FullLearningBackup& b) { b.createdAt = Instant{INFINITY}; },
         E::invalidFormat()},
        {"created at nan", [](FullLearningBackup& b) { b.createdAt = Instant{NAN}; }, E::invalidFormat()},
        {"101 preferences",
         [](FullLearningBackup& b) {
             for (int i = 0; i < 101; ++i)
                 b.preferences["k" + std::to_string(i)] = "v";
         },
         E::invalidFormat()},
        {"100 preferences",
         [](FullLearningBackup& b) {
             // The fixture already holds metronomeGain, so 99 new keys make exactly 100 entries,
             // the largest count accepted.
             for (int i = 0; i < 99; ++i)
                 b.preferences["k" + std::to_string(i)] = "v";
         },
         std::nullopt},
        {"single component", withPath("Packs"), E::unsafePath("Packs")},
        {"empty second component", withPath("Packs/"), E::unsafePath("Packs/")},
        {"double slash", withPath("Packs//a"), E::unsafePath("Packs//a")},
        {"dot component", withPath("Packs/./a"), E::unsafePath("Packs/./a")},
        {"dot-dot component", withPath("ImportedMIDI/../a"), E::unsafePath("ImportedMIDI/../a")},
        {"other first component", withPath("Library/a"), E::unsafePath("Library/a")},
        {"first component in other case", withPath("packs/a"), E::unsafePath("packs/a")},
        {"leading slash", withPath("/Packs/a"), E::unsafePath("/Packs/a")},
        {"backslash", withPath("Packs/a\\b"), E::unsafePath("Packs/a\\b")},
        {"tab", withPath("Packs/a\tb"), E::unsafePath("Packs/a\tb")},
        {"zero-width joiner", withPath("Packs/a\u200Db"), E::unsafePath("Packs/a\u200Db")},
        {"not UTF-8", withPath("Packs/a\xFF"), E::unsafePath("Packs/a\xFF")},
        {"listed twice", withPath("ImportedMIDI/a.mid"), E::unsafePath("ImportedMIDI/a.mid")},
        {"upper-case digest",
         [](FullLearningBackup& b) {
             // Digests are compared as exact lower-case text: the same hex value in capitals
             // counts as altered. The cast to unsigned char is needed because toupper is undefined
             // for negative values.
             for (char& c : b.files[1].sha256)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         },
         E::alteredFile("Packs/p/1.0.0/pack.json")},
        {"changed bytes", [](FullLearningBackup& b) { b.files[0].data.push_back('!'); },
         E::alteredFile("ImportedMIDI/a.mid")},
        {"path before digest",
         [](FullLearningBackup& b) {
             // Files are judged one after another in list order. The digest mismatch at index 0 is
             // reported before the unsafe path at index 2 is reached, so a bad path later in the
             // list does not win over an earlier altered file.
             b.files[0].data.push_back('!');
             b.files.push_back(FullBackupFile::make("Packs/x\\y", {}));
         },
         E::alteredFile("ImportedMIDI/a.mid")},
        {"key of 100 characters", [](FullLearningBackup& b) { b.preferences[std::string(100, 'k')] = "v"; },
         std::nullopt},
        {"key of 101 characters", [](FullLearningBackup& b) { b.preferences[std::string(101, 'k')] = "v"; },
         E::invalidFormat()},
        {"value of 1,000 characters (graphemes)",
         [](FullLearningBackup& b) {
             // An e followed by a combining accent is one visible character but two code points
             // and three UTF-8 bytes. The value is thus 3,000 bytes long and still accepted, which
             // a limit counted in bytes or code points would refuse.
             std::string value;
             for (int i = 0; i < 1000; ++i)
                 value += "e\u0301";
             b.preferences["k"] = value;
         },
         std::nullopt},
        {"value of 1,001 characters",
         [](FullLearningBackup& b) { b.preferences["k"] = std::string(1001, 'v'); }, E::invalidFormat()},
        {"files before preferences",
         [](FullLearningBackup& b) {
             // The over-long value alone would give invalidFormat; alteredFile comes back instead
             // because the digests are checked before the preference values.
             b.preferences["k"] = std::string(1001, 'v');
             b.files[0].sha256 = "0";
         },
         E::alteredFile("ImportedMIDI/a.mid")},
    };
    for (const ValidationCase& c : cases) {
        // A new backup for every case, so that one change cannot leak into the next.
        FullLearningBackup backup = smallBackup();
        c.change(backup);
        EXPECT_EQ(completeBackupRefusal([&] { backup.validate(); }), c.expected) << c.name;
    }
}

// Both the progress part and a file digest are broken. The progress part fails first and with its
// own exception type, LearningBackupError, which is why this test catches it directly and also
// compares the sentence shown to the user.
TEST(FullLearningBackup, ProgressIsJudgedByItsOwnRulesBeforeTheFiles) {
    FullLearningBackup backup = smallBackup();
    backup.progress.format = "a50-learning-backup ";
    backup.files[0].sha256 = "0";
    try {
        backup.validate();
        FAIL() << "accepted";
    } catch (const LearningBackupError& error) {
        EXPECT_EQ(error.errorCase(), LearningBackupError::Case::invalidFormat);
        EXPECT_EQ(error.description(), "This is not a supported A50 progress backup.");
    }
}

TEST(FullLearningBackup, CountAndSizeLimitsAdmitTheirMaximum) {
    FullLearningBackup backup = smallBackup();
    backup.files.clear();
    // Empty files keep the total at zero bytes, so only the count can matter: the maximum passes
    // and one more is refused.
    for (std::size_t i = 0; i < FullLearningBackup::maximumFiles; ++i)
        backup.files.push_back(FullBackupFile::make("ImportedMIDI/f" + std::to_string(i), {}));
    EXPECT_EQ(completeBackupRefusal([&] { backup.validate(); }), std::nullopt);
    backup.files.push_back(FullBackupFile::make("ImportedMIDI/one-more", {}));
    EXPECT_EQ(completeBackupRefusal([&] { backup.validate(); }), E::invalidFormat());

    // Over the total the sum alone refuses it: nothing is hashed.
    backup.files = {FullBackupFile{"Packs/big", "0", Bytes(FullLearningBackup::maximumTotalBytes + 1)}};
    EXPECT_EQ(completeBackupRefusal([&] { backup.validate(); }), E::invalidFormat());
    // One byte less is exactly the allowed total. The digest must now be real, since with the size
    // accepted validation goes on to hash the data.
    backup.files[0].data.pop_back();
    backup.files[0].sha256 = ContentHash::sha256Hex(std::string_view(
        reinterpret_cast<const char*>(backup.files[0].data.data()), backup.files[0].data.size()));
    EXPECT_EQ(completeBackupRefusal([&] { backup.validate(); }), std::nullopt);
    // Base64 of 300,000,000 bytes alone is 400,000,000 characters: valid, yet too large to write.
    EXPECT_EQ(completeBackupRefusal([&] { (void)backup.encodedData(); }), E::tooLarge());
}

// Fixes the written form byte for byte: no blanks, keys sorted at each level, file data as Base64.
// The progress part is spliced in from the same serializer, so this test does not depend on its
// contents.
TEST(FullLearningBackup, EncodesCompactWithSortedKeysAndDecodesToTheSameValue) {
    const FullLearningBackup backup = smallBackup();
    const std::string bytes = backup.encodedData();
    const std::string progress = serializeJson(toJson(backup.progress), JsonStyle::sortedCompact);
    EXPECT_EQ(bytes,
              "{\"createdAt\":800000000.5,\"files\":[{\"data\":\"TVRoZA==\",\"path\":\"ImportedMIDI/a.mid\","
              "\"sha256\":\"" +
                  backup.files[0].sha256 +
                  "\"},{\"data\":\"e30=\",\"path\":\"Packs/p/1.0.0/pack.json\",\"sha256\":\"" +
                  backup.files[1].sha256 +
                  "\"}],\"format\":\"a50-full-backup\",\"preferences\":{\"metronomeGain\":\"0.5\"},"
                  "\"progress\":" +
                  progress + ",\"version\":1}");
    EXPECT_EQ(FullLearningBackup::decode(bytes), backup);
    EXPECT_EQ(backup.totalBytes(), 6u);
    EXPECT_EQ(backup.packFileCount(), 1u);
    EXPECT_EQ(backup.importedMIDIFileCount(), 1u);
}

TEST(FullLearningBackup, DecodingChecksTheSizeBeforeParsingThenTheReaderThenTheRules) {
    // Pages that are never touched: refusing them must not read a byte.
    const std::size_t size = FullLearningBackup::maximumEncodedBytes + 1;
    // PROT_NONE makes a read of these pages crash the process, so the test only survives if decode
    // refuses on the length alone. MAP_NORESERVE keeps the large mapping from claiming swap space.
    void* pages = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    EXPECT_EQ(completeBackupRefusal([&] {
                  (void)FullLearningBackup::decode({static_cast<const char*>(pages), size});
              }),
              E::tooLarge());
    ::munmap(pages, size);

    const std::string good = smallBackup().encodedData();
    // The last occurrence: the progress backup nested before the end has keys of its own.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        // The searched text must occur in the good backup; otherwise rfind gives npos and replace
        // throws out_of_range. With sorted keys the outer version comes last, after the progress
        // part, so searching from the end finds the right one.
        std::string text = good;
        text.replace(text.rfind(from), from.size(), to);
        return text;
    };
    // Pairs of input and exact message. These faults surface as DecodingError, which names the
    // place in the document, and not as a backup refusal. Dropping one padding sign, for example,
    // leaves seven Base64 characters, which is not a multiple of four.
    const std::vector<std::pair<std::string, std::string>> readerCases{
        {"not json", "The data could not be read: the text is not valid JSON (at byte 2)."},
        {replaced("\"data\":\"TVRoZA==\"", "\"data\":\"TVRoZA=\""),
         "The data could not be read: files[0].data is not valid Base64 data."},
        {replaced("\"data\":\"TVRoZA==\"", "\"data\":7"),
         "The data could not be read: files[0].data should be a string, not a number."},
        {replaced("\"format\":\"a50-full-backup\"", "\"formats\":\"a50-full-backup\""),
         "The data could not be read: the document is missing \"format\"."},
        {replaced("\"path\":\"ImportedMIDI/a.mid\",", ""),
         "The data could not be read: files[0] is missing \"path\"."},
    };
    for (const auto& [bytes, text] : readerCases) {
        try {
            (void)FullLearningBackup::decode(bytes);
            ADD_FAILURE() << "accepted " << bytes;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), text);
        }
    }
    EXPECT_EQ(completeBackupRefusal(
                  [&] { (void)FullLearningBackup::decode(replaced("\"version\":1", "\"version\":2")); }),
              E::invalidFormat());
    // A backup from a later format is refused in the same sentence, which says why; one from
    // no known format is not said to be newer.
    const std::string plain = E::invalidFormat().description();
    // The versions are plain character pointers here, hence the explicit std::string when the
    // replacement text is joined below. Versions 2 and 7 must get the extra hint, version 0 must
    // not.
    for (const auto& [version, newer] : {std::pair{"2", true}, std::pair{"7", true}, std::pair{"0", false}}) {
        const auto refusal = completeBackupRefusal([&] {
            (void)FullLearningBackup::decode(
                replaced("\"version\":1", std::string("\"version\":") + version));
        });
        ASSERT_TRUE(refusal.has_value()) << version;
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // plain sentence is a prefix. Version 2 also compared equal to invalidFormat() above, so
        // equality between refusals ignores the added hint.
        EXPECT_EQ(refusal->description().rfind(plain, 0), 0u) << refusal->description();
        EXPECT_EQ(refusal->description().find("made by a newer version of Tonemoor") != std::string::npos,
                  newer)
            << refusal->description();
    }
    // TVRoZQ== is valid Base64 of the same length but decodes to MThe instead of MThd. The reader
    // accepts it, and only the digest check afterwards notices the change.
    EXPECT_EQ(
        completeBackupRefusal([&] { (void)FullLearningBackup::decode(replaced("TVRoZA==", "TVRoZQ==")); }),
        E::alteredFile("ImportedMIDI/a.mid"));
}

// Gives each test its own temporary folder and runs both ways of making a backup with identical
// arguments, so their results can be compared.
class CompleteBackupBuild : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Initialised from folder, so it must stay declared after it. The directory itself is not
    // created here; a missing root is a case of its own and yields a backup without files.
    fs::path root = folder / "root";

    FullLearningBackup build() { return FullLearningBackup::build(root, emptyProgress(), {}, Instant{1}); }
    std::string streamed() {
        std::string out;
        FullLearningBackup::writeBuilt(root, emptyProgress(), {}, Instant{1},
                                       [&](std::string_view piece) { out.append(piece); });
        return out;
    }
};

// Hidden files, the contents of hidden folders, empty folders and files outside the two content
// folders are left out. Paths sort by byte value, not alphabetically: AudioSources comes before
// a.mid because capital A is 0x41 and small a is 0x61.
TEST_F(CompleteBackupBuild, TakesVisibleFilesOfBothFoldersInPathOrder) {
    EXPECT_TRUE(build().files.empty()); // no data root at all
    writeFile(root / "Packs/p/1.0.0/pack.json", "{}");
    writeFile(root / "Packs/p/1.0.0/Lessons.bundle/l.json", "lesson");
    writeFile(root / "Packs/.hidden", "h");
    writeFile(root / "Packs/.git/config", "h");
    writeFile(root / "ImportedMIDI/AudioSources/s/source.json", "s");
    // The explicit length matters: the data starts with a zero byte, and without it the string
    // would end there and be empty.
    writeFile(root / "ImportedMIDI/a.mid", std::string("\0\1\2", 3));
    writeFile(root / "learning.store", "not content");
    fs::create_directories(root / "ImportedMIDI/empty");

    const FullLearningBackup backup = build();
    std::vector<std::string> paths;
    for (const FullBackupFile& file : backup.files)
        paths.push_back(file.path);
    EXPECT_EQ(paths,
              (std::vector<std::string>{"ImportedMIDI/AudioSources/s/source.json", "ImportedMIDI/a.mid",
                                        "Packs/p/1.0.0/Lessons.bundle/l.json", "Packs/p/1.0.0/pack.json"}));
    EXPECT_EQ(backup.files[1].data, bytesOf(std::string_view("\0\1\2", 3)));
    EXPECT_EQ(backup.createdAt, Instant{1});
    // The streaming writer gives the very bytes of the in-memory encoder.
    EXPECT_EQ(streamed(), backup.encodedData());
}

TEST_F(CompleteBackupBuild, RefusesLinksOversizedFilesAndUnreadableFolders) {
    writeFile(root / "Packs/p/pack.json", "{}");
    fs::create_directories(root / "ImportedMIDI/sub");

    // The target would be ImportedMIDI/p, which does not exist, so the link has to be refused for
    // being a link, without following it. The error carries only the link's own name, unlike the
    // full relative path in the backslash case at the end.
    fs::create_symlink("../p", root / "ImportedMIDI/sub/link");
    EXPECT_EQ(completeBackupRefusal([&] { build(); }), E::unsafePath("link"));
    EXPECT_EQ(completeBackupRefusal([&] { streamed(); }), E::unsafePath("link"));
    fs::remove(root / "ImportedMIDI/sub/link");

    // A content folder that is itself a link would carry whatever it points at.
    fs::rename(root / "Packs", folder / "elsewhere");
    fs::create_directory_symlink(folder / "elsewhere", root / "Packs");
    EXPECT_EQ(completeBackupRefusal([&] { build(); }), E::unsafePath("Packs"));
    // Removes only the link, not the folder it points at, which then moves back so that the later
    // steps see a real Packs folder again.
    fs::remove(root / "Packs");
    fs::rename(folder / "elsewhere", root / "Packs");

    {
        // A folder that cannot be listed fails the build instead of leaving files out.
        const fs::path unreadable = root / "ImportedMIDI/sub";
        // Only opening this one folder fails; 0 means no fault for anything else. Injecting the
        // error works even when the tests run as root, which ignores permission bits. The
        // enclosing block ends the fault before the next steps.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::open && path == unreadable ? EACCES : 0;
        });
        EXPECT_THROW(build(), FileError);
        EXPECT_THROW(streamed(), FileError);
    }

    // Sparse: the size alone refuses it, nothing is read.
    const fs::path big = root / "ImportedMIDI/big.wav";
    writeFile(big, "");
    fs::resize_file(big, FullLearningBackup::maximumFileBytes + 1);
    EXPECT_EQ(completeBackupRefusal([&] { build(); }), E::tooLarge());
    EXPECT_EQ(completeBackupRefusal([&] { streamed(); }), E::tooLarge());
    // Must go before the next step, or the size refusal could hide the one for the name.
    fs::remove(big);

    // A name the path rules refuse cannot be backed up.
    writeFile(root / "Packs/a\\b", "x");
    EXPECT_EQ(completeBackupRefusal([&] { build(); }), E::unsafePath("Packs/a\\b"));
}

// The file is rewritten when the first piece is delivered, growing from 2 to 14 bytes after the
// walk has seen it. The flag limits this to one rewrite. The error comes after output has already
// been handed over, so a caller has to discard what it received when writeBuilt throws.
TEST_F(CompleteBackupBuild, StreamingRefusesAFileThatChangedSinceTheWalk) {
    writeFile(root / "Packs/p/pack.json", "{}");
    const fs::path file = root / "Packs/p/pack.json";
    bool grown = false;
    std::string out;
    EXPECT_THROW(FullLearningBackup::writeBuilt(root, emptyProgress(), {}, Instant{1},
                                                [&](std::string_view piece) {
                                                    if (!grown) {
                                                        writeFile(file, "{\"grown\":true}");
                                                        grown = true;
                                                    }
                                                    out.append(piece);
                                                }),
                 FileError);
}

TEST(BackupPreferenceValues, AcceptsOnlyWholeFiniteNumbersInRangeForKnownKeys) {
    // Columns are text, key and expected number. Limits are inclusive: 2 and 6 pass, 1.99 and 6.01
    // do not. The explicit lengths keep embedded zero bytes, at which a C-style parser would stop
    // and wrongly see a plain 0. 1e999 exceeds the range of a double, and keys are matched with
    // their exact case.
    const std::vector<std::tuple<std::string, std::string, std::optional<double>>> cases{
        {"4", "noteLookaheadSeconds", 4},
        {"2", "noteLookaheadSeconds", 2},
        {"6", "noteLookaheadSeconds", 6},
        {"1.99", "noteLookaheadSeconds", std::nullopt},
        {"6.01", "noteLookaheadSeconds", std::nullopt},
        {" 4", "noteLookaheadSeconds", std::nullopt},
        {"4 ", "noteLookaheadSeconds", std::nullopt},
        {"\n4", "noteLookaheadSeconds", std::nullopt},
        {"", "metronomeGain", std::nullopt},
        {std::string("0\0", 2), "metronomeGain", std::nullopt},
        {std::string("\0", 1), "metronomeGain", std::nullopt},
        {"1e0", "metronomeGain", 1},
        {"-0", "accompanimentGain", -0.0},
        {"0x1p-1", "previewGuideGain", 0.5},
        {"1.5", "previewGuideGain", std::nullopt},
        {"nan", "metronomeGain", std::nullopt},
        {"inf", "noteLookaheadSeconds", std::nullopt},
        {"1e999", "noteLookaheadSeconds", std::nullopt},
        {"0.5", "keyboardLabelMode", std::nullopt},
        {"0.5", "MetronomeGain", std::nullopt},
    };
    // Since -0.0 equals 0.0 in this comparison, the -0 row proves that the text is accepted but
    // not that the sign is kept.
    for (const auto& [text, key, expected] : cases)
        EXPECT_EQ(BackupPreferenceValues::validatedNumber(text, key), expected) << text << " " << key;
}

} // namespace
} // namespace tonemoor
