#pragma once

// Data roots, backups and refusals shared by the complete backup tests.

#include "core/backup/FullLearningBackup.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tonemoor::testing {

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline LearningBackup emptyProgress() {
    LearningBackup progress;
    progress.createdAt = Instant{700'000'000};
    return progress;
}

// The error a complete backup operation is refused with, or none when it succeeds. Other
// failures pass through.
template <class Operation> std::optional<FullLearningBackupError> completeBackupRefusal(Operation operation) {
    try {
        operation();
        return std::nullopt;
    } catch (const FullLearningBackupError& error) {
        return error;
    }
}

// The file-layer calls that change something on disk, before each of which the crash tests
// kill an operation.
inline bool isMutation(FileOperation operation) {
    switch (operation) {
    case FileOperation::write:
    case FileOperation::sync:
    case FileOperation::rename:
    case FileOperation::makeFolder:
    case FileOperation::remove:
    case FileOperation::makeLink:
        return true;
    default:
        return false;
    }
}

// Every item below the folder: a file by its digest, a folder by a marker. Two roots with
// equal snapshots hold the same content.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> items;
    if (!std::filesystem::exists(folder))
        return items;
    for (const FileEntry& entry : Files::walk(folder)) {
        const std::string path = entry.relativePath.generic_string();
        if (entry.kind == FileKind::file) {
            const Bytes bytes = Files::readCapped(folder / entry.relativePath, 1 << 30);
            items[path] = ContentHash::sha256Hex(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } else {
            items[path] = entry.kind == FileKind::folder ? "folder" : "other";
        }
    }
    return items;
}

} // namespace tonemoor::testing
