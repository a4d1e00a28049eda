/*
 * Brings the nine packs that ship with the application into a library, in two phases. install
 * first loads the nine folders, checks each against the table by ID and kind, checks them together
 * in one registry and loads the optional release copy, so a fault there throws before the library
 * changes. It then syncs the packs in table order with one shared memo and handles the release
 * copy last.
 */
#include "core/content/BundledCurriculum.h"

#include "core/base/Files.h"
#include "core/content/CurriculumRegistry.h"

#include <algorithm>
#include <optional>

namespace tonemoor {

namespace fs = std::filesystem;

namespace BundledCurriculum {

const std::array<IncludedPack, 9>& includedPacks() {
    static const std::array<IncludedPack, 9> packs{{
        {"World01", "a50.curriculum.beginning"},
        {"World02", "a50.curriculum.pulse"},
        {"World03", "a50.curriculum.chords"},
        {"World04", "a50.curriculum.instrument"},
        {"World05", "a50.curriculum.flow"},
        {"World06", "a50.curriculum.arpeggiator"},
        {"World07", "a50.curriculum.expression"},
        {"World08", "a50.curriculum.recorder"},
        {"World09", "a50.curriculum.independence"},
    }};
    return packs;
}

namespace {

const std::string lastWorldID = "a50.curriculum.independence";
const std::string releasedVersion = "1.0.0";

} // namespace

std::vector<InstalledContentPack> install(const fs::path& source, const ContentPackLibrary& library,
                                          SetAsidePacks* setAside) {
    std::vector<ContentPack> packs;
    for (const auto& entry : includedPacks()) {
        packs.push_back(library.previewPack(source / entry.folder));
        if (packs.back().manifest.id != entry.packID || packs.back().kind() != ContentPackKind::curriculum)
            throw ContentPackLibraryError::invalidIndex();
    }
    // Built just for the checks its constructor makes on the nine packs together; the object is
    // not used again.
    CurriculumRegistry registry(packs);

    std::optional<fs::path> releaseFolder;
    for (const char* relative : {"World09-1.0.0", "Released/World09-1.0.0"})
        if (!releaseFolder && Files::exists(source / relative / "pack.json"))
            releaseFolder = source / relative;
    std::optional<ContentPack> release;
    if (releaseFolder)
        release = library.previewPack(*releaseFolder);

    ContentPackLibrary::LoadMemo memo;
    std::vector<InstalledContentPack> results;
    for (std::size_t i = 0; i < packs.size(); ++i)
        results.push_back(library.syncLoaded(source / includedPacks()[i].folder, packs[i], &memo, setAside));

    // Runs after the loop, so the installed versions already include what it synced. A release
    // copy not yet there comes in with activate false, which leaves the active version as it is.
    if (release) {
        const auto versions = library.installedVersions(lastWorldID);
        if (std::find(versions.begin(), versions.end(), releasedVersion) != versions.end())
            library.syncLoaded(*releaseFolder, *release, &memo, setAside);
        else
            library.installLoaded(*releaseFolder, *release, false, &memo);
    }
    return results;
}

} // namespace BundledCurriculum

} // namespace tonemoor
