/*
 * Converts between raw bytes and padded Base64 text, and plugs that text into the JSON codec for
 * Bytes. Both encoders share one routine that packs three bytes into a 24-bit number and cuts it
 * into four 6-bit indexes. Decoding reverses this and refuses any text the encoder could not have
 * produced, so each byte sequence has exactly one accepted text.
 */
#include "core/base/Base64.h"

namespace tonemoor {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the character's index in the alphabet, or -1 for anything else, including '=', which the
// caller handles first.
int decodeChar(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::string encode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // The bytes 4D 61 6E make 4D616E, whose 6-bit parts 19, 22, 5 and 46 give TWFu.
        const std::uint32_t n = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
        out += alphabet[n >> 18];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += alphabet[n & 63];
    }
    if (size - i == 1) {
        const std::uint32_t n = data[i] << 16;
        out += alphabet[n >> 18];
        out += alphabet[n >> 12 & 63];
        out += "==";
    } else if (size - i == 2) {
        const std::uint32_t n = data[i] << 16 | data[i + 1] << 8;
        out += alphabet[n >> 18];
        out += alphabet[n >> 12 & 63];
        out += alphabet[n >> 6 & 63];
        out += '=';
    }
    return out;
}
} // namespace

std::string base64Encode(std::string_view bytes) {
    return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string base64Encode(const Bytes& bytes) { return encode(bytes.data(), bytes.size()); }

std::optional<Bytes> base64Decode(std::string_view text) {
    // Empty text passes and decodes to no bytes, which differs from having no value.
    if (text.size() % 4 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            // Padding counts only in the last two places of the final group; elsewhere '=' reaches
            // decodeChar and is refused.
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) // data after padding
                return std::nullopt;
            values[j] = decodeChar(c);
            if (values[j] < 0)
                return std::nullopt;
        }
        const std::uint32_t n = static_cast<std::uint32_t>(values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3]);
        // Two characters carry 12 bits for one byte, so four must be zero: QQ== gives 410000 and
        // passes, QR== gives 411000 and is refused.
        if (padding == 2 && (n & 0xFFFF) != 0)
            return std::nullopt;
        // Here two bits are left over: QUI= gives 414200 and passes, QUJ= gives 414240 and is
        // refused.
        if (padding == 1 && (n & 0xFF) != 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(n & 0xFF));
    }
    return out;
}

Bytes JsonCodec<Bytes>::read(const JsonValue& v) {
    if (auto bytes = base64Decode(v.asString()))
        return std::move(*bytes);
    v.failInvalid("is not valid Base64 data");
}

} // namespace tonemoor
