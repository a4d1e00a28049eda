#pragma once

#include "core/base/Uuid.h"

#include <cstdint>

namespace tonemoor::testing {

// A version-4 UUID whose last four bytes hold n: distinct, readable and ordered by n.
inline Uuid uuidNumber(std::uint32_t n) {
    Uuid::Bytes bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(15 - i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return Uuid(bytes);
}

} // namespace tonemoor::testing
