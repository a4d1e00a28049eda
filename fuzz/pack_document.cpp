#include "core/content/ContentPackLoader.h"
#include "core/content/ContentValidator.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tonemoor;

const std::string label = "/packs/fuzz/pack.json";

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool sameFindings(const ContentPackLoadError& error, const std::vector<ContentDiagnostic>& findings) {
    return error.errorCase() == ContentPackLoadError::Case::invalid && error.diagnostics() == findings;
}

// The loader's verdict on bytes that decode: the pack itself when the validator finds nothing,
// else exactly the validator's findings.
void checkLoader(std::string_view bytes, const ContentPack& pack,
                 const std::vector<ContentDiagnostic>& findings) {
    try {
        const ContentPack loaded = ContentPackLoader::decode(bytes, label);
        require(findings.empty() && loaded == pack);
    } catch (const ContentPackLoadError& error) {
        require(sameFindings(error, findings));
    }
    using Case = ContentPackLoadError::Case;
    try {
        const ContentPack loaded =
            ContentPackLoader::decodeWithoutDirectory(bytes, label, A50RuntimeCompatibility::appVersion(),
                                                      A50RuntimeCompatibility::supportedCapabilities());
        require(findings.empty() && pack.manifest.assets.empty() && loaded == pack);
    } catch (const ContentPackLoadError& error) {
        if (!findings.empty())
            require(sameFindings(error, findings));
        else if (!pack.manifest.assets.empty())
            require(error.errorCase() == Case::assetsRequireDirectory);
        else
            require(error.errorCase() == Case::incompatibleApp ||
                    error.errorCase() == Case::unsupportedCapabilities);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ContentPack pack;
    try {
        pack = decodeJson<ContentPack>(bytes);
    } catch (const DecodingError&) {
        // Refusing the bytes is a correct answer; anything else escaping is a finding.
        return 0;
    }

    // The validator judges whatever decodes, without throwing.
    const std::vector<ContentDiagnostic> findings = ContentValidator::validate(pack, label);
    for (const ContentDiagnostic& finding : findings)
        require((finding.file == label || finding.file == "repertoire") && !finding.problem.empty());
    ContentValidator::warnings(pack, label);
    checkLoader(bytes, pack, findings);

    // What decodes writes back to a document that reads as the same pack.
    require(decodeJson<ContentPack>(encodeJson(pack)) == pack);
    return 0;
}
