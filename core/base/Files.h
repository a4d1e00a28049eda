#pragma once

#include "core/base/Base64.h"
#include "core/base/EnumTable.h"
#include "core/base/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// The one file layer: bounded reads, crash-safe writes and moves, and walks that never
// follow symbolic links.
namespace Files {

// The whole file, refused with `tooLarge` when it holds more than `limit` bytes; at most
// limit + 1 bytes are ever read. Only regular files are read (a FIFO never blocks).
Bytes readCapped(const std::filesystem::path& path, std::uint64_t limit);

// As readCapped, for files that come from outside: a symbolic link in the last component is
// refused (`symbolicLink`), and the opened descriptor is checked before anything is read.
Bytes readOutsideFile(const std::filesystem::path& path, std::uint64_t limit);

// Replaces the file's contents all at once: the bytes go to a hidden temporary file in the
// same folder, which is synchronised and renamed over the file before the folder is
// synchronised. A failure before the rename leaves the previous file as it was; a failure to
// synchronise the folder after it is reported with the new contents in place.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes);
void writeAtomically(const std::filesystem::path& path, const Bytes& bytes);

// Moves a file or folder, refusing (`alreadyExists`) when anything, even an empty folder,
// is at the destination. Both parent folders are synchronised afterwards; should that fail,
// the error is reported although the item has already moved.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a folder tree to a destination that must not exist yet. Symbolic links are copied
// as links and never followed; items that are neither files, folders nor links are refused.
// On failure nothing of the destination remains.
void copyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, link or folder tree without following links. False when nothing was there.
bool removeTree(const std::filesystem::path& path);

// Creates the folder and any missing parents.
void makeFolders(const std::filesystem::path& path);

// Every item below the folder, hidden ones included, depth first with each folder's items in
// byte order of their names. Symbolic links are listed but never followed.
std::vector<FileEntry> walk(const std::filesystem::path& folder);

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

// ---------------------------------------------------------------------------------------
// Single items, folder listings and file digests

// What is at the path, without following a link there; no value when nothing is.
std::optional<FileKind> itemKind(const std::filesystem::path& path);

// The names of the folder's own items, hidden ones included, in byte order.
std::vector<std::string> listNames(const std::filesystem::path& folder);

// The SHA-256 of a file as 64 lowercase hexadecimal digits, streamed. As with
// readOutsideFile, a link in the last component is refused, only regular files are read, and
// a file of more than `limit` bytes is refused (`tooLarge`).
std::string sha256Hex(const std::filesystem::path& path, std::uint64_t limit);

} // namespace Files
} // namespace tonemoor
