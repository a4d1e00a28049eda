#pragma once

#include "core/base/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet, padded, no line breaks.
std::string base64Encode(std::string_view bytes);
std::string base64Encode(const Bytes& bytes);
// Strict: the length is a multiple of four, padding only at the end, the unused bits of
// the last character are zero, nothing outside the alphabet. No value otherwise.
std::optional<Bytes> base64Decode(std::string_view text);

// Raw data inside JSON is Base64 text.
template <> struct JsonCodec<Bytes> {
    static Bytes read(const JsonValue& v);
    static JsonNode write(const Bytes& b) { return JsonNode(base64Encode(b)); }
};

} // namespace tonemoor
