#pragma once

// Where the shipped packs live, and the packs loaded as the application loads them.

#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tonemoor::testing {

inline std::filesystem::path repository() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return source != nullptr ? std::filesystem::path(source) : std::filesystem::current_path();
}

inline std::filesystem::path shippedPacks() {
    return repository() / "app" / "resources" / "Packs";
}

inline std::vector<ContentPack> loadShipped() {
    std::vector<ContentPack> packs;
    for (const auto& entry : BundledCurriculum::includedPacks())
        packs.push_back(ContentPackLoader::loadDirectory(shippedPacks() / entry.folder));
    return packs;
}

} // namespace tonemoor::testing
