/*
 * Splits version texts at full stops and turns the pieces into numbers under rules of differing
 * strictness. The readings differ in what they do with a bad piece: reject the text, mark the
 * piece or drop it.
 */
#include "core/model/Version.h"

#include "core/base/NumberText.h"

#include <algorithm>

namespace tonemoor {

std::vector<std::string_view> versionPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find('.', start);
        if (stop == std::string_view::npos) {
            // The rest after the last full stop is a piece too, so an empty text gives one empty
            // piece.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
}

bool versionPrecedes(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

namespace {

// Dropping a piece moves later ones forward: "1.x.3" reads as {1, 3} and so ranks above "1.2.9".
std::vector<std::int64_t> lenientNumbers(std::string_view text) {
    std::vector<std::int64_t> numbers;
    for (const auto piece : versionPieces(text))
        if (const auto number = parseInteger(piece))
            numbers.push_back(*number);
    return numbers;
}

// Rejects the sign that parseInteger accepts.
bool isDigits(std::string_view piece) {
    return !piece.empty() &&
           std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::vector<std::int64_t>> Version::exactNumbers(std::string_view text) {
    const auto pieces = versionPieces(text);
    if (pieces.size() != 3)
        return std::nullopt;
    std::vector<std::int64_t> numbers;
    numbers.reserve(3);
    for (const auto piece : pieces) {
        const auto number = parseInteger(piece);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

bool Version::isMajorMinorPatch(std::string_view text) {
    const auto pieces = versionPieces(text);
    return pieces.size() == 3 && std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
               return isDigits(piece) && parseInteger(piece).has_value();
           });
}

// "1..x" gives {1, -1}. A number too large for 64 bits also becomes -1, which sorts below every
// non-negative value.
std::vector<std::int64_t> Version::components(std::string_view text) {
    std::vector<std::int64_t> components;
    for (const auto piece : versionPieces(text))
        if (!piece.empty())
            components.push_back(parseInteger(piece).value_or(-1));
    return components;
}

bool Version::isNewer(std::string_view a, std::string_view b) {
    // The arguments are swapped because a is newer exactly when b precedes it.
    return versionPrecedes(lenientNumbers(b), lenientNumbers(a));
}

} // namespace tonemoor
