/*
 * Checks the text helpers with tables of input and expected answer: counting and cutting by
 * visible character, trimming, searching by locale, and validating UTF-8, pack IDs and versions.
 * Non-ASCII input is spelled out in bytes, so composed, decomposed and ill-formed forms stay
 * distinct whatever an editor does to the source. Rows with a NUL inside use the s suffix, because
 * a plain literal would end at the NUL when turned into a string. The UTF-8 test also ties the
 * validator to the JSON reader, which must accept and refuse the same texts.
 */
#include "core/base/Json.h"
#include "core/base/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace tonemoor {
namespace {

using namespace std::string_literals;

TEST(Text, CountsGraphemeClusters) {
    // The literal with \xFF is split before "b" because b is a hex digit and would otherwise be
    // read as part of the escape.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"caf\xC3\xA9", 4},                      // precomposed é
        {"cafe\xCC\x81", 4},                     // e + combining acute
        {"\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", 1}, // flag: two regional indicators
        {"\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2}, // two flags
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1},                     // woman + ZWJ + laptop
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},                                 // thumbs up + skin tone
        {"a\r\nb", 3},                                                           // CR LF is one character
        {"a\xFF"
         "b",
         3},             // an ill-formed byte counts once
        {"\xE2\x82", 1}, // truncated sequence
        {"x\0y"s, 3},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(Text::graphemeCount(text), count) << text;
}

TEST(Text, CutsTextAfterWholeCharacters) {
    // Two flags of two code points each, at four bytes per code point: 16 bytes in all, so the
    // first flag is the first 8.
    const std::string flags = "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const struct {
        std::string text;
        std::int64_t count;
        std::string prefix;
    } cases[] = {
        {"abc", 2, "ab"},
        {"abc", 5, "abc"},
        {"abc", 0, ""},
        {"cafe\xCC\x81s", 4, "cafe\xCC\x81"}, // the accent stays with its letter
        {flags, 1, flags.substr(0, 8)},
        {"a\r\nb", 2, "a\r\n"},
        {"a\xFF"
         "b",
         2, "a\xFF"},
        {"", 3, ""},
    };
    // The count is in characters, not bytes, and one beyond the end gives the whole text: "abc"
    // cut at 5 stays "abc". CR LF counts as one, so "a\r\nb" cut at 2 keeps three bytes.
    for (const auto& c : cases)
        EXPECT_EQ(Text::graphemePrefix(c.text, c.count), c.prefix) << c.text << " " << c.count;
}

