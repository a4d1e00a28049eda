/*
 * Checks the small value types and number helpers against fixed expected values: times, UUIDs,
 * Base64, SHA-256 and number text. Where a type has both a writer and a reader, the tests check
 * both directions. Failure takes two forms: the plain parsers answer nullopt, while decoding
 * through JSON throws DecodingError.
 */
#include "core/base/Base64.h"
#include "core/base/ContentHash.h"
#include "core/base/Instant.h"
#include "core/base/NumberText.h"
#include "core/base/Uuid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace tonemoor {
namespace {

TEST(Instant, ConvertsBetweenReferenceAndUnixTime) {
    // The reference moment is the start of 2001 in UTC, which is 978307200 in Unix time. The next
    // line adds that offset to a day and a half second: 86400.5 + 978307200 = 978393600.5.
    EXPECT_EQ(Instant::fromUnix(978307200.0).secondsSinceReference, 0.0);
    EXPECT_EQ(Instant{86400.5}.unixSeconds(), 978393600.5);
    EXPECT_EQ(encodeJson(Instant{12.5}), "12.5");
    EXPECT_EQ(decodeJson<Instant>("700000000"), Instant{700000000});
    const Instant now = Instant::now();
    EXPECT_GT(now.secondsSinceReference, 8e8); // after 2026
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    const auto uuid = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), uuid);
    // Parsing takes just the hyphenated form: no bare digits, braces, short last group, letter
    // beyond F or other separator.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
                            "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"})
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
    EXPECT_EQ(encodeJson(*uuid), "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"");
    EXPECT_THROW(decodeJson<Uuid>("\"nope\""), DecodingError);

    const Uuid a = Uuid::generate();
    const Uuid b = Uuid::generate();
    EXPECT_NE(a, b);
    // The version sits in the upper four bits of byte 6, hence the shift.
    EXPECT_EQ(a.bytes()[6] >> 4, 4); // version 4
    EXPECT_EQ(Uuid::parse(a.text()), a);
}

TEST(Base64, EncodesStandardPaddedForm) {
    // One, two and three input bytes cover the three padding cases: two signs, one and none. The
    // last row needs the slash of the standard alphabet, which the URL form replaces.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        const auto decoded = base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
}

TEST(Base64, DecodingIsStrict) {
    // Besides wrong padding and foreign characters, leftover bits must be zero. "Zg==" is the
    // letter f; "Zh==" differs from it in bits that no byte uses, so accepting it would give one
    // value two spellings. "Zm9=" fails for the same reason, beside the valid "Zm8=".
    for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zg==Zm9v", "Zm-v", "=Zm9"})
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

TEST(ContentHash, DigestsBytesAndStreamedFiles) {
    EXPECT_EQ(ContentHash::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ContentHash::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const auto bytes = ContentHash::hexByteStrings(ContentHash::sha256("abc"));
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes.front(), "ba");
    EXPECT_EQ(bytes[3], "bf");

    // A file larger than one read buffer, streamed from an open descriptor.
    std::string big(3 * (1 << 20) + 17, '\0');
    // The pattern repeats after 251 bytes, which does not divide a power-of-two buffer, so
    // skipping or repeating a full buffer would change the digest. The extra 17 bytes make the
    // size uneven.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(big.data(), 1, big.size(), file), big.size());
    // The hash reads the descriptor and knows nothing of the FILE buffer. Flushing brings the last
    // bytes into the file, and the seek puts the offset back to the start after the writing.
    std::fflush(file);
    ::lseek(fileno(file), 0, SEEK_SET);
    EXPECT_EQ(ContentHash::sha256Hex(fileno(file), "big.bin"), ContentHash::sha256Hex(big));
    std::fclose(file);
}

TEST(NumberText, DoubleDescription) {
    // Large and small values are written out without an exponent, whole numbers keep ".0", and
    // negative zero keeps its sign.
    const std::pair<double, const char*> cases[] = {
        {6.0, "6.0"},   {0.75, "0.75"},       {-2.5, "-2.5"}, {0.0, "0.0"},       {-0.0, "-0.0"},
        {0.1, "0.1"},   {1e16, "10000000000000000.0"},        {1e-7, "0.0000001"}, {120.125, "120.125"},
        {std::nan(""), "nan"}, {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(doubleDescription(value), text);
}

TEST(NumberText, ParseInteger) {
    // The two limits of a 64-bit integer parse, and one step past either gives nullopt and not a
    // wrapped or clamped value. A sign needs digits after it, and spaces or digits of other
    // scripts are refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1\n", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseInteger(text), expected) << text;
    EXPECT_EQ(integerText(-120), "-120");
}

TEST(NumberText, PercentagesCutOrRoundedAsTheLearnerReadsThem) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double fraction;
        std::int64_t truncated;
        std::int64_t rounded;
    };
    // Binary error must not show: 0.29 times 100 falls just below 29, and plain truncation would
    // give 28. True fractions are still cut, so 0.996 gives 99 truncated and 100 rounded. Values
    // too large for the integer stop at its limits, and NaN gives 0.
    const Case cases[] = {
        {0.5, 50, 50},
        {1.25, 125, 125},
        {0.996, 99, 100},
        {0.994, 99, 99},
        {0.125, 12, 13},  // a half rounds away from zero
        {-0.125, -12, -13},
        {0.29, 29, 29},   // 28.999999999999996 in binary
        {0.145, 14, 15},  // 14.499999999999998 in binary
        {0.57, 57, 57},   // 56.99999999999999 in binary
        {0.9999, 99, 100},
        {0.00999, 0, 1},
        {-0.004, 0, 0},
        {0.0, 0, 0},
        {nan, 0, 0},
        {infinity, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
        {-infinity, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {1e300, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncatedPercent(c.fraction), c.truncated) << c.fraction;
        EXPECT_EQ(roundedPercent(c.fraction), c.rounded) << c.fraction;
    }
}

} // namespace
} // namespace tonemoor
