/*
 * Checks the backup reader against the general JSON parser, which serves as the reference. The
 * reader may decline a document, but what it does return must equal the general parser's result.
 * Documents come from sampleBackup, are altered by hand or at random, and go through
 * expectAgreement. The file tests then write such documents to disk and compare decoding from a
 * file, in windows of many sizes, with decoding the same bytes in memory, for results as well as
 * for error texts.
 */
#include "core/backup/FullBackupReader.h"

#include "core/backup/tests/CompleteBackupFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
namespace fs = std::filesystem;

// Picks out the values the general parser must turn from Base64 into binary: "data" inside an
// entry of "files". The middle component is the entry's index and may be anything. Without this
// the reference would hold text where the reader holds bytes, and the two would not compare equal.
bool isFileData(const std::vector<std::string>& path) {
    return path.size() == 3 && path[0] == "files" && path[2] == "data";
}

// What the general parser makes of the bytes, or none when it refuses them.
std::optional<nlohmann::json> general(std::string_view bytes) {
    try {
        return parseJsonWithBinary(bytes, {}, isFileData);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The reader may pass a document on to the general parser, but whatever it reads itself it
// must read exactly as that parser does.
void expectAgreement(std::string_view bytes, const std::string& name) {
    const std::optional<nlohmann::json> read = FullBackupReader::read(bytes);
    // Declining counts as agreement here, so a test that expects the reader to take a document
    // itself must check that separately.
    if (!read)
        return;
    const std::optional<nlohmann::json> reference = general(bytes);
    // Must be an ASSERT, since the next line dereferences the result. It leaves only this helper,
    // not the test that called it.
    ASSERT_TRUE(reference) << name << ": read a document the general parser refuses";
    EXPECT_EQ(*read, *reference) << name;
}

FullLearningBackup sampleBackup(std::size_t bigFileBytes = 5) {
    Bytes big(bigFileBytes);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated and two calls
    // with one size give equal backups.
    std::mt19937 random(7);
    for (auto& byte : big)
        byte = static_cast<std::uint8_t>(random());
    LearningBackup progress = emptyProgress();
    // The four bytes "MThd" become "TVRoZA==" in the encoded text, the string the tests below
    // search for and damage. The empty file covers data of length zero, and the half second in the
    // date covers a number with a fraction.
    return FullLearningBackup::make(progress,
                                    {FullBackupFile::make("ImportedMIDI/a.mid", bytesOf("MThd")),
                                     FullBackupFile::make("ImportedMIDI/empty.mid", {}),
                                     FullBackupFile::make("Packs/big.caf", std::move(big)),
                                     FullBackupFile::make("Packs/p/1.0.0/pack.json", bytesOf("{}"))},
                                    {{"metronomeGain", "0.5"}}, Instant{800'000'000.5});
}

TEST(FullBackupReader, ReadsWhatTheWriterWritesAsTheGeneralParserDoes) {
    const std::string written = sampleBackup().encodedData();
    const std::string pretty = nlohmann::json::parse(written).dump(2);
    // Changes the first occurrence only. The text must be present: otherwise find gives npos and
    // replace throws, so a case cannot silently test an unaltered document.
    const auto replaced = [&](std::string from, std::string to) {
        std::string text = written;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string name;
        std::string bytes;
        bool readHere; // the reader takes it itself rather than passing it on
    };
    // A false flag does not mean the document is invalid: an escaped solidus inside data is good
    // JSON and good Base64, yet is passed on. The case with a NUL inside a number gives its
    // length, 13, because the string would otherwise end at the NUL and lose the "0" behind it.
    const std::vector<Case> cases{
        {"as written", written, true},
        {"white space everywhere", " \r\n\t" + replaced("{\"data\":", "{ \"data\" :\n ") + "\n", true},
        {"keys in another order", replaced("{\"data\":\"TVRoZA==\",\"path\":\"ImportedMIDI/a.mid\",",
                                           "{\"path\":\"ImportedMIDI/a.mid\",\"data\":\"TVRoZA==\","),
         true},
        {"no files", replaced(written.substr(written.find("\"files\":["),
                                             written.find("],\"format\"") + 1 - written.find("\"files\":[")),
                              "\"files\":[]"),
         true},
        {"an escape in a path", replaced("ImportedMIDI/a.mid", "ImportedMIDI\\/a.mid"), true},
        {"an escaped solidus in data", replaced("TVRoZA==", "TVRo\\/A=="), false},
        {"data that is not Base64", replaced("TVRoZA==", "TVRoZA="), false},
        {"data that is a number", replaced("\"TVRoZA==\"", "7"), false},
        {"a repeated key", replaced("\"format\":", "\"format\":\"x\",\"format\":"), false},
        {"an unknown key", replaced("\"format\":", "\"extra\":[1],\"format\":"), false},
        {"an unknown key in a file", replaced("\"path\":", "\"mode\":1,\"path\":"), false},
        {"a byte order mark", "\xEF\xBB\xBF" + written, false},
        {"a trailing NUL", written + std::string(1, '\0'), false},
        {"a NUL inside a number", replaced("\"version\":1", std::string("\"version\":1\0\x30", 13)), false},
        {"junk after the document", written + "x", false},
        {"cut short", written.substr(0, written.size() / 2), false},
        {"a number out of range", replaced("\"version\":1", "\"version\":1e999"), false},
        {"a bad escape in a path", replaced("ImportedMIDI/a.mid", "ImportedMIDI\\q.mid"), false},
        {"padding inside the data", replaced("TVRoZA==", "TV==ZA=="), false},
        {"not an object", "[]", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked beside the agreement because a reader that declined everything would agree with
        // the general parser on every document.
        EXPECT_EQ(FullBackupReader::read(c.bytes).has_value(), c.readHere);
        expectAgreement(c.bytes, c.name);
    }
    EXPECT_TRUE(FullBackupReader::read(pretty).has_value());
    expectAgreement(pretty, "pretty");

    // Nesting as deep as the general parser allows, and one level more.
    const auto nested = [&](int depth) {
        // The document object and "preferences" are two levels already, so 126 arrays make 128
        // levels, which both parsers accept, and 127 make 129, which both refuse.
        return replaced("\"preferences\":{", "\"preferences\":{\"deep\":" + std::string(depth, '[') +
                                                 std::string(depth, ']') + ",");
    };
    expectAgreement(nested(126), "deepest");
    EXPECT_TRUE(FullBackupReader::read(nested(126)).has_value());
    EXPECT_FALSE(FullBackupReader::read(nested(127)).has_value());
    EXPECT_FALSE(general(nested(127)).has_value());
}

TEST(FullBackupReader, NeverDisagreesWithTheGeneralParserOnDamagedDocuments) {
    const std::string written = sampleBackup().encodedData();
    std::mt19937 random(1234);
    // Mixes JSON punctuation, number parts and Base64 characters with a control character and
    // bytes that can break UTF-8, so that damage reaches each layer of the parsing.
    const std::string alphabet = "{}[]\":,\\ 0123456789eE.+-=/AZaz\x01\xC3\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = written;
        // Rounds take one, two and three changes in turn. The position is drawn anew for each
        // change because an insertion or erasure alters the length.
        for (int change = 0; change < 1 + round % 3; ++change) {
            const std::size_t at = random() % bytes.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                bytes[at] = c;
                break;
            case 1:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                bytes.erase(at, 1);
                break;
            }
        }
        expectAgreement(bytes, "round " + std::to_string(round));
        // expectAgreement returns only from itself, so the loop has to stop here to keep one
        // disagreement from being followed by thousands more.
        if (::testing::Test::HasFailure())
            return;
    }
}

class FullBackupFileDecoding : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Built from the folder above, so it must stay declared after it.
    fs::path path = folder / "backup.json";

    void write(const std::string& bytes) { writeFile(path, bytes); }
};

