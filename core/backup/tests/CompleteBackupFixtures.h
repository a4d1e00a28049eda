#pragma once

// Data roots, backups and refusals shared by the complete backup tests.

#include "core/backup/FullLearningBackup.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/PlantedLinks.h"
#include "core/base/tests/TemporaryFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// Runs `arrange` in a forked child, which ends itself where `arrange` says (with exit status
// 0, by _exit), and returns the exit status: 3 when `arrange` threw, 2 when it ran to its end,
// -1 when the child did not exit.
inline int exitStatusOfDyingChild(const std::function<void()>& arrange) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        try {
            arrange();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(2);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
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

// Before the `k`th change on disk, swaps the folder holding the item about to change for a
// link to a copy of it at `elsewhere` (the folder itself going to `aside`), when that folder
// lies below `root`. What the copy held then is kept, to show that nothing touched it.
struct PlantedLink {
    std::size_t k;
    std::filesystem::path root;
    std::filesystem::path aside;
    std::filesystem::path elsewhere;
    std::optional<std::string> swapped = {}; // the swapped folder, relative to the root
    std::map<std::string, std::string> planted = {};

    Files::FaultHook hook() {
        return [this, seen = std::size_t{0}](FileOperation operation,
                                             const std::filesystem::path& path) mutable {
            const std::filesystem::path holder = path.parent_path();
            if (isMutation(operation) && ++seen == k && Files::isWithin(root, holder) &&
                std::filesystem::is_directory(std::filesystem::symlink_status(holder))) {
                swapFolderForLink(holder, aside, elsewhere);
                planted = itemsBelow(elsewhere);
                swapped = holder.lexically_relative(root).generic_string();
            }
            return 0;
        };
    }
    // Whether the copy is as it was when it was planted.
    bool untouched() const { return itemsBelow(elsewhere) == planted; }
};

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
