#pragma once

// What a hostile process sharing the data root might do while an operation runs: swap one of
// the operation's folders for a link to a copy of it elsewhere. The copy holds the same items,
// so an operation that followed the link would find everything it expects and act on the copy.

#include "core/base/Files.h"

#include <filesystem>
#include <map>
#include <string>

namespace tonemoor::testing {

inline void swapFolderForLink(const std::filesystem::path& folder, const std::filesystem::path& aside,
                              const std::filesystem::path& elsewhere) {
    namespace fs = std::filesystem;
    fs::copy(folder, elsewhere, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::rename(folder, aside);
    fs::create_directory_symlink(elsewhere, folder);
}

// Every item below the folder with its kind and, for files, their bytes: a folder the
// operation must not have touched compares equal before and after.
inline std::map<std::string, std::string> itemsBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> items;
    for (const FileEntry& entry : Files::walk(folder)) {
        const std::string path = entry.relativePath.generic_string();
        if (entry.kind == FileKind::file) {
            const Bytes bytes = Files::readCapped(folder / entry.relativePath, 1 << 30);
            items[path] = std::string(bytes.begin(), bytes.end());
        } else {
            items[path] = std::string(toRaw(entry.kind));
        }
    }
    return items;
}

} // namespace tonemoor::testing
