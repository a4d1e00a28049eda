#include "core/content/ContentPackLoader.h"

#include "core/base/NumberText.h"
#include "core/content/ContentDiagnostic.h"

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

void ContentPackLoader::checkCompatibility(const ContentPack& pack, const std::string& appVersion,
                                           const std::set<std::string>& supportedCapabilities) {
    const std::string& minimum = pack.manifest.minimumAppVersion;
    const auto current = parseVersion(appVersion);
    const auto required = parseVersion(minimum);
    if (!current || !required || versionPrecedes(*current, *required))
        throw ContentPackLoadError::incompatibleApp(minimum, appVersion);

    // A set gives each missing ID once, in ascending byte order.
    std::set<std::string> missing;
    for (const auto& capability : pack.manifest.requiredCapabilities)
        if (!supportedCapabilities.contains(capability))
            missing.insert(capability);
    if (!missing.empty())
        throw ContentPackLoadError::unsupportedCapabilities({missing.begin(), missing.end()});
}

} // namespace tonemoor
