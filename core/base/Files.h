#pragma once

#include "core/base/Base64.h"
#include "core/base/EnumTable.h"
#include "core/base/Error.h"
#include "core/base/FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonemoor {

// A failed file operation. The description is a sentence naming the file, followed by the
// system's own text; the case lets callers tell the failures they report differently.
class FileError : public PlatformError {
public:
    enum class Case { failed, notFound, alreadyExists, tooLarge, notRegularFile, symbolicLink };

    FileError(Case errorCase, std::filesystem::path path, const std::string& sentence, int systemCode);

    Case errorCase() const { return errorCase_; }
    const std::filesystem::path& path() const { return path_; }
    int systemCode() const { return systemCode_; } // errno, or 0 when the system did not fail

private:
    Case errorCase_;
    std::filesystem::path path_;
    int systemCode_;
};

template <>
inline constexpr EnumTable<FileError::Case, 6> enumTable<FileError::Case>{
    {"failed", "notFound", "alreadyExists", "tooLarge", "notRegularFile", "symbolicLink"}};

enum class FileKind { file, folder, symbolicLink, other };
template <>
inline constexpr EnumTable<FileKind, 4> enumTable<FileKind>{{"file", "folder", "symbolicLink", "other"}};

// One item met by a walk; the path is relative to the walked folder.
struct FileEntry {
    std::filesystem::path relativePath;
    FileKind kind = FileKind::file;
    std::uint64_t size = 0; // bytes, for files

    bool operator==(const FileEntry&) const = default;
};

// What one item is, examined without following a link.
struct FileStatus {
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;  // bytes, for files
    bool executable = false; // any execute bit set, for files

    bool operator==(const FileStatus&) const = default;
};

