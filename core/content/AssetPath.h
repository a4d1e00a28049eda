#pragma once

#include <string>
#include <string_view>

namespace tonemoor {

// Rules on the relative paths that a manifest declares for its assets.
namespace AssetPath {

// The text after the last full stop of the last "/"-separated component, in ASCII lower
// case; empty when that component has no full stop. Taken literally: ".wav" gives "wav"
// and "take." gives "".
std::string lowercasedExtension(std::string_view path);

// Whether the path names a file below the pack folder: relative, "/"-separated, without
// empty, "." or ".." components, backslashes or control and format characters.
bool staysInsidePack(std::string_view path);

} // namespace AssetPath

} // namespace tonemoor
