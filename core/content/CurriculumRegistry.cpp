#include "core/content/CurriculumRegistry.h"

#include "core/base/NumberText.h"
#include "core/content/Version.h"

namespace tonemoor {

std::vector<std::int64_t> CurriculumRegistry::versionComponents(std::string_view version) {
    std::vector<std::int64_t> components;
    for (const auto piece : versionPieces(version))
        if (!piece.empty())
            components.push_back(parseInteger(piece).value_or(-1));
    return components;
}

} // namespace tonemoor
