#pragma once

// The nine world packs that ship with the application, and how they come into the library.

#include "core/content/ContentPackLibrary.h"

#include <array>
#include <filesystem>
#include <vector>

namespace tonemoor::BundledCurriculum {

struct IncludedPack {
    const char* folder;
    const char* packID;
};

// In curriculum order.
const std::array<IncludedPack, 9>& includedPacks();

// Checks all nine included packs and the optional release copy of the last world before
// changing anything, then syncs each in order. Returns the nine active packs in table order.
// With `setAside`, an installed copy of an included version whose files differ is moved
// there and replaced by the included copy instead of stopping the install.
std::vector<InstalledContentPack> install(const std::filesystem::path& source,
                                          const ContentPackLibrary& library,
                                          SetAsidePacks* setAside = nullptr);

} // namespace tonemoor::BundledCurriculum
