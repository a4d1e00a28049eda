#pragma once

// One constexpr table of raw texts per enumeration gives toRaw, fromRaw and the JSON codec.
//
//   enum class ContentPackKind { engineering, curriculum, quest };
//   template <> inline constexpr EnumTable<ContentPackKind, 3> enumTable<ContentPackKind>{
//       {{"engineering", "curriculum", "quest"}}};
//
// Raw texts are listed in the enumeration's declaration order.

#include "core/base/Json.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tonemoor {

template <class E, std::size_t N> struct EnumTable {
    std::array<std::string_view, N> raw;
    static constexpr std::size_t size = N;
};

template <class E> inline constexpr auto enumTable = nullptr; // specialised per enumeration

template <class E> constexpr bool hasEnumTable = !std::is_same_v<std::decay_t<decltype(enumTable<E>)>, std::nullptr_t>;

template <class E> constexpr std::string_view toRaw(E value) {
    static_assert(hasEnumTable<E>, "declare enumTable<E> for this enumeration");
    return enumTable<E>.raw[static_cast<std::size_t>(value)];
}

template <class E> constexpr std::optional<E> fromRaw(std::string_view text) {
    static_assert(hasEnumTable<E>, "declare enumTable<E> for this enumeration");
    for (std::size_t i = 0; i < enumTable<E>.raw.size(); ++i)
        if (enumTable<E>.raw[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

// Every case in declaration order.
template <class E> constexpr auto allCases() {
    std::array<E, std::decay_t<decltype(enumTable<E>)>::size> result{};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<E>(i);
    return result;
}

template <class E>
    requires std::is_enum_v<E> && hasEnumTable<E>
struct JsonCodec<E> {
    static E read(const JsonValue& v) {
        const std::string& text = v.asString();
        if (auto value = fromRaw<E>(text))
            return *value;
        v.failInvalid("has an unknown value \"" + text + "\"");
    }
    static JsonNode write(E value) { return JsonNode(std::string(toRaw(value))); }
};

} // namespace tonemoor
