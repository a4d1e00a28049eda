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
    if (!read)
        return;
    const std::optional<nlohmann::json> reference = general(bytes);
    ASSERT_TRUE(reference) << name << ": read a document the general parser refuses";
    EXPECT_EQ(*read, *reference) << name;
}

FullLearningBackup sampleBackup(std::size_t bigFileBytes = 5) {
    Bytes big(bigFileBytes);
    std::mt19937 random(7);
    for (auto& byte : big)
        byte = static_cast<std::uint8_t>(random());
    LearningBackup progress = emptyProgress();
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
        EXPECT_EQ(FullBackupReader::read(c.bytes).has_value(), c.readHere);
        expectAgreement(c.bytes, c.name);
    }
    EXPECT_TRUE(FullBackupReader::read(pretty).has_value());
    expectAgreement(pretty, "pretty");

    // Nesting as deep as the general parser allows, and one level more.
    const auto nested = [&](int depth) {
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
    const std::string alphabet = "{}[]\":,\\ 0123456789eE.+-=/AZaz\x01\xC3\xFF";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = written;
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
        if (::testing::Test::HasFailure())
            return;
    }
}

class FullBackupFileDecoding : public ::testing::Test {
protected:
    TemporaryFolder folder;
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
    for (const FullBackupFile& file : fromFile.files)
        EXPECT_LE(file.data.capacity(), file.data.size() + 2) << file.path; // no room to spare

    // A document the reader passes on is read again whole, with the same result or error.
    std::string escaped = written;
    escaped.replace(escaped.find("TVRoZA=="), 8, "TVRo\\u005aA==");
    write(escaped);
    EXPECT_EQ(FullLearningBackup::decodeFile(path), backup);
    std::string damaged = written;
    damaged.replace(damaged.find("TVRoZA=="), 8, "TVRoZA=");
    write(damaged);
    try {
        (void)FullLearningBackup::decodeFile(path);
        ADD_FAILURE() << "accepted damaged data";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), "The data could not be read: files[0].data is not valid Base64 data.");
    }
}

TEST_F(FullBackupFileDecoding, RefusesAnOversizedFileBeforeReadingAndALinkAtAll) {
    {
        FileDescriptor fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(FullLearningBackup::maximumEncodedBytes + 1)), 0);
    }
    EXPECT_EQ(completeBackupRefusal([&] { (void)FullLearningBackup::decodeFile(path); }),
              FullLearningBackupError::tooLarge());

    write(sampleBackup().encodedData());
    fs::create_symlink(path, folder / "link.json");
    EXPECT_THROW((void)FullLearningBackup::decodeFile(folder / "link.json"), FileError);
}

} // namespace
} // namespace tonemoor
