#pragma once

// File helpers the stages of the learner-content retirement share.

#include "core/backup/LearnerContentRetirement.h"
#include "core/base/Files.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tonemoor::RetirementFiles {

inline std::string_view textOf(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The whole file, however large: the retirement's own files are read without a limit.
Bytes readWhole(const std::filesystem::path& path);

// The SHA-256 of the file below the folder, reached without following any link.
std::string digestBeneath(const Files::OpenFolder& folder, const std::string& relativePath);
std::string digestBeneath(const std::filesystem::path& folder, const std::string& relativePath);

// Hands the inventoried file's bytes to `consume` piece by piece, then fails with alteredFile
// when they are not the bytes the inventory found.
void readInventoried(const std::filesystem::path& root, const LearnerContentRetirement::InventoryFile& file,
                     const std::function<void(std::string_view)>& consume);

// Compares pieces, as an encoder writes them, with a file's bytes.
class FileComparison {
public:
    explicit FileComparison(Files::OpenFile file);

    void compare(std::string_view piece);
    // Whether every piece matched and the file holds nothing more.
    bool matches();

private:
    Files::OpenFile file_;
    std::string buffer_;
    bool same_ = true;
};

// Whether the file holds exactly these bytes; a read error passes through.
bool holdsBytes(Files::OpenFile file, std::string_view bytes);

// The journal's path rule: no leading "/" and no ".." component (empty components ignored).
bool isSafeJournalPath(std::string_view path);

// Removes a folder tree, ignoring a failure: used where removal is best effort.
void removeQuietly(const std::filesystem::path& path) noexcept;

} // namespace tonemoor::RetirementFiles
