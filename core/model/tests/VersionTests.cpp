/*
 * Pins down how version texts are read and ordered, and what A50RuntimeCompatibility answers about
 * capabilities. The first test feeds each text of a table to four readers at once, so that a
 * change making two of them agree where they should differ fails on a named row. The second checks
 * the ordering, first on plain number lists and then through the text comparison. The last two tie
 * the compatibility table to the same version form, since the versions it states must pass
 * isMajorMinorPatch.
 */
#include "core/model/Version.h"

#include "core/model/A50RuntimeCompatibility.h"

#include <gtest/gtest.h>

#include <limits>

namespace tonemoor {
namespace {

using Numbers = std::vector<std::int64_t>;

// The four readers side by side: the loader's exact reading, the validator's digits-only
// form, the registry's components and the library's lenient newer-than test.
TEST(VersionReaders, EachReaderKeepsItsOwnRules) {
    // The largest 64-bit value must still be read, while one more, 9223372036854775808, overflows
    // and is refused by the two strict readers.
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Row {
        std::string text;
        // Empty when the exact reader refuses the whole text; it gives no partial result.
        std::optional<Numbers> parsed;
        bool majorMinorPatch;
        // A piece that cannot be read becomes -1, and an empty piece is dropped, so "1..0" gives
        // {1, 0}.
        Numbers components;
        bool newerThan100;
    };
    // The last column follows from the components: "1.0.0-beta" gives {1, 0, -1}, which sorts
    // below {1, 0, 0}, while "1.2.3\n" gives {1, 2, -1} and is newer because the 2 decides before
    // the -1 is reached.
    const Row rows[] = {
        {"1.0.0", Numbers{1, 0, 0}, true, {1, 0, 0}, false},
        {"1.01.0", Numbers{1, 1, 0}, true, {1, 1, 0}, true},
        {"1.10.0", Numbers{1, 10, 0}, true, {1, 10, 0}, true},
        {"+1.0.0", Numbers{1, 0, 0}, false, {1, 0, 0}, false},
        {"-1.0.0", Numbers{-1, 0, 0}, false, {-1, 0, 0}, false},
        {"9223372036854775807.0.0", Numbers{max, 0, 0}, true, {max, 0, 0}, true},
        {"9223372036854775808.0.0", std::nullopt, false, {-1, 0, 0}, false},
        {"1.0.0 ", std::nullopt, false, {1, 0, -1}, false},
        {"1.2.3\n", std::nullopt, false, {1, 2, -1}, true},
        {"1.0.0-beta", std::nullopt, false, {1, 0, -1}, false},
        {"1.x.0", std::nullopt, false, {1, -1, 0}, false},
        {"1..0", std::nullopt, false, {1, 0}, false},
        {"1.0.0.", std::nullopt, false, {1, 0, 0}, false},
        {"1.0.0.0", std::nullopt, false, {1, 0, 0, 0}, true},
        {"1.0", std::nullopt, false, {1, 0}, false},
        {"1.1", std::nullopt, false, {1, 1}, true},
        {"+.0.0", std::nullopt, false, {-1, 0, 0}, false},
        {"\xD9\xA1.0.0", std::nullopt, false, {-1, 0, 0}, false}, // Arabic-Indic one
        {"", std::nullopt, false, {}, false},
    };
    for (const auto& row : rows) {
        // Every row fails on the same source lines, so the text is added to the message to tell
        // which row it was.
        SCOPED_TRACE("version \"" + row.text + "\"");
        EXPECT_EQ(Version::exactNumbers(row.text), row.parsed);
        EXPECT_EQ(Version::isMajorMinorPatch(row.text), row.majorMinorPatch);
        EXPECT_EQ(Version::components(row.text), row.components);
        EXPECT_EQ(Version::isNewer(row.text, "1.0.0"), row.newerThan100);
    }
}

TEST(VersionReaders, OrderIsNumericAndAPrefixComesFirst) {
    struct Row {
        Numbers a, b;
        bool precedes;
    };
    // The order is strict, so equal lists do not precede each other. Length counts only when one
    // list begins the other: {-1, 5} precedes {0} on its first number although it is longer.
    const Row rows[] = {
        {{1, 9, 0}, {1, 10, 0}, true}, {{1, 10, 0}, {1, 9, 0}, false}, {{1, 0}, {1, 0, 0}, true},
        {{1, 0, 0}, {1, 0}, false},    {{1, 0, 0}, {1, 0, 0}, false},  {{}, {0}, true},
        {{-1, 5}, {0}, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(versionPrecedes(row.a, row.b), row.precedes);

    EXPECT_TRUE(Version::isNewer("1.10.0", "1.9.0"));
    EXPECT_FALSE(Version::isNewer("1.9.0", "1.10.0"));
    EXPECT_TRUE(Version::isNewer("1.1", "1.0.9"));
    // {1, 0} is a prefix of {1, 0, 0}, so the longer text counts as newer even though it adds only
    // a zero.
    EXPECT_TRUE(Version::isNewer("1.0.0", "1.0"));
    EXPECT_FALSE(Version::isNewer("1.0.0", "1.0.0"));
}

TEST(A50RuntimeCompatibility, AppVersionIsAReadableVersionAndThirteenCapabilities) {
    EXPECT_TRUE(Version::isMajorMinorPatch(A50RuntimeCompatibility::appVersion()));
    const auto& capabilities = A50RuntimeCompatibility::supportedCapabilities();
    // The count is exact, so adding or removing a capability means changing this line too.
    EXPECT_EQ(capabilities.size(), 13u);
    EXPECT_TRUE(capabilities.contains("note-sequence-v1"));
    EXPECT_TRUE(capabilities.contains("repertoire-v1"));
    EXPECT_FALSE(capabilities.contains("repertoire-v2"));
}

TEST(A50RuntimeCompatibility, CapabilitiesRoundTripAndDemandAReadableVersionOrNone) {
    for (const Capability capability : allCases<Capability>()) {
        EXPECT_EQ(fromRaw<Capability>(toRaw(capability)), capability);
        const std::string_view version = A50RuntimeCompatibility::minimumAppVersion(capability);
        // A capability may state no minimum version; one that does must use the strict
        // three-number form.
        EXPECT_TRUE(version.empty() || Version::isMajorMinorPatch(version)) << toRaw(capability);
    }
    EXPECT_EQ(A50RuntimeCompatibility::minimumAppVersion(Capability::panelActions), "");
    EXPECT_EQ(A50RuntimeCompatibility::minimumAppVersion(Capability::lessonFlow), "0.7.0");
    EXPECT_EQ(A50RuntimeCompatibility::minimumAppVersion(Capability::chordOverlap), "0.8.0");
    EXPECT_EQ(A50RuntimeCompatibility::minimumAppVersion(Capability::importWorkflow), "0.9.0");
    EXPECT_EQ(A50RuntimeCompatibility::minimumAppVersion(Capability::repertoire), "1.0.0");
}

} // namespace
} // namespace tonemoor
