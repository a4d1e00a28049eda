#include "core/content/ContentPackLibrary.h"

#include "core/base/NumberText.h"
#include "core/content/Version.h"

namespace tonemoor {

namespace {
std::vector<std::int64_t> lenientVersionNumbers(std::string_view text) {
    std::vector<std::int64_t> numbers;
    for (const auto piece : versionPieces(text))
        if (const auto number = parseInteger(piece))
            numbers.push_back(*number);
    return numbers;
}
} // namespace

bool ContentPackLibrary::isNewerVersion(std::string_view a, std::string_view b) {
    return versionPrecedes(lenientVersionNumbers(b), lenientVersionNumbers(a));
}

} // namespace tonemoor
