#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tonemoor {

class CurriculumRegistry {
public:
    // A version as the dependency check compares it: pieces split at full stops with empty
    // ones dropped, each read as a signed decimal integer, or -1 when it is not one. A
    // dependency is met when the installed components do not precede the required ones.
    static std::vector<std::int64_t> versionComponents(std::string_view version);
};

} // namespace tonemoor
