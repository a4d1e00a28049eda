#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tonemoor {

// Version texts are read by several rules that differ on purpose: the loader's exact
// three-part reading, the validator's digits-only form, the registry's components and the
// library's lenient newer-than test. They live here side by side and share only the
// splitting and the ordering.

// The pieces of a version text split at every full stop, empty pieces kept ("1..0" gives
// three pieces, "1.0.0." four).
std::vector<std::string_view> versionPieces(std::string_view text);

// Lexicographic order of version numbers: the first differing value decides; a list that
// is a prefix of the other comes first; equal lists do not precede each other.
bool versionPrecedes(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

namespace Version {

// Exactly three pieces, each a whole decimal integer with an optional sign that fits in
// 64 bits; no value otherwise. Used for every compatibility comparison.
std::optional<std::vector<std::int64_t>> exactNumbers(std::string_view text);

// The stored form: three non-empty runs of ASCII digits, each fitting in 64 bits.
bool isMajorMinorPatch(std::string_view text);

// Every non-empty piece in order, -1 for a piece that is not an integer. Dependency
// minimums are compared in this form.
std::vector<std::int64_t> components(std::string_view text);

// Whether a is newer than b, reading both leniently: empty pieces and pieces that are not
// integers are dropped and any number of pieces is kept, so "1.1" is newer than "1.0.9"
// and "1.0.0" newer than "1.0".
bool isNewer(std::string_view a, std::string_view b);

} // namespace Version

} // namespace tonemoor