TEST_F(FullBackupFileDecoding, DecodesAFileAsTheBytesInMemoryDecode) {
    // A file larger than the reader's window, so its text arrives in pieces.
    const FullLearningBackup backup = sampleBackup(20'000'000);
    const std::string written = backup.encodedData();
    write(written);
    const FullLearningBackup fromFile = FullLearningBackup::decodeFile(path);
    EXPECT_EQ(fromFile, backup);
    EXPECT_EQ(FullLearningBackup::decode(written), backup);
    // Eight Base64 characters have room for six bytes, yet "TVRoZA==" holds four, so a buffer
    // sized from its text exceeds the data by at most the two padding characters.
    for (const FullBackupFile& file : fromFile.files)
        EXPECT_LE(file.data.capacity(), file.data.size() + 2) << file.path; // no room to spare

    // A document the reader passes on is read again whole, with the same result or error.
    std::string escaped = written;
    // The escape stands for "Z", so the data is still "TVRoZA==" once the JSON string is decoded,
    // and the backup must come out equal.
    escaped.replace(escaped.find("TVRoZA=="), 8, "TVRo\\u005aA==");
    write(escaped);
    EXPECT_EQ(FullLearningBackup::decodeFile(path), backup);
    std::string damaged = written;
    // Seven characters are no longer whole groups of four. The damaged entry is the first file,
    // hence the index 0 in the expected message.
    damaged.replace(damaged.find("TVRoZA=="), 8, "TVRoZA=");
    write(damaged);
    try {
        (void)FullLearningBackup::decodeFile(path);
        ADD_FAILURE() << "accepted damaged data";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), "The data could not be read: files[0].data is not valid Base64 data.");
    }
}

