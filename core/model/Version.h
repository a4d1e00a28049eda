#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tonemoor {

// Version texts are read by several rules that differ on purpose: the loader's exact
// three-part reading, the validator's digits-only form, the registry's components and the
// library's lenient newer-than test. They share only the splitting and the ordering.

// The pieces of a version text split at every full stop, empty pieces kept ("1..0" gives
// three pieces, "1.0.0." four).
std::vector<std::string_view> versionPieces(std::string_view text);

// Lexicographic order of version numbers: the first differing value decides; a list that
// is a prefix of the other comes first; equal lists do not precede each other.
bool versionPrecedes(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

} // namespace tonemoor
