#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonemoor {

// The text of a double as identifiers and messages spell it ("6.0", "0.75", "-2.5"):
// shortest round-trip digits in fixed notation, ".0" after whole values; "nan", "inf", "-inf".
std::string doubleDescription(double value);

// Reads a whole decimal text: an optional "+" or "-" and one or more ASCII digits, nothing
// else (no spaces). No value when the text is malformed or the number overflows.
std::optional<std::int64_t> parseInteger(std::string_view text);

// Locale-independent decimal text of an integer.
std::string integerText(std::int64_t value);

} // namespace tonemoor
