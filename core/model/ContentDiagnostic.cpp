/*
 * Each factory composes its readable text first, then moves its arguments into the payload, and
 * the case tag records which one ran. The accessors go the other way: they look up one payload
 * alternative and fall back to a shared empty value when the error holds another.
 */
#include "core/model/ContentDiagnostic.h"

namespace tonemoor {

// Joins the descriptions with newlines between entries and none at the end; an empty list gives an
// empty text.
ContentPackLoadError ContentPackLoadError::invalid(std::vector<ContentDiagnostic> diagnostics) {
    std::string text;
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += diagnostics[i].description();
    }
    return {Case::invalid, std::move(diagnostics), std::move(text)};
}

ContentPackLoadError ContentPackLoadError::incompatibleApp(std::string required, std::string current) {
    // Must copy both strings before the next line moves them, or the sentence would lose its
    // versions.
    std::string text = "This pack requires app version " + required + "; this app is " + current + ".";
    return {Case::incompatibleApp, IncompatibleApp{std::move(required), std::move(current)}, std::move(text)};
}

ContentPackLoadError ContentPackLoadError::unsupportedCapabilities(std::vector<std::string> capabilities) {
    std::string text = "Unsupported engine capabilities: ";
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += capabilities[i];
    }
    text += ".";
    return {Case::unsupportedCapabilities, std::move(capabilities), std::move(text)};
}

ContentPackLoadError ContentPackLoadError::assetsRequireDirectory() {
    return {Case::assetsRequireDirectory, std::monostate{},
            "A pack with assets must be loaded from a directory so its files can be checked."};
}

const std::vector<ContentDiagnostic>& ContentPackLoadError::diagnostics() const {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<ContentDiagnostic> none;
    const auto* list = std::get_if<std::vector<ContentDiagnostic>>(&payload_);
    // The reference points into this error's payload and lasts no longer than that payload.
    return list ? *list : none;
}

const std::vector<std::string>& ContentPackLoadError::capabilities() const {
    static const std::vector<std::string> none;
    const auto* list = std::get_if<std::vector<std::string>>(&payload_);
    return list ? *list : none;
}

const ContentPackLoadError::IncompatibleApp& ContentPackLoadError::versions() const {
    static const IncompatibleApp none;
    const auto* versions = std::get_if<IncompatibleApp>(&payload_);
    return versions ? *versions : none;
}

} // namespace tonemoor