TEST(Text, TrimsWhiteSpaceAndLineBreaksOnly) {
    // White space is told by code point, so a stray \x80 is kept even though that byte also occurs
    // inside encoded spaces. In "\xE2\x80 " the sequence is cut short, yet the space behind it is
    // still trimmed.
    const std::pair<std::string, std::string> cases[] = {
        {"  pack \n", "pack"},
        {"\t\r\n\v\f", ""},
        {"\xC2\xA0name\xE3\x80\x80", "name"}, // no-break space, ideographic space
        {"\xE2\x80\xA8line\xC2\x85", "line"}, // line separator, NEL
        {"a b", "a b"},                       // inner spaces stay
        {"\xE2\x80\x8Bzero-width\xE2\x80\x8B",
         "\xE2\x80\x8Bzero-width\xE2\x80\x8B"}, // ZWSP is not White_Space
        {" \xFF ", "\xFF"},                     // ill-formed bytes survive unchanged
        {" \x80\x80", "\x80\x80"},
        {"\xE2\x80 ", "\xE2\x80"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Text::trimmed(text), expected) << text;
}

TEST(Text, FindsControlAndFormatCharactersAnywhere) {
    // One such character is enough wherever it stands, even the joiner that holds a visible emoji
    // together. That makes this test stricter than a check for invisible text.
    for (const std::string& text : {"a\0b"s, "tab\there"s, "end\n"s, "\x7F"s, "\xC2\x80"s /* U+0080 */,
                                    "zero\xE2\x80\x8Bwidth"s /* ZWSP */, "rtl\xE2\x80\x8F"s /* RLM */,
                                    "\xEF\xBB\xBF"
                                    "bom"s,
                                    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"s /* ZWJ */})
        EXPECT_TRUE(Text::containsControlOrFormatCharacter(text)) << text;
    // Regional indicators are symbols and not format characters, so a flag passes. Ill-formed
    // bytes are not reported here either; isValidUTF8 is the function that finds those.
    for (const std::string& text :
         {""s, "plain text"s, "caf\xC3\xA9"s, "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"s, "\xFF\xFE"s, "\xE2\x80"s})
        EXPECT_FALSE(Text::containsControlOrFormatCharacter(text)) << text;
}

TEST(Text, StandardContainsIgnoresCaseAndAccents) {
    struct Case {
        const char* text;
        const char* query;
        bool contains;
    };
    // Accents are ignored on both sides, so "fur" finds "Für" and "FÜR" finds "Fur". An empty
    // query finds nothing, unlike std::string::find, which would match it at 0.
    const Case cases[] = {
        {"F\xC3\xBCr Elise", "fur", true},          // Für
        {"Fur Elise", "F\xC3\x9CR", true},          // query with an accent
        {"\xC3\x89mile Waldteufel", "emile", true}, // Émile
        {"Cafe\xCC\x81 Song", "caf\xC3\xA9", true}, // decomposed against precomposed
        {"Moonlight Sonata", "sonata", true},
        {"Moonlight Sonata", "sonatas", false},
        {"Moonlight Sonata", "", false},
        {"", "a", false},
        {"ab\xFF"
         "cd",
         "cd", true}, // ill-formed bytes do not stop the search
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::localizedStandardContains(c.text, c.query, "en_GB"), c.contains)
            << c.text << " / " << c.query;
}

TEST(Text, CaseInsensitiveContainsKeepsAccents) {
    EXPECT_TRUE(Text::localizedCaseInsensitiveContains("F\xC3\xBCr Elise", "F\xC3\x9CR", "en_GB"));
    // The umlaut counts here, while the standard search above finds "fur" in the same title.
    EXPECT_FALSE(Text::localizedCaseInsensitiveContains("F\xC3\xBCr Elise", "fur", "en_GB"));
    EXPECT_TRUE(Text::localizedCaseInsensitiveContains("Yamaha Corporation", "YAMAHA", "en_GB"));
}

TEST(Text, ContainsFollowsTheLocale) {
    // Swedish sorts å as a letter of its own, English as an accented a.
    EXPECT_TRUE(Text::localizedStandardContains("H\xC3\xA5kan", "hakan", "en_GB"));
    // Same text and query as the line before; the locale alone turns the answer round.
    EXPECT_FALSE(Text::localizedStandardContains("H\xC3\xA5kan", "hakan", "sv_SE"));
}

TEST(Text, ContainsIgnoresCaseUnderThePosixLocaleToo) {
    // LANG=C reaches ICU as en_US_POSIX, whose own collation orders capitals apart.
    for (const char* locale : {"en_US_POSIX", "C", "POSIX"}) {
        // These queries differ from the text in case, and "DVORAK" in accents too, so a search
        // that followed the POSIX order of capitals would miss them.
        EXPECT_TRUE(Text::localizedStandardContains("Window Light", "light", locale)) << locale;
        EXPECT_TRUE(Text::localizedStandardContains("Anton\xC3\xADn Dvo\xC5\x99\xC3\xA1k", "DVORAK", locale))
            << locale;
        EXPECT_TRUE(Text::localizedCaseInsensitiveContains("Yamaha Corporation", "YAMAHA", locale)) << locale;
    }
}

TEST(Text, TellsWellFormedUTF8AsTheJsonReaderDoes) {
    // Several entries sit on the edges of the valid range: \xed\x9f\xbf is U+D7FF, the last code
    // point before the surrogates, and \xf4\x8f\xbf\xbf is U+10FFFF, the last of all.
    const std::string wellFormed[] = {
        "",    "plain", "caf\xc3\xa9", "\xe2\x99\xaf", "\xed\x9f\xbf", "\xf0\x9f\x8e\xb9", "\xf4\x8f\xbf\xbf",
        "\x7f"};
    // The other side of those edges: \xed\xa0\x80 would be the surrogate U+D800 and
    // \xf4\x90\x80\x80 would be U+110000. \xc0\xaf, \xe0\x80\xaf and \xf0\x80\x80\xaf are overlong
    // spellings of a slash. The rest have stray, missing or impossible bytes.
    const std::string illFormed[] = {"\xff",
                                     "caf\xe9",
                                     "\xc3",
                                     "\xc0\xaf",
                                     "\xe0\x80\xaf",
                                     "\xed\xa0\x80",
                                     "\xf0\x80\x80\xaf",
                                     "\xf4\x90\x80\x80",
                                     "\xf5\x80\x80\x80",
                                     "\x80",
                                     "\xe2\x99",
                                     "a\xc3\x28"};
    for (const std::string& text : wellFormed) {
        EXPECT_TRUE(Text::isValidUTF8(text)) << text;
        // The added quotes make the text a complete JSON string. None of the samples holds a
        // quote, a backslash or a control character below U+0020, so their encoding alone decides
        // whether the reader throws.
        EXPECT_NO_THROW(parseJson("\"" + text + "\"")) << text;
    }
    for (const std::string& text : illFormed) {
        EXPECT_FALSE(Text::isValidUTF8(text)) << text;
        EXPECT_THROW(parseJson("\"" + text + "\""), DecodingError) << text;
    }
}

TEST(Text, MatchesWholePackIDs) {
    // A hyphen may end a part, as in "a-.b-", but the rows below show that it may not begin one.
    for (const char* id : {"com.example", "a.b", "0.9", "com.tonemoor.world-01", "a-.b-", "x.y.z.w"})
        EXPECT_TRUE(Text::isPackID(id)) << id;
    // The whole string has to match, so a line break or a NUL at either end is refused along with
    // a missing part, a capital or an underscore.
    for (const std::string& id :
         {""s, "com"s, "com."s, ".com"s, "com..example"s, "Com.example"s, "-com.example"s, "com.-example"s,
          "com.example\n"s, "com.example\r"s, "\ncom.example"s, "com.exa mple"s, "com.example\0"s,
          "com_x.example"s, "com.\xC3\xA9xample"s})
        EXPECT_FALSE(Text::isPackID(id)) << id;
}

TEST(Text, MatchesWholeVersions) {
    // Leading zeros are allowed, so "01.002.0003" passes; the form is checked and not the number's
    // shortest spelling.
    for (const char* version : {"1.0.0", "0.0.0", "10.20.30", "01.002.0003"})
        EXPECT_TRUE(Text::isVersion(version)) << version;
    // Exactly three parts of ASCII digits are accepted: signs, spaces, a fourth part and digits of
    // other scripts fail.
    for (const std::string& version :
         {""s, "1"s, "1.0"s, "1.0.0.0"s, "1..0"s, ".1.0"s, "1.0."s, "1.0.0\n"s, " 1.0.0"s, "+1.0.0"s,
          "1.-0.0"s, "1.0.a"s, "1.0.0\0"s, "\xD9\xA1.0.0"s /* Arabic-Indic one */})
        EXPECT_FALSE(Text::isVersion(version)) << version;
}

} // namespace
} // namespace tonemoor
