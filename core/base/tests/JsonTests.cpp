/*
 * Pins down the exact text the JSON writer produces, the input the JSON reader takes or refuses,
 * and the wording of its errors. The writer tests build trees of JsonNode, many from the one made
 * by sample(), and compare the serialized bytes with literals. The reader tests send text through
 * decodeProbe() into a small struct, or call parseJson() directly where only syntax and limits
 * matter. The last test uses an enum and its text table to check the same path for enumerators.
 * Both template specializations stand outside the anonymous namespace and ahead of the code that
 * uses them. The tests share no mutable state and can run in any order.
 */
#include "core/base/EnumTable.h"
#include "core/base/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

// Builds a fresh tree on each call. Its keys are added out of byte order at both levels, so
// insertion order and sorted order give different text.
JsonNode sample() {
    JsonNode inner = JsonNode::object();
    inner.set("zeta", std::string("z")).set("alpha", 1);
    JsonNode list = JsonNode::array();
    // The string holds a quote, a backslash, a solidus, two control characters and a non-ASCII
    // letter, one for each escaping rule. The hex escape ends before é only because that is no hex
    // digit; a letter from a to f there would become part of the escape.
    list.append(JsonNode(true)).append(JsonNode(0.5)).append(JsonNode(std::string("a\"b\\c/d\n\x01é")));
    JsonNode root = JsonNode::object();
    root.set("version", 1)
        .setNode("inner", inner)
        .setNode("list", list)
        .setNode("empty", JsonNode::array())
        .setNode("nothing", JsonNode::object())
        .set("B", 120.0)
        .set("a", -3.25);
    return root;
}

// These bytes are a stored contract: hashes of them are kept in user data.
TEST(JsonWriter, GoldenBytesInAllThreeForms) {
    EXPECT_EQ(serializeJson(sample(), JsonStyle::compact),
              R"({"version":1,"inner":{"zeta":"z","alpha":1},"list":[true,0.5,"a\"b\\c/d\u000a\u0001é"],)"
              R"("empty":[],"nothing":{},"B":120,"a":-3.25})");
    // Sorting reaches nested objects too, so alpha now precedes zeta, but the elements of a list
    // keep their order. B precedes a because upper-case letters have smaller byte values.
    EXPECT_EQ(serializeJson(sample(), JsonStyle::sortedCompact),
              R"({"B":120,"a":-3.25,"empty":[],"inner":{"alpha":1,"zeta":"z"},)"
              R"("list":[true,0.5,"a\"b\\c/d\u000a\u0001é"],"nothing":{},"version":1})");
    // The pretty form puts a space on both sides of the colon, indents by two spaces, keeps empty
    // containers on one line and ends without a newline.
    EXPECT_EQ(serializeJson(sample(), JsonStyle::prettySorted), "{\n"
                                                                "  \"B\" : 120,\n"
                                                                "  \"a\" : -3.25,\n"
                                                                "  \"empty\" : [],\n"
                                                                "  \"inner\" : {\n"
                                                                "    \"alpha\" : 1,\n"
                                                                "    \"zeta\" : \"z\"\n"
                                                                "  },\n"
                                                                "  \"list\" : [\n"
                                                                "    true,\n"
                                                                "    0.5,\n"
                                                                "    \"a\\\"b\\\\c/d\\u000a\\u0001é\"\n"
                                                                "  ],\n"
                                                                "  \"nothing\" : {},\n"
                                                                "  \"version\" : 1\n"
                                                                "}");
}

