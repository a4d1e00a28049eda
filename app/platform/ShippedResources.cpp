/*
 * Finds the shipped data folder by trying the place relative to the executable first, then the
 * installation folder.
 */
#include "app/platform/ShippedResources.h"

#include <QCoreApplication>

#include <system_error>

namespace tonemoor::ShippedResources {

namespace fs = std::filesystem;

std::optional<fs::path> folderFor(const fs::path& executableFolder, const fs::path& installedFolder) {
    // For "/opt/t/bin" this becomes "/opt/t/share/tonemoor" once normalised. An empty executable
    // folder must stay empty, or the path would be taken from the working directory.
    const fs::path besideExecutable =
        executableFolder.empty() ? fs::path() : executableFolder / ".." / "share" / "tonemoor";
    for (const fs::path& candidate : {besideExecutable, installedFolder}) {
        std::error_code error;
        // A real folder: pack assets are checked as files, and links are refused there anyway.
        if (!candidate.empty() && fs::is_directory(fs::symlink_status(candidate, error)))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

std::optional<fs::path> folder() {
    // applicationDirPath needs an application object; without one only the installation folder is
    // tried.
    const fs::path executableFolder = QCoreApplication::instance()
                                          ? fs::path(QCoreApplication::applicationDirPath().toStdString())
                                          : fs::path();
    return folderFor(executableFolder, TONEMOOR_INSTALLED_DATA_DIR);
}

} // namespace tonemoor::ShippedResources
