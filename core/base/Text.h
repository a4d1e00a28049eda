#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tonemoor {

// Unicode-aware text helpers. Texts are UTF-8; ill-formed sequences are read as U+FFFD
// and never make any of these fail.
namespace Text {

// Characters as the learner perceives them (extended grapheme clusters): a flag, an emoji
// joined with ZWJ, or a letter with its combining accents each count once.
std::int64_t graphemeCount(std::string_view text);

// The text's first `count` grapheme clusters (all of it when it has no more).
std::string_view graphemePrefix(std::string_view text, std::int64_t count);

// The text without Unicode White_Space and line breaks at either end. Ill-formed bytes are
// never trimmed and come back unchanged.
std::string_view trimmed(std::string_view text);

// Whether a control (Cc) or format (Cf) character occurs anywhere in the text.
bool containsControlOrFormatCharacter(std::string_view text);

// Locale-aware containment for search fields: case and accents are ignored ("Émile"
// contains "emil"). An empty query is contained nowhere. An empty locale identifier means
// the process's default locale.
bool localizedStandardContains(std::string_view text, std::string_view query,
                               const std::string& localeIdentifier = {});

// Locale-aware containment that ignores case only; accents count.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view query,
                                      const std::string& localeIdentifier = {});

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF. The JSON reader refuses a document holding anything else.
bool isValidUTF8(std::string_view text);

// Whole-text match of a pack ID: two or more full-stop separated parts, each a lowercase
// ASCII letter or digit followed by lowercase letters, digits and hyphens.
bool isPackID(std::string_view text);

// Whole-text match of "major.minor.patch": three runs of ASCII digits.
bool isVersion(std::string_view text);

} // namespace Text
} // namespace tonemoor
