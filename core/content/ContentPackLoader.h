#pragma once

#include "core/content/ContentPack.h"
#include "core/content/Version.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

namespace ContentPackLoader {

// Reads "major.minor.patch" into exactly three integers. Each piece may carry one leading
// sign; a piece that is empty, holds anything else or overflows 64 bits gives no value.
std::optional<std::vector<std::int64_t>> parseVersion(std::string_view text);

// Whether this application may load the pack: its version must be readable and not older
// than the pack's minimum, then every required capability must be supported. Throws
// ContentPackLoadError (incompatibleApp, else unsupportedCapabilities in ascending order).
void checkCompatibility(const ContentPack& pack, const std::string& appVersion,
                        const std::set<std::string>& supportedCapabilities);

} // namespace ContentPackLoader

} // namespace tonemoor
