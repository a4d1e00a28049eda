/*
 * Reads the retirement's files whole or in pieces, hashes them, and checks them against an
 * inventory record or given bytes. Files below a folder are opened through an OpenFolder and
 * hashed as the pieces arrive. FileComparison carries its file position and its verdict from one
 * compare call to the next, so the pieces must come in file order and matches must come last.
 */
#include "core/backup/RetirementFiles.h"

#include "core/base/ContentHash.h"

#include <cstring>
#include <limits>

namespace tonemoor::RetirementFiles {

namespace fs = std::filesystem;

Bytes readWhole(const fs::path& path) {
    return Files::readCapped(path, std::numeric_limits<std::uint64_t>::max() - 1);
}

std::string digestBeneath(const fs::path& folder, const std::string& relativePath) {
    return digestBeneath(Files::OpenFolder(folder), relativePath);
}

std::string digestBeneath(const Files::OpenFolder& folder, const std::string& relativePath) {
    Files::OpenFile file = folder.openBeneath(relativePath);
    ContentHash::Hasher hasher;
    file.readExactly(file.size(), [&](const std::uint8_t* data, std::size_t size) {
        hasher.update({reinterpret_cast<const char*>(data), size});
    });
    return ContentHash::hex(hasher.finish());
}

void readInventoried(const fs::path& root, const LearnerContentRetirement::InventoryFile& file,
                     const std::function<void(std::string_view)>& consume) {
    Files::OpenFile opened = Files::OpenFolder(root).openBeneath(file.path);
    // The size is checked before a byte is handed out, but the digest only after `consume` has had
    // every piece, so a caller must discard what it took when this throws.
    if (opened.size() != file.size)
        throw FullLearningBackupError::alteredFile(file.path);
    ContentHash::Hasher hasher;
    opened.readExactly(file.size, [&](const std::uint8_t* data, std::size_t size) {
        const std::string_view piece(reinterpret_cast<const char*>(data), size);
        hasher.update(piece);
        consume(piece);
    });
    if (ContentHash::hex(hasher.finish()) != file.sha256)
        throw FullLearningBackupError::alteredFile(file.path);
}

FileComparison::FileComparison(Files::OpenFile file) : file_(std::move(file)) {}

void FileComparison::compare(std::string_view piece) {
    if (!same_ || piece.empty())
        return;
    buffer_.resize(piece.size());
    const std::size_t got = file_.read(reinterpret_cast<std::uint8_t*>(buffer_.data()), piece.size());
    // A short read is already a mismatch, and testing it first keeps memcmp to bytes that were
    // really read.
    same_ = got == piece.size() && std::memcmp(buffer_.data(), piece.data(), got) == 0;
}

bool FileComparison::matches() {
    std::uint8_t extra = 0;
    return same_ && file_.read(&extra, 1) == 0;
}

bool holdsBytes(Files::OpenFile file, std::string_view bytes) {
    FileComparison comparison(std::move(file));
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece)
        comparison.compare(bytes.substr(offset, piece));
    return comparison.matches();
}

bool isSafeJournalPath(std::string_view path) {
    if (path.starts_with('/'))
        return false;
    // For "a/.." the components are "a" at 0 and ".." at 2, which refuses the path. "a..b" passes,
    // because only a whole component counts.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (path.substr(start, slash - start) == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

void removeQuietly(const fs::path& path) noexcept {
    try {
        Files::removeTree(path);
    } catch (...) {
        // Left behind: a later run neither needs nor reads it.
    }
}

} // namespace tonemoor::RetirementFiles
