/*
 * Converts numbers to and from ASCII text and turns fractions into whole percentages. The text
 * side is built on std::to_chars and a hand-written digit loop, so the locale has no influence.
 * Both percentage functions take one path: hundredfold scales the fraction and removes binary
 * noise, the caller truncates or rounds, and saturated brings the result into integer range.
 */
#include "core/base/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tonemoor {

std::string doubleDescription(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[400]; // fixed notation of the largest double needs 309 digits
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate towards the negative side so that the minimum value fits.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // This is value * 10 - digit >= minimum solved for value, tested first because the
        // multiplication itself could overflow. After -922337203685477580, digit 8 gives that same
        // bound and lands exactly on the minimum; digit 9 gives a bound ending in 579 and is
        // refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" without a minus gets here; the minimum has no positive
        // counterpart, so negating it would overflow.
        if (value == std::numeric_limits<std::int64_t>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::string integerText(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string countText(std::int64_t count, std::string_view one, std::string_view many) {
    std::string text = integerText(count);
    text += ' ';
    text += count == 1 ? one : many;
    return text;
}

namespace {

// The hundredfold value, taken to the nearest half when only binary rounding keeps it off one.
double hundredfold(double fraction) {
    const double percent = fraction * 100;
    const double halves = std::round(percent * 2);
    // 0.29 * 100 comes out just under 29; doubled it is within 1e-9 of 58, so 29 is returned.
    // 0.123 doubles to about 24.6, too far from 25, and stays as it is. NaN and infinities fail
    // the comparison and pass through.
    return std::abs(percent * 2 - halves) < 1e-9 ? halves / 2 : percent;
}

std::int64_t saturated(double whole) {
    if (std::isnan(whole))
        return 0;
    constexpr double limit = 9223372036854775808.0; // 2^63, the first value out of range
    if (whole >= limit)
        return std::numeric_limits<std::int64_t>::max();
    // Strictly less, unlike the upper test: -2^63 is itself a valid integer. Casting a double
    // outside the range would be undefined.
    if (whole < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(whole);
}

} // namespace

std::int64_t truncatedPercent(double fraction) {
    return saturated(std::trunc(hundredfold(fraction)));
}

std::int64_t roundedPercent(double fraction) {
    return saturated(std::round(hundredfold(fraction)));
}

} // namespace tonemoor
