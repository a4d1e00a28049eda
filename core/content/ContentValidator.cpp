#include "core/content/ContentValidator.h"

#include "core/base/NumberText.h"
#include "core/content/Version.h"

#include <algorithm>

namespace tonemoor {

bool ContentValidator::isMajorMinorPatch(std::string_view text) {
    const auto pieces = versionPieces(text);
    return pieces.size() == 3 && std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
               return !piece.empty() &&
                      std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                      parseInteger(piece).has_value();
           });
}

} // namespace tonemoor