// Which file an item is and which version of it: a writer that replaces the file, or changes
// it in place, changes this. Lets a reader keep what it decoded until the file changes.
struct FileIdentity {
    FileKind kind = FileKind::other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The system calls the file layer makes, as seen by the fault seam.
enum class FileOperation {
    open,
    status,
    read,
    write,
    sync,
    rename,
    makeFolder,
    list,
    remove,
    readLink,
    makeLink
};
template <>
inline constexpr EnumTable<FileOperation, 11> enumTable<FileOperation>{
    {"open", "status", "read", "write", "sync", "rename", "makeFolder", "list", "remove", "readLink",
     "makeLink"}};

// How much of an atomic write reaches the disk before it returns. Every form replaces the
// file in one step; the lighter ones trade how recent the file is after a power loss for time.
enum class WriteDurability {
    full,         // the contents and the rename: after a crash the file holds the new bytes
    contentsOnly, // the contents but not the rename: the old or the new bytes, never a torn file
    none,         // neither: a crash may leave the file empty on filesystems that reorder writes
};

// The one file layer: bounded reads, crash-safe writes and moves, and walks that never
// follow symbolic links.
namespace Files {

// Hands one piece of a file's contents to the writer of an atomic write.
using PieceWriter = std::function<void(std::string_view piece)>;

// The whole file, refused with `tooLarge` when it holds more than `limit` bytes; at most
// limit + 1 bytes are ever read. Only regular files are read (a FIFO never blocks).
Bytes readCapped(const std::filesystem::path& path, std::uint64_t limit);

// As readCapped, for files that come from outside: a symbolic link in the last component is
// refused (`symbolicLink`), and the opened descriptor is checked before anything is read.
Bytes readOutsideFile(const std::filesystem::path& path, std::uint64_t limit);

// A regular file open for reading. It was checked on its descriptor, so what is read is the
// file that was examined even when the path has changed since.
class OpenFile {
public:
    // Takes over an open descriptor, refusing (`notRegularFile`) anything but a regular file.
    OpenFile(FileDescriptor fd, std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Bytes, as the descriptor gave them when the file was opened.
    std::uint64_t size() const { return size_; }
    // For a library that reads the file itself.
    int descriptor() const { return fd_.get(); }
    FileDescriptor release() && { return std::move(fd_); }

    // Fills the buffer from the current position; fewer bytes only at the end of the file.
    std::size_t read(std::uint8_t* buffer, std::size_t size);
    // As read, from `offset`, leaving the current position where it is.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const;

    using Consumer = std::function<void(const std::uint8_t* data, std::size_t size)>;
    // Hands the bytes from the current position to `consume`, chunk by chunk, until `cap`
    // bytes or the end of the file; returns how many were read.
    std::uint64_t readUpTo(std::uint64_t cap, const Consumer& consume);
    // The next `byteCount` bytes. At most one byte more is read, so a file that keeps growing
    // is never read on; one that ends early or continues past them fails as having changed
    // while it was read (after `consume` may have seen some of its bytes).
    void readExactly(std::uint64_t byteCount, const Consumer& consume);
    Bytes readExactly(std::uint64_t byteCount);

private:
    FileDescriptor fd_;
    std::filesystem::path path_;
    std::uint64_t size_ = 0;
};

// Opens a regular file for reading. A symbolic link in the last component is refused
// (`symbolicLink`), as is anything but a regular file (`notRegularFile`); a FIFO is never
// waited on.
OpenFile openFile(const std::filesystem::path& path);

class SyncBatch;

// A folder held open, below which files are opened, written, moved and removed without
// following a link anywhere on the way. Every operation works relative to the descriptor, so a
// folder below it swapped for a link while an operation runs can only make that operation
// fail: it never leads a read, a write or a removal outside. Relative paths are "/"-joined;
// empty components and "." are passed over, and ".." is refused.
class OpenFolder {
public:
    // The folder itself may be reached through a link.
    explicit OpenFolder(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // As openFile, for the file at `relativePath` below the folder.
    OpenFile openBeneath(const std::string& relativePath) const;
    // As readCapped, for the file at `relativePath` below the folder.
    Bytes readCappedBeneath(const std::string& relativePath, std::uint64_t limit) const;

    // The folder at `relativePath` below this one (`symbolicLink` when a link is on the way).
    OpenFolder folderBeneath(const std::string& relativePath) const;
    // As folderBeneath, creating the missing folders on the way; a batch synchronises them.
    OpenFolder makeFoldersBeneath(const std::string& relativePath, SyncBatch* batch = nullptr) const;
    // The item at `relativePath`, examined without following a link; nothing when it, or a
    // folder on the way, is missing.
    std::optional<FileStatus> examineBeneath(const std::string& relativePath) const;
    bool existsBeneath(const std::string& relativePath) const {
        return examineBeneath(relativePath).has_value();
    }
    // The names of the folder's items in byte order, hidden ones included.
    std::vector<std::string> names() const;

    // As writeAtomically, for the file at `relativePath`, whose folder must exist.
    void writeAtomicallyBeneath(const std::string& relativePath, std::string_view bytes,
                                WriteDurability durability = WriteDurability::full) const;
    void writeAtomicallyInPiecesBeneath(const std::string& relativePath,
                                        const std::function<void(const PieceWriter&)>& produce) const;
    // As writeAtomicallyBeneath, without waiting for the disk: the batch synchronises the file
    // and its folder.
    void writeAtomicallyBeneath(const std::string& relativePath, std::string_view bytes, SyncBatch& batch) const;
    // As removeWriteLeftovers, for the file at `relativePath`.
    std::size_t removeWriteLeftoversBeneath(const std::string& relativePath) const;
    // As removeTree: false when nothing was there. The tree is removed folder by folder through
    // descriptors, so a folder swapped for a link halfway stops the removal.
    bool removeTreeBeneath(const std::string& relativePath) const;
    // Removes a file or a link, never a folder; false when nothing was there.
    bool removeFileBeneath(const std::string& relativePath) const;
    // Moves the folder at `relativePath` to `destinationPath` below `destination`, refusing
    // (`alreadyExists`) when anything is there, and synchronises both folders. Should what
    // arrives not be the folder that was there (a link put in its place), it is moved back and
    // the move fails (`symbolicLink`).
    void moveFolderBeneath(const std::string& relativePath, const OpenFolder& destination,
                           const std::string& destinationPath) const;
    // As copyTree, to a new item `name` directly in this folder; a batch synchronises the copy.
    void copyTreeInto(const std::filesystem::path& from, const std::string& name,
                      SyncBatch* batch = nullptr) const;
    // Makes the folder's list of items durable.
    void synchronize() const;

private:
    OpenFolder(FileDescriptor fd, std::filesystem::path path) : path_(std::move(path)), fd_(std::move(fd)) {}
    OpenFolder descend(const std::string& relativePath, bool create, SyncBatch* batch = nullptr) const;
    void writeBeneath(const std::string& relativePath, const std::function<void(const PieceWriter&)>& produce,
                      WriteDurability durability, SyncBatch* batch = nullptr) const;
    // The folder holding the last component of `relativePath` (opened, or missing), and that
    // component; the path must name an item below the folder.
    std::pair<std::optional<OpenFolder>, std::string> parentOf(const std::string& relativePath) const;

    std::filesystem::path path_;
    FileDescriptor fd_;
};

// Creates a new file for reading and writing, refusing (`alreadyExists`) anything at the
// path, a dangling link included.
FileDescriptor createNew(const std::filesystem::path& path, unsigned mode);

// The item at the path, or nothing when it cannot be examined (as when it is missing).
std::optional<FileStatus> examine(const std::filesystem::path& path);

// The identity of the item at the path, examined without following a link, or nothing when
// it cannot be examined.
std::optional<FileIdentity> identify(const std::filesystem::path& path);

// Whether anything, even a dangling link, is at the path. An item that cannot be examined
// for another reason than its absence counts as there.
bool exists(const std::filesystem::path& path);

// The path with every link resolved and no "." or ".." left; the item must exist.
std::filesystem::path canonical(const std::filesystem::path& path);

// As canonical, where only the existing leading part is resolved and the rest is kept as
// written; empty when it cannot be resolved.
std::filesystem::path resolved(const std::filesystem::path& path);

// Whether the path lies below the folder, judged on the texts alone.
bool isWithin(const std::filesystem::path& folder, const std::filesystem::path& path);

// The names of the folder's immediate items in byte order, hidden ones included. The folder
// itself may be reached through a link; its items are not examined.
std::vector<std::string> names(const std::filesystem::path& folder);

// The regular files below the folder at every depth, hidden ones included, with paths
// relative to the folder (its own links resolved) in ascending order of their "/"-joined
// texts. Links below the folder are never followed.
std::vector<FileEntry> regularFiles(const std::filesystem::path& folder);

// Each regular file below the folder, as regularFiles finds them, by its "/"-joined relative
// path, with its bytes.
std::map<std::string, Bytes> fileContents(const std::filesystem::path& folder);

// Whether two folders hold the same regular files with byte-identical contents; the files
// are compared as streams, never held whole.
bool sameFileContents(const std::filesystem::path& a, const std::filesystem::path& b);

// Replaces the file's contents all at once: the bytes go to a hidden temporary file in the
// same folder, which is synchronised and renamed over the file before the folder is
// synchronised. A failure before the rename leaves the previous file as it was; a failure to
// synchronise the folder after it is reported with the new contents in place.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes);
void writeAtomically(const std::filesystem::path& path, const Bytes& bytes);
// As writeAtomically, for contents too large to hold at once: `produce` hands them to the
// writer it is given piece by piece. Should it throw, the previous file stays as it was.
void writeAtomicallyInPieces(const std::filesystem::path& path,
                             const std::function<void(const PieceWriter&)>& produce);

// Removes the hidden temporary files that interrupted atomic writes of this file left beside
// it; returns how many there were. Only their own names are matched.
std::size_t removeWriteLeftovers(const std::filesystem::path& path);
// Whether `item` is such a temporary file of `path`: in the same folder, under the name an
// atomic write of `path` gives its temporary file.
bool isWriteLeftover(const std::filesystem::path& item, const std::filesystem::path& path);

void writeAtomically(const std::filesystem::path& path, std::string_view bytes, WriteDurability durability);

// Moves a file or folder, refusing (`alreadyExists`) when anything, even an empty folder,
// is at the destination. Both parent folders are synchronised afterwards; should that fail,
// the error is reported although the item has already moved.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a folder tree to a destination that must not exist yet. Symbolic links are copied
// as links and never followed; items that are neither files, folders nor links are refused.
// On failure nothing of the destination remains.
void copyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// Durability gathered over many writes, for a caller that stages many files which nothing
// refers to until it is done: every file written, copied or folder created through the batch
// is on its way to the disk at once, and reaches it, with its entry in its folder, only when
// commit() returns. Each file is synchronised once and each folder once, where the single
// operations would synchronise the folder again for every file in it.
class SyncBatch {
public:
    SyncBatch() = default;
    SyncBatch(const SyncBatch&) = delete;
    SyncBatch& operator=(const SyncBatch&) = delete;

