#pragma once

// A reader made for the complete backup's document: a few small values around long Base64
// strings. The general JSON parser goes through those strings a character at a time and
// holds their text, which for a backup near its size limit takes most of a minute and twice
// the document in memory. This reader decodes each file's Base64 straight into its bytes as
// it scans, and reads a file a window at a time, so the document need not be held at all.
//
// It reads only the shape the backup's writer produces (any white space, any order of keys)
// and hands every other value to the general parser. For anything else (escapes in a key,
// unknown or repeated keys, Base64 that is not strict) it answers nothing, and the caller
// falls back on the general parser, which also gives the exact error for a bad document.

#include "core/base/Files.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tonemoor::FullBackupReader {

// The document as the general parser with binary file data would build it, or nothing when
// the document needs the general parser.
std::optional<nlohmann::json> read(std::string_view bytes);
// Large enough that nearly every file's text fits in one window; small beside the document.
inline constexpr std::size_t defaultWindowBytes = 8 << 20;

// As above, from the file's start to its end, read `windowBytes` at a time; nothing when more
// than `limit` bytes are read. Throws FileError when reading fails.
std::optional<nlohmann::json> read(Files::OpenFile& file, std::uint64_t limit,
                                   std::size_t windowBytes = defaultWindowBytes);

} // namespace tonemoor::FullBackupReader
