#pragma once

#include <string_view>

namespace tonemoor {

namespace ContentValidator {

// Three pieces of ASCII digits 0-9 separated by full stops, each fitting a signed 64-bit
// integer. Leading zeros pass; signs, spaces and every other character do not.
bool isMajorMinorPatch(std::string_view text);

} // namespace ContentValidator

} // namespace tonemoor
