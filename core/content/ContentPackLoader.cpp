#include "core/content/ContentPackLoader.h"

#include "core/base/NumberText.h"

namespace tonemoor {

std::optional<std::vector<std::int64_t>> ContentPackLoader::parseVersion(std::string_view text) {
    const auto pieces = versionPieces(text);
    if (pieces.size() != 3)
        return std::nullopt;
    std::vector<std::int64_t> numbers;
    numbers.reserve(3);
    for (const auto piece : pieces) {
        const auto number = parseInteger(piece);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

} // namespace tonemoor
