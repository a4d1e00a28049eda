#pragma once

#include <string_view>

namespace tonemoor::DataRoot {

// The hidden file in the data root that the running copy of the program holds locked for as
// long as it runs, so that a second copy on the same data keeps out of it. It belongs to no
// learner's content: backups, restores and retirements leave it where it is.
inline constexpr std::string_view lockName = ".tonemoor.lock";

} // namespace tonemoor::DataRoot
