/*
 * Makes, reads and writes 16-byte UUIDs. Text goes through parse, which turns pairs of hex digits
 * into bytes, and comes back out of text in upper case. The JSON codec reads through the same
 * parse and reports a refused text through failInvalid, while the hash works on the raw bytes, so
 * equal values hash equally.
 */
#include "core/base/Uuid.h"

#include <uuid/uuid.h>

#include <cstring>

namespace tonemoor {

Uuid Uuid::generate() {
    uuid_t raw;
    uuid_generate_random(raw);
    Bytes bytes;
    std::memcpy(bytes.data(), raw, bytes.size());
    return Uuid(bytes);
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // Only the canonical 8-4-4-4-12 layout is accepted.
    if (text.size() != 36)
        return std::nullopt;
    Bytes bytes{};
    std::size_t byte = 0;
    // Steps one character over a hyphen and two over a digit pair. Every group has an even length,
    // so no pair straddles a hyphen and text[i + 1] reaches index 35 at most.
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "E6" gives 14 << 4 | 6 = 230.
        bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::text() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Hyphens before these bytes land at characters 8, 13, 18 and 23, where parse demands
        // them.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[bytes_[i] >> 4];
        out += hex[bytes_[i] & 0xF];
    }
    return out;
}

Uuid JsonCodec<Uuid>::read(const JsonValue& v) {
    const std::string& text = v.asString();
    if (auto uuid = Uuid::parse(text))
        return *uuid;
    v.failInvalid("is not a UUID");
}

} // namespace tonemoor

std::size_t std::hash<tonemoor::Uuid>::operator()(const tonemoor::Uuid& u) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, u.bytes().data(), 8);
    std::memcpy(&b, u.bytes().data() + 8, 8);
    // Without the multiplication, two equal halves would cancel to zero.
    return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ull));
}
