/*
 * Examines UTF-8 text for grapheme limits, trimming, searching and format checks. ICU supplies
 * character properties, cluster boundaries and collation, while the pack ID, version and UTF-8
 * checks are plain byte loops. Trimming and the control character scan step through code points
 * with shared helpers that report ill-formed bytes as negative values. Both searches go through
 * collatedContains and differ only in collation strength, and both grapheme functions go through
 * walkGraphemes.
 */
#include "core/base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>
#include <utility>

namespace tonemoor::Text {
namespace {

// Code point at `index`, advancing it; ill-formed sequences yield a negative value.
UChar32 nextCodePoint(std::string_view text, std::int64_t& index) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    UChar32 c = 0;
    // Moves the index forward even over ill-formed bytes, so loops built on it come to an end. The
    // index must be below the length on entry.
    U8_NEXT(bytes, index, length, c);
    return c;
}

// Code point that ends at `index`, moving it back; a negative value when the bytes before
// `index` do not end with one well-formed sequence.
UChar32 previousCodePoint(std::string_view text, std::int64_t& index) {
    // Steps back over at most three trail bytes, then decodes forwards and accepts the result only
    // if it ends exactly at the index. For "é" (C3 A9) with index 2, the start moves to 0 and
    // decoding ends at 2. For "a" followed by a stray 80, decoding ends at 1, so -1 is returned
    // and the index stays put.
    std::int64_t start = index - 1;
    while (start > 0 && index - start < 4 && U8_IS_TRAIL(static_cast<std::uint8_t>(text[std::size_t(start)])))
        --start;
    std::int64_t end = start;
    const UChar32 c = nextCodePoint(text.substr(0, std::size_t(index)), end);
    if (end != index)
        return -1;
    index = start;
    return c;
}

bool isTrimmable(UChar32 c) {
    if (c < 0)
        return false;
    // Line and paragraph separators and NEL are White_Space too; the explicit list keeps
    // line breaks trimmed even if a future Unicode version changed that.
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) || (c >= 0x0A && c <= 0x0D) || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

icu::Locale localeNamed(const std::string& identifier) {
    const icu::Locale locale =
        identifier.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(identifier.c_str());
    // The C and POSIX locales reach ICU as en_US_POSIX, whose collation tells capitals from small
    // letters even at primary strength: searching under them would no longer ignore case.
    if (std::string_view(locale.getVariant()) == "POSIX")
        return icu::Locale::getRoot();
    return locale;
}

// ICU takes lengths as int32_t, so longer texts must be turned away before the casts in
// collatedContains. UTF-16 never needs more units than UTF-8 has bytes, so the converted text fits
// too.
bool fitsUnicodeString(std::string_view text) {
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2);
}

bool collatedContains(std::string_view text, std::string_view query, const std::string& localeIdentifier,
                      icu::Collator::ECollationStrength strength) {
    if (query.empty() || !fitsUnicodeString(text) || !fitsUnicodeString(query))
        return false;
    const auto pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), int32_t(query.size())));
    const auto target = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    if (target.isEmpty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, target, localeNamed(localeIdentifier), nullptr, status);
    if (U_FAILURE(status))
        return false;
    // The strength is changed on the collator the search already uses; reset makes the search take
    // up the new setting, without which it could still compare by the old one.
    search.getCollator()->setStrength(strength);
    search.reset();
    const int32_t found = search.first(status);
    // An ICU error counts as not found.
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

} // namespace

