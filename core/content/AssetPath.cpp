/*
 * Examines asset paths as text, without touching the disk: one function extracts the extension,
 * the other refuses paths that could lead out of the pack's folder.
 */
#include "core/content/AssetPath.h"

#include "core/base/Text.h"

namespace tonemoor {

std::string AssetPath::lowercasedExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    // Looks for the dot in the last component alone, so "a.b/c" has no extension.
    const auto component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto stop = component.rfind('.');
    if (stop == std::string_view::npos)
        return {};
    std::string extension(component.substr(stop + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool AssetPath::staysInsidePack(std::string_view path) {
    // Control characters (NUL above all) would let the declared path and the file that is
    // opened disagree.
    if (path.starts_with('/') || path.find('\\') != std::string_view::npos ||
        Text::containsControlOrFormatCharacter(path))
        return false;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto piece =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty piece covers "", "a//b" and a trailing slash. "a/../b" is refused too, though
        // it would resolve inside.
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace tonemoor
