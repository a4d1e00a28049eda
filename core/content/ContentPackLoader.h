#pragma once

#include "core/model/ContentPack.h"
#include "core/model/Version.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// Turns a pack folder, or the bytes of its pack.json, into a pack known to be well formed,
// valid and intact. Only ever reads: a failed load leaves nothing behind.
namespace ContentPackLoader {

inline constexpr std::uint64_t manifestByteLimit = 5'000'000;       // inclusive
inline constexpr std::int64_t declaredAssetByteLimit = 500'000'000; // inclusive
inline constexpr std::size_t digestChunkBytes = 1'048'576;
inline constexpr double durationSlackSeconds = 0.001;

// The folder load, then the compatibility check.
ContentPack load(const std::filesystem::path& folder, const std::string& appVersion,
                 const std::set<std::string>& supportedCapabilities);

// Proves in order that pack.json is a small regular file reached without a link, that it
// decodes, that the validator accepts it, that every declared asset is inside the folder,
// allowed, of its declared size and digest with nothing undeclared beside it, and that
// backing audio fits its files. Each stage fails with ContentPackLoadError::invalid holding
// only its own findings; file-reading and decoding errors are passed on.
ContentPack loadDirectory(const std::filesystem::path& folder);

// Decodes and validates; `fileLabel` is the file every finding names. Looks at no file.
ContentPack decode(std::string_view bytes, const std::string& fileLabel);

// As decode, refusing (assetsRequireDirectory) a pack that declares assets, then the
// compatibility check.
ContentPack decodeWithoutDirectory(std::string_view bytes, const std::string& fileLabel,
                                   const std::string& appVersion,
                                   const std::set<std::string>& supportedCapabilities);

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