    // As Files::writeAtomically, without waiting for the disk.
    void writeAtomically(const std::filesystem::path& path, std::string_view bytes);
    void writeAtomically(const std::filesystem::path& path, const Bytes& bytes);
    // As Files::makeFolders.
    void makeFolders(const std::filesystem::path& path);
    // As Files::copyTree.
    void copyTree(const std::filesystem::path& from, const std::filesystem::path& to);
    // Synchronises every file, then every folder whose items changed, deepest first. Throws
    // FileError naming the first that fails.
    void commit();

private:
    friend class OpenFolder;
    friend void copyTreeInto(const std::filesystem::path& from, const std::filesystem::path& to,
                             SyncBatch* batch);
    friend void makeFoldersReporting(const std::filesystem::path& path, SyncBatch* batch);

    std::set<std::filesystem::path> files_; // a file written twice is synchronised once
    std::set<std::filesystem::path> folders_;
};

// Removes a file, link or folder tree without following links. False when nothing was there.
bool removeTree(const std::filesystem::path& path);

// Makes the folder's list of items durable, as after removing an item from it.
void synchronizeFolder(const std::filesystem::path& folder);

// Creates the folder and any missing parents.
void makeFolders(const std::filesystem::path& path);

// Every item below the folder, hidden ones included, depth first with each folder's items in
// byte order of their names. Symbolic links are listed but never followed.
std::vector<FileEntry> walk(const std::filesystem::path& folder);

// An advisory lock on a folder, held until dropped. The system lets go of it when the process
// that holds it ends, however it ends, so a lock that can be taken proves that no one who took
// it is still at work. Shared holders keep an exclusive one out, and it keeps them waiting.
class FolderLock {
public:
    // Waits while another holds the folder exclusively.
    static FolderLock shared(const std::filesystem::path& folder);
    // Nothing, at once, while anyone else holds the folder.
    static std::optional<FolderLock> tryExclusive(const std::filesystem::path& folder);

private:
    explicit FolderLock(FileDescriptor fd) : fd_(std::move(fd)) {}

    FileDescriptor fd_;
};

// The fault seam: a hook asked before every system call of the file layer. It returns 0 to
// let the call run, or an errno value with which the call then fails.
using FaultHook = std::function<int(FileOperation, const std::filesystem::path&)>;

// Installs a hook for its lifetime (tests only; one at a time).
class FaultHookScope {
public:
    explicit FaultHookScope(FaultHook hook);
    ~FaultHookScope();
    FaultHookScope(const FaultHookScope&) = delete;
    FaultHookScope& operator=(const FaultHookScope&) = delete;
};

} // namespace Files
} // namespace tonemoor
