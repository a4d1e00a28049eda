#pragma once

#include "core/base/Json.h"

#include <compare>

namespace tonemoor {

// A moment in time: seconds since 2001-01-01T00:00:00Z, as every stored format writes dates.
struct Instant {
    // Seconds from the Unix epoch to the reference date.
    static constexpr double unixOffset = 978307200.0;

    double secondsSinceReference = 0;

    static constexpr Instant fromUnix(double unixSeconds) { return {unixSeconds - unixOffset}; }
    constexpr double unixSeconds() const { return secondsSinceReference + unixOffset; }
    static Instant now(); // the system's wall clock

    constexpr Instant advanced(double seconds) const { return {secondsSinceReference + seconds}; }
    constexpr double secondsSince(Instant other) const { return secondsSinceReference - other.secondsSinceReference; }

    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
};

template <> struct JsonCodec<Instant> {
    static Instant read(const JsonValue& v) { return {v.asDouble()}; }
    static JsonNode write(Instant i) { return JsonNode(i.secondsSinceReference); }
};

} // namespace tonemoor