namespace {

// Walks at most `limit` grapheme clusters from the start: how many there were, and the byte
// offset where the last one ends.
std::pair<std::int64_t, std::size_t> walkGraphemes(std::string_view text, std::int64_t limit) {
    if (text.empty() || limit <= 0)
        return {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the count independent of the user's settings.
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::int64_t count = 0;
    std::size_t end = 0;
    // If ICU cannot create the iterator or open the text, the iterator is left untouched and the
    // result is zero clusters ending at offset 0.
    if (U_SUCCESS(status)) {
        breaks->setText(utext, status);
        if (U_SUCCESS(status)) {
            breaks->first();
            // The boundary is fetched before the limit is tested, so one beyond the limit may be
            // read but is not counted. For "e" with a combining acute accent (three bytes)
            // followed by "x" and a limit of 1, the first boundary sets the end to 3, and the next
            // one ends the loop.
            for (std::int32_t boundary = breaks->next();
                 boundary != icu::BreakIterator::DONE && count < limit; boundary = breaks->next()) {
                ++count;
                end = static_cast<std::size_t>(boundary); // UTF-8 text: boundaries are byte offsets
            }
        }
    }
    utext_close(utext);
    return {count, end};
}

} // namespace

std::int64_t graphemeCount(std::string_view text) {
    return walkGraphemes(text, std::numeric_limits<std::int64_t>::max()).first;
}

std::string_view graphemePrefix(std::string_view text, std::int64_t count) {
    // The offset is a cluster boundary, so the cut splits no character. A zero or negative count
    // gives an empty prefix.
    return text.substr(0, walkGraphemes(text, count).second);
}

// The result is a view into the caller's bytes and must not outlive them.
std::string_view trimmed(std::string_view text) {
    std::int64_t start = 0;
    const auto length = static_cast<std::int64_t>(text.size());
    while (start < length) {
        std::int64_t next = start;
        if (!isTrimmable(nextCodePoint(text, next)))
            break;
        start = next;
    }
    std::int64_t end = length;
    // Stopping at the start means a text of nothing but white space gives an empty view.
    while (end > start) {
        std::int64_t previous = end;
        if (!isTrimmable(previousCodePoint(text, previous)))
            break;
        end = previous;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

bool containsControlOrFormatCharacter(std::string_view text) {
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t index = 0; index < length;) {
        const UChar32 c = nextCodePoint(text, index);
        // The index has already moved past the ill-formed bytes, so the scan continues after them.
        if (c < 0)
            continue;
        const auto type = u_charType(c);
        // Line breaks and tabs are control characters, and the zero-width joiner inside joined
        // emoji is a format character, so each of these gives true.
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR)
            return true;
    }
    return false;
}

bool localizedStandardContains(std::string_view text, std::string_view query,
                               const std::string& localeIdentifier) {
    // Primary strength compares base letters only, leaving out both accents and case.
    return collatedContains(text, query, localeIdentifier, icu::Collator::PRIMARY);
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view query,
                                      const std::string& localeIdentifier) {
    // Secondary strength adds accents; case differs only at the tertiary level and stays ignored.
    return collatedContains(text, query, localeIdentifier, icu::Collator::SECONDARY);
}

namespace {

bool isLowerAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Counts the parts closed by a full stop, with the last part checked after the loop. "ab.c-1"
// closes one part and ends with a length of 3, so it passes. "ab" has no closed part, "ab." ends
// with an empty one, and "a..b" fails at the second full stop.
bool isPackID(std::string_view text) {
    std::size_t parts = 0;
    std::size_t partLength = 0;
    for (const char c : text) {
        if (c == '.') {
            if (partLength == 0)
                return false;
            ++parts;
            // A length of zero also makes the next character the first of its part, where a hyphen
            // is refused.
            partLength = 0;
        } else if (partLength == 0 ? isLowerAlphanumeric(c) : (isLowerAlphanumeric(c) || c == '-')) {
            ++partLength;
        } else {
            return false;
        }
    }
    return partLength > 0 && parts >= 1;
}

bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The continuation bytes a lead byte takes, and the range its first one must lie in.
        std::size_t count = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the refusal,
        // as do continuation bytes with no lead.
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // not overlong
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;  // not overlong
            high = lead == 0xF4 ? 0x8F : 0xBF; // at most U+10FFFF
        } else {
            return false;
        }
        // The lead and all its continuation bytes must fit: E2 82 at the end of a text leaves 2
        // bytes where 3 are needed. This also keeps the reads below within bounds.
        if (text.size() - i <= count)
            return false;
        for (std::size_t k = 1; k <= count; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            // Only the first continuation byte has the narrowed range. ED A0 80 would be the
            // surrogate U+D800 and fails here, because A0 is above 9F.
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
                return false;
        }
        i += count + 1;
    }
    return true;
}

bool isVersion(std::string_view text) {
    std::size_t runs = 0;
    std::size_t runLength = 0;
    for (const char c : text) {
        if (c == '.') {
            if (runLength == 0 || ++runs == 3)
                return false;
            runLength = 0;
        } else if (isDigit(c)) {
            ++runLength;
        } else {
            return false;
        }
    }
    // The last run has no full stop after it, so "1.2.3" ends with two closed runs and a length of
    // 1. Digits are not converted to numbers, so runs of any length and leading zeros are
    // accepted.
    return runLength > 0 && runs == 2;
}

} // namespace tonemoor::Text
