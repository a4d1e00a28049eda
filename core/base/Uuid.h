/*
 * Declares the UUID value type with its text form, JSON codec and hash, all resting on one array
 * of 16 bytes.
 */
#pragma once

#include "core/base/Json.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tonemoor {

// A 16-byte UUID. Written as upper-case hyphenated text; read in either case.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // The default value has all bytes zero.
    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    static Uuid generate(); // random (version 4)
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const; // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    const Bytes& bytes() const { return bytes_; }

    // Compares from the first byte on, so values sort in the same order as their upper-case text.
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

template <> struct JsonCodec<Uuid> {
    static Uuid read(const JsonValue& v);
    static JsonNode write(const Uuid& u) { return JsonNode(u.text()); }
};

} // namespace tonemoor

template <> struct std::hash<tonemoor::Uuid> {
    // Lets Uuid be a key in unordered containers.
    std::size_t operator()(const tonemoor::Uuid& u) const noexcept;
};