// The form track fingerprints are made from: sorted and compact, with the solidus escaped.
TEST(JsonWriter, CanonicalFormEscapesTheSolidusAndNothingElseDiffers) {
    EXPECT_EQ(serializeJson(sample(), JsonStyle::canonical),
              R"({"B":120,"a":-3.25,"empty":[],"inner":{"alpha":1,"zeta":"z"},)"
              R"("list":[true,0.5,"a\"b\\c\/d\u000a\u0001é"],"nothing":{},"version":1})");
    // Keys need the escape as much as values do, so this object has a solidus in both.
    JsonNode keyed = JsonNode::object();
    keyed.set("a/b", std::string("//"));
    EXPECT_EQ(serializeJson(keyed, JsonStyle::canonical), R"({"a\/b":"\/\/"})");
    EXPECT_EQ(serializeJson(keyed, JsonStyle::sortedCompact), R"({"a/b":"//"})");
    // The reader takes the escape back to the same text.
    EXPECT_EQ(parseJson(serializeJson(keyed, JsonStyle::canonical)), parseJson(R"({"a/b":"//"})"));
}

TEST(JsonWriter, SortsKeysByUtf8Bytes) {
    JsonNode root = JsonNode::object();
    // The first bytes are 5A for Z, 7A for z and C3 for é, and the empty key precedes them all.
    // Comparing bytes as signed values would wrongly put é ahead of the letters.
    root.set("é", 1).set("z", 2).set("Z", 3).set("", 4);
    EXPECT_EQ(serializeJson(root, JsonStyle::sortedCompact), R"({"":4,"Z":3,"z":2,"é":1})");
}

TEST(JsonWriter, NumberTextFollowsTheShortestRoundTripRule) {
    // Plain digits run up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch to an exponent.
    // Negative zero loses its sign. The literal 9007199254740993.0 has no exact double and is
    // already 9007199254740992 before the writer sees it, so that text is correct.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {120.0, "120"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-2.5, "-2.5"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e21, "1.5e+21"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {1.25e-7, "1.25e-7"},
        {123456.789, "123456.789"},
        {9007199254740993.0, "9007199254740992"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {-120.0, "-120"},
        {4503599627370495.5, "4503599627370495.5"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {978307200.5, "978307200.5"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(jsonNumberText(value), text) << value;
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        JsonNode root = JsonNode::object();
        // Storing the value must succeed, since this call is outside the expectation; the refusal
        // comes only when the tree is serialized.
        root.set("x", bad);
        EXPECT_THROW(serializeJson(root), Error);
    }
}

TEST(JsonWriter, WritesIntegersExactly) {
    JsonNode root = JsonNode::array();
    // Neither a detour through double nor exponent form would pass here: the largest value would
    // round up to 9223372036854775808.
    root.append(JsonNode(std::numeric_limits<std::int64_t>::max()))
        .append(JsonNode(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(serializeJson(root), "[9223372036854775807,-9223372036854775808]");
}

// ---------------------------------------------------------------------------------------

struct Probe {
    std::int64_t count;
    std::optional<std::string> name;
    std::vector<bool> flags;
    // Lets a test compare a whole decoded Probe at once.
    bool operator==(const Probe&) const = default;
};

} // namespace

// A specialization can't be declared inside the anonymous namespace, which is why that is closed
// just before this and opened again after it.
template <> struct JsonCodec<Probe> {
    static Probe read(const JsonValue& v) {
        // Braced initializers are evaluated left to right, so count is read first, then name, then
        // flags. With several bad fields, the first in this order decides which error is thrown.
        return {v.required<std::int64_t>("count"), v.optional<std::string>("name"),
                v.required<std::vector<bool>>("flags")};
    }
};

namespace {

Probe decodeProbe(const std::string& text) { return decodeJson<Probe>(text); }

TEST(JsonReader, IntegerFieldsAcceptExactWholeNumbersOnly) {
    // The form of the number doesn't matter, only its value: 12.0 and 1e3 pass, 12.5 fails.
    // 9223372036854775807 and 9223372036854775808 round to the same double, yet the first must
    // pass and the second fail, so such digits can't be judged after conversion to double.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"12", 12},
        {"12.0", 12},
        {"1e3", 1000},
        {"-0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"12.5", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"9.3e18", std::nullopt},
        {"\"12\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& [number, expected] : cases) {
        // The empty flags array is needed because that field is required. Without it every refusal
        // case would pass for the wrong reason, as a missing key also throws DecodingError.
        const std::string text = std::string(R"({"count":)") + number + R"(,"flags":[]})";
        if (expected) {
            EXPECT_EQ(decodeProbe(text).count, *expected) << number;
        } else {
            EXPECT_THROW(decodeProbe(text), DecodingError) << number;
        }
    }
}

TEST(JsonReader, PresenceRules) {
    // The unknown key extra is skipped with everything nested in it, and the absent name becomes
    // nullopt.
    EXPECT_EQ(decodeProbe(R"({"count":1,"flags":[true,false],"extra":{"deep":[null]}})"),
              (Probe{1, std::nullopt, {true, false}}));
    // For an optional field, null means the same as absent; for a required one it is an error of
    // its own, as the table below shows.
    EXPECT_EQ(decodeProbe(R"({"count":1,"flags":[],"name":null})").name, std::nullopt);
    EXPECT_EQ(decodeProbe(R"({"count":1,"flags":[],"name":"x"})").name, "x");

    struct Failure {
        const char* text;
        DecodingError::Case errorCase;
        const char* description;
    };
    // The path in each message names the failing place, such as flags[0], or "the document" at the
    // root. A fraction in count is an invalid value, not a type mismatch, since it is still a
    // number. The last text is 11 bytes long, so byte 12 is one past its end.
    const Failure failures[] = {
        {R"({"flags":[]})", DecodingError::Case::keyNotFound,
         R"(The data could not be read: the document is missing "count".)"},
        {R"({"count":null,"flags":[]})", DecodingError::Case::valueIsNull,
         "The data could not be read: count is null, but a value is required."},
        {R"({"count":1,"flags":[1]})", DecodingError::Case::typeMismatch,
         "The data could not be read: flags[0] should be true or false, not a number."},
        {R"({"count":1,"flags":[],"name":3})", DecodingError::Case::typeMismatch,
         "The data could not be read: name should be a string, not a number."},
        {R"([1])", DecodingError::Case::typeMismatch,
         "The data could not be read: the document should be an object, not an array."},
        {R"({"count":1.5,"flags":[]})", DecodingError::Case::invalidValue,
         "The data could not be read: count is not a whole number within the 64-bit range."},
        {R"({"count":1,)", DecodingError::Case::malformed,
         "The data could not be read: the text is not valid JSON (at byte 12)."},
    };
    for (const auto& failure : failures) {
        try {
            decodeProbe(failure.text);
            // Reached only if decoding didn't throw. Unlike FAIL(), this doesn't leave the
            // function, so the remaining cases still run.
            ADD_FAILURE() << failure.text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.errorCase(), failure.errorCase) << failure.text;
            EXPECT_EQ(error.description(), failure.description);
            // Compares characters, since both sides are C strings and EXPECT_EQ would compare
            // their addresses.
            EXPECT_STREQ(error.what(), failure.description);
        }
    }
}

TEST(JsonReader, RetellsTheFailureAboutTheNamedDocument) {
    try {
        decodeProbe(R"({"flags":[]})");
        FAIL();
    } catch (const DecodingError& error) {
        // Only the noun at the start changes from "data" to "pack"; the rest of the message stays
        // as it was.
        EXPECT_EQ(error.about("pack").description(), R"(The pack could not be read: the document is missing "count".)");
    }
}

TEST(JsonReader, ParseLimits) {
    std::string deep;
    for (int i = 0; i < 128; ++i)
        deep += '[';
    for (int i = 0; i < 128; ++i)
        deep += ']';
    EXPECT_NO_THROW(parseJson(deep));
    // One more pair of brackets makes 129 levels, just past the 128 accepted above.
    EXPECT_THROW(parseJson("[" + deep + "]"), DecodingError);

    // Too large for a double, whose maximum is about 1.8e308. It is refused, not turned into an
    // infinity, which the writer couldn't write back.
    EXPECT_THROW(parseJson("[1e400]"), DecodingError);
    EXPECT_THROW(parseJson("[-1e400]"), DecodingError);
    EXPECT_NO_THROW(parseJson("[1e308]"));

    // The limit is inclusive: this text is exactly 5 bytes. The trailing space below makes 6 and
    // is counted, though white space there is otherwise allowed.
    EXPECT_NO_THROW(parseJson("[1,2]", {.byteLimit = 5}));
    try {
        parseJson("[1,2] ", {.byteLimit = 5});
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.errorCase(), DecodingError::Case::tooLarge);
    }
    EXPECT_THROW(parseJson("\"\xff\""), DecodingError); // not UTF-8
    EXPECT_THROW(parseJson("[1] [2]"), DecodingError);  // trailing content
}

TEST(JsonReader, NothingButWhiteSpaceMayFollowTheDocument) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes. Built from a plain literal, the first string
    // would end at the zero and be the valid text [1].
    for (const std::string& bytes : {"[1]\0"s, "[1]\0junk"s, "{}\0{}"s, "{\"a\":1} \0"s, "[1]x"s, "\0[1]"s})
        EXPECT_THROW(parseJson(bytes), DecodingError) << bytes.size();
    for (const std::string& bytes : {"[1]"s, "[1] \n\t\r"s, " {} "s})
        EXPECT_NO_THROW(parseJson(bytes)) << bytes;
    // A binary-path parse reads the same bytes the same way.
    EXPECT_THROW(parseJsonWithBinary("{\"data\":\"AA==\"}\0junk"s, {}, [](const auto&) { return true; }),
                 DecodingError);
}

enum class Colour { red, green, deepBlue };

} // namespace

// The texts stand in the order of the enumerators, so adding or moving a colour means changing
// this list and the count of 3 with it.
template <> inline constexpr EnumTable<Colour, 3> enumTable<Colour>{{"red", "green", "deep-blue"}};

namespace {

TEST(EnumTable, RawTextsRoundTripAndUnknownTextsFail) {
    EXPECT_EQ(toRaw(Colour::deepBlue), "deep-blue");
    EXPECT_EQ(fromRaw<Colour>("green"), Colour::green);
    // Matching is case-sensitive, and an unknown text gives nullopt here; the JSON reader turns
    // the same situation into a DecodingError.
    EXPECT_EQ(fromRaw<Colour>("Green"), std::nullopt);
    EXPECT_EQ(allCases<Colour>().size(), 3u);
    EXPECT_EQ(encodeJson(std::vector<Colour>{Colour::red, Colour::deepBlue}), R"(["red","deep-blue"])");
    EXPECT_EQ(decodeJson<std::vector<Colour>>(R"(["deep-blue"])"), std::vector<Colour>{Colour::deepBlue});
    try {
        // The first element is valid, so the error must point at index 1, counted from zero. The
        // array is the root, so no field name precedes the index.
        decodeJson<std::vector<Colour>>(R"(["red","Red"])");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), R"(The data could not be read: [1] has an unknown value "Red".)");
    }
}

} // namespace
} // namespace tonemoor