// What a failed decode says, or nothing when it succeeds.
template <class Decode> std::optional<std::string> failureOf(Decode decode) {
    try {
        (void)decode();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

TEST_F(FullBackupFileDecoding, ReadsTheSameWhereverTheWindowsBreakTheDocument) {
    // Texts longer than many windows, a path with an escape and one with a two-byte character,
    // and data with padding, so every kind of value is cut at every place by some window.
    FullLearningBackup backup = sampleBackup(301);
    backup.files.push_back(FullBackupFile::make("Packs/say \"hi\".json", bytesOf("[1]")));
    backup.files.push_back(FullBackupFile::make("Packs/\xC3\xA9t\xC3\xA9.mid", bytesOf("MThd-summer")));
    const std::string written = backup.encodedData();
    const std::optional<nlohmann::json> inMemory = FullBackupReader::read(written);
    ASSERT_TRUE(inMemory.has_value());
    write(written);
    // Opens the file anew for each read, so that every window size starts at the first byte.
    const auto fromFile = [&](std::uint64_t limit, std::size_t windowBytes) {
        Files::OpenFile file = Files::openFile(path);
        return FullBackupReader::read(file, limit, windowBytes);
    };
    std::vector<std::size_t> windows;
    for (std::size_t size = 1; size <= 40; ++size)
        windows.push_back(size);
    for (std::size_t size : {64, 401, 1024, 4096})
        windows.push_back(size);
    // With one byte less than the document the last byte arrives alone in a second window; with
    // the full size everything fits in one.
    windows.push_back(written.size() - 1);
    windows.push_back(written.size());
    for (std::size_t windowBytes : windows) {
        SCOPED_TRACE(windowBytes);
        // A limit equal to the file's size must pass, while the check below shows that one byte
        // less is refused.
        const std::optional<nlohmann::json> read = fromFile(written.size(), windowBytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, *inMemory);
        // Each text's end was found ahead of it, so its bytes were sized once, exactly.
        for (const nlohmann::json& entry : read->at("files"))
            EXPECT_LE(entry.at("data").get_binary().capacity(), entry.at("data").get_binary().size() + 2);
        // Looking ahead for a text's end counts against the limit like reading does.
        EXPECT_FALSE(fromFile(written.size() - 1, windowBytes).has_value());
    }
}

TEST_F(FullBackupFileDecoding, ACutShortFileFailsAsTheSameBytesInMemoryDo) {
    const std::string written = sampleBackup(301).encodedData();
    // Cuts inside every part: keys, the long data, its padding, a path, a digest, the
    // progress and the very end.
    for (std::size_t cut = 1; cut < written.size(); cut += 7) {
        SCOPED_TRACE(cut);
        const std::string bytes = written.substr(0, cut);
        write(bytes);
        for (std::size_t windowBytes : {3, 64, 8192}) {
            Files::OpenFile file = Files::openFile(path);
            // The limit is the uncut length, so the refusal comes from the missing text and not
            // from the limit.
            EXPECT_FALSE(FullBackupReader::read(file, written.size(), windowBytes).has_value());
        }
        const std::optional<std::string> inMemory =
            failureOf([&] { return FullLearningBackup::decode(bytes); });
        ASSERT_TRUE(inMemory.has_value());
        EXPECT_EQ(failureOf([&] { return FullLearningBackup::decodeFile(path); }), inMemory);
    }
    // Keys are written in sorted order, so an entry's data stands before its path and is searched
    // for backwards from it. The opening `"data":"` takes 8 of the 100 bytes, which leaves 92
    // Base64 characters before the cut. The byte named in the message depends on everything
    // written earlier, so changing the sample's first files moves it.
    const std::size_t inData = written.rfind("\"data\":\"", written.find("Packs/big.caf")) + 100;
    write(written.substr(0, inData));
    EXPECT_EQ(failureOf([&] { return FullLearningBackup::decodeFile(path); }),
              "The data could not be read: the text is not valid JSON (at byte 380).");
}

TEST_F(FullBackupFileDecoding, RefusesAnOversizedFileBeforeReadingAndALinkAtAll) {
    {
        // Extending the file with ftruncate gives it a size one byte over the limit without
        // writing its content. The block ends the descriptor's life before the decode begins.
        FileDescriptor fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(FullLearningBackup::maximumEncodedBytes + 1)), 0);
    }
    EXPECT_EQ(completeBackupRefusal([&] { (void)FullLearningBackup::decodeFile(path); }),
              FullLearningBackupError::tooLarge());

    write(sampleBackup().encodedData());
    // The target is a backup that decodes, so only the link itself can be the reason for the
    // refusal.
    fs::create_symlink(path, folder / "link.json");
    EXPECT_THROW((void)FullLearningBackup::decodeFile(folder / "link.json"), FileError);
}

} // namespace
} // namespace tonemoor
