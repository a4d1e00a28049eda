#pragma once

#include "core/base/FileDescriptor.h"

#include <filesystem>
#include <optional>

namespace tonemoor::Files {

// An advisory lock on a file kept for that purpose, which the system drops with the process
// that holds it, as for FolderLock. The file is made when missing, never through a link, and
// is left in place afterwards: removing it would let a later start lock a new file while a
// copy still holds the old one. Nothing is ever written into it.
class FileLock {
public:
    // Nothing, at once, while anyone else holds the file. Throws FileError when the file cannot
    // be made or opened.
    static std::optional<FileLock> tryExclusive(const std::filesystem::path& file);

private:
    explicit FileLock(FileDescriptor fd) : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

} // namespace tonemoor::Files
