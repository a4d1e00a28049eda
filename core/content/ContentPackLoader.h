#pragma once

#include "core/content/Version.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tonemoor {

namespace ContentPackLoader {

// Reads "major.minor.patch" into exactly three integers. Each piece may carry one leading
// sign; a piece that is empty, holds anything else or overflows 64 bits gives no value.
std::optional<std::vector<std::int64_t>> parseVersion(std::string_view text);

} // namespace ContentPackLoader

} // namespace tonemoor
