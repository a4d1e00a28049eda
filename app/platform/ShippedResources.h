#pragma once

#include <filesystem>
#include <optional>

namespace tonemoor::ShippedResources {

// The folder of what ships with the program (the curriculum packs in "Packs", the curated
// catalogue in "Library", the engineering files in "Engineering"): "share/tonemoor" beside the
// executable's folder, as installed and as the build tree mirrors it, else the folder of the
// installation the program was built for. None when neither is a folder.
std::optional<std::filesystem::path> folder();

// The same search from a given executable folder and installation folder.
std::optional<std::filesystem::path> folderFor(const std::filesystem::path& executableFolder,
                                               const std::filesystem::path& installedFolder);

} // namespace tonemoor::ShippedResources
