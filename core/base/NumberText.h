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

// A count and what it counts, the singular word for exactly one: "1 world", "0 worlds",
// "3 worlds".
std::string countText(std::int64_t count, std::string_view one, std::string_view many);

// A fraction as a whole percentage (0.75 gives 75): cut toward zero, or rounded to the nearest
// with halves away from zero. The hundredfold value is first taken to the nearest whole or half
// when it lies within binary rounding of one, so 0.29 gives 29 and 0.145 rounds to 15, as the
// learner reads them. Damaged values still give a figure: NaN gives 0, and values beyond the
// integer range give its nearest end.
std::int64_t truncatedPercent(double fraction);
std::int64_t roundedPercent(double fraction);

} // namespace tonemoor
