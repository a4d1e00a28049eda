/*
 * Reads, writes, copies, moves, locks and removes files on Linux, turning failures into FileError
 * with a full sentence. Calls made through systemCall first ask an installed fault hook, then
 * retry when interrupted. Atomic writes fill a hidden temporary file, rename it over the target
 * and, at full durability, synchronise the folder. OpenFolder works from a held folder descriptor
 * and steps down one component at a time, so that links beneath it are not followed. A SyncBatch
 * notes the files and folders that were changed, and its commit synchronises the files first and
 * then the folders.
 */
#include "core/base/Files.h"

#include "core/base/FileDescriptor.h"
#include "core/base/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about `"\"" + text + "\""`.
std::string quoted(const fs::path& path) {
    std::string text(1, '"');
    text += path.native();
    text += '"';
    return text;
}

// An empty text for 0 makes PlatformError leave out the parentheses, which suits errors found by
// this code rather than by a system call.
std::string systemText(int code) {
    return code == 0 ? std::string() : std::system_category().message(code);
}

// Only these two codes get a case of their own here, because callers branch on them. Links,
// oversized files and items of the wrong type are thrown directly where they are detected, not
// derived from a code.
FileError::Case caseFor(int code) {
    switch (code) {
    case ENOENT:
        return FileError::Case::notFound;
    case EEXIST:
        return FileError::Case::alreadyExists;
    default:
        return FileError::Case::failed;
    }
}

[[noreturn]] void fail(const fs::path& path, const std::string& sentence, int code) {
    throw FileError(caseFor(code), path, sentence, code);
}

std::mutex hookMutex;
std::shared_ptr<const Files::FaultHook> installedHook;

int injectedFault(FileOperation operation, const fs::path& path) {
    std::shared_ptr<const Files::FaultHook> hook;
    {
        // The lock covers only the copying of the pointer. The hook runs outside it, so a hook
        // that reaches another file operation does not deadlock, and the shared pointer keeps the
        // hook alive if its scope ends on another thread meanwhile.
        const std::lock_guard lock(hookMutex);
        hook = installedHook;
    }
    return hook ? (*hook)(operation, path) : 0;
}

// Runs one system call through the seam, retrying interrupted calls. Failures return -1 with
// errno set, as the call itself would.
template <class Call> auto systemCall(FileOperation operation, const fs::path& path, Call call) {
    using Result = decltype(call());
    // An injected failure replaces the call, which is then not made at all. It returns before the
    // retry loop, so even an injected EINTR reaches the caller.
    if (const int code = injectedFault(operation, path); code != 0) {
        errno = code;
        return Result(-1);
    }
    Result result;
    // The call may run several times, so what is passed in must be repeatable from the start. The
    // result type must be signed, since -1 marks a failure.
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// A bare name such as "notes.json" has an empty parent path, which cannot be opened; "." stands
// for the same folder and can.
fs::path parentOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Creating, renaming or removing an item changes its folder, and synchronising the file alone does
// not make that change durable. This does it for a folder known by path; syncHeldFolder does it
// for one already open.
void syncFolder(const fs::path& folder, const std::string& sentence) {
    FileDescriptor fd(systemCall(FileOperation::open, folder,
                                 [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() < 0 || systemCall(FileOperation::sync, folder, [&] { return ::fsync(fd.get()); }) != 0)
        fail(folder, sentence, errno);
}

// O_NONBLOCK keeps a FIFO from waiting for a writer; regular files ignore it.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// ELOOP can also mean too many links on the way to the item, so it is read as "this is a link"
// only when the caller asked for links to be refused.
[[noreturn]] void failToOpen(const fs::path& path, int code, bool linkRefused) {
    if (code == ELOOP && linkRefused)
        throw FileError(FileError::Case::symbolicLink, path,
                        "The file " + quoted(path) + " is a symbolic link and was not opened.", code);
    fail(path, "The file " + quoted(path) + " could not be opened.", code);
}

// With no extra flags a link is followed to its target. O_NOFOLLOW refuses a link only as the last
// component; links among the folders before it are still followed.
Files::OpenFile openForReading(const fs::path& path, int extraFlags) {
    FileDescriptor fd(
        systemCall(FileOperation::open, path, [&] { return ::open(path.c_str(), readFlags | extraFlags); }));
    if (fd.get() < 0)
        failToOpen(path, errno, (extraFlags & O_NOFOLLOW) != 0);
    return Files::OpenFile(std::move(fd), path);
}

Bytes readLimited(Files::OpenFile file, std::uint64_t limit) {
    const fs::path& path = file.path();
    const auto tooLarge = [&] {
        return FileError(FileError::Case::tooLarge, path,
                         "The file " + quoted(path) + " is larger than " + std::to_string(limit) + " bytes.",
                         0);
    };
    // A file already too large is refused before memory is set aside for it.
    if (file.size() > limit)
        throw tooLarge();

    // The size may change under us, so the read itself stops one byte past the limit.
    const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
    Bytes bytes;
    // With a limit of 100 and a file of 40 bytes, cap is 101 and 41 bytes are reserved. Should the
    // file grow to 150 bytes meanwhile, reading stops at 101, and the check below refuses it.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cap, file.size() + 1)));
    file.readUpTo(cap, [&](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
    });
    if (bytes.size() > limit)
        throw tooLarge();
    return bytes;
}

// The item's status without following a link; -1 with errno set on failure.
int examineItem(const fs::path& path, struct stat& status) {
    return systemCall(FileOperation::status, path, [&] { return ::lstat(path.c_str(), &status); });
}

// Expects a status taken without following links, as examineItem and examineIn do; after a plain
// stat a link would be reported as the kind of its target.
FileKind kindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode))
        return FileKind::file;
    if (S_ISDIR(status.st_mode))
        return FileKind::folder;
    if (S_ISLNK(status.st_mode))
        return FileKind::symbolicLink;
    return FileKind::other;
}

// One write may accept only part of the data, so the pointer and the remaining size advance by
// what was taken until nothing is left. A size of 0 makes no call.
void writeAll(int fd, const fs::path& path, const std::uint8_t* data, std::size_t size,
              const std::string& sentence) {
    while (size > 0) {
        const ssize_t written =
            systemCall(FileOperation::write, path, [&] { return ::write(fd, data, size); });
        if (written < 0)
            fail(path, sentence, errno);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Gives 16 lowercase hexadecimal digits, padded with zeros, so 255 becomes "00000000000000ff"; the
// 17th character of the buffer is the terminator. isTemporaryName expects this very shape, so the
// two must change together. Each thread has its own generator, which needs no lock.
std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// The hidden name an atomic write of `path` writes to before it renames.
std::string temporaryPrefix(const fs::path& path) {
    // For "notes.json" this gives ".notes.json.tmp-", to which the random digits are added. Only
    // the last component of the path is used, so the result is a name and not a path.
    std::string name(1, '.');
    name += path.filename().native();
    name += ".tmp-";
    return name;
}

// Whether a name in the folder of `path` is that of a temporary file of an atomic write of it.
bool isTemporaryName(std::string_view name, const fs::path& path) {
    const std::string prefix = temporaryPrefix(path);
    if (!name.starts_with(prefix))
        return false;
    // The suffix is checked in full so that other files with the same beginning are left alone:
    // ".notes.json.tmp-backup" is not taken for a temporary file.
    const std::string_view suffix = name.substr(prefix.size());
    return suffix.size() == 16 && suffix.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void syncHeldFolder(int fd, const fs::path& folder, const std::string& sentence) {
    if (systemCall(FileOperation::sync, folder, [&] { return ::fsync(fd); }) != 0)
        fail(folder, sentence, errno);
}

// An atomic write of `path`, whose folder is held open as `folderFd` or, with AT_FDCWD,
// reached by its path; `path` names the file to the seam and in errors either way.
// `writeBackNow` starts the contents on their way to the disk without waiting, for a caller
// that synchronises many files together later.
void writeAtomicallyIn(int folderFd, const fs::path& folder, const fs::path& path,
                       const std::function<void(const Files::PieceWriter&)>& produce,
                       WriteDurability durability = WriteDurability::full, bool writeBackNow = false) {
    const std::string sentence = "The file " + quoted(path) + " could not be saved.";
    // With a held folder only the last component goes to the system, so the file is looked up in
    // that very folder even if its path now leads elsewhere. With AT_FDCWD the whole path is
    // needed.
    const auto at = [&](const fs::path& item) {
        return folderFd == AT_FDCWD ? item.native() : item.filename().native();
    };
    fs::path temporary;
    int fd = -1;
    // Another random name is tried only when the chosen one exists; a different error would come
    // back each time, so it ends the loop at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        std::string name = temporaryPrefix(path);
        name += randomSuffix();
        temporary = folder / name;
        fd = systemCall(FileOperation::open, temporary, [&] {
            // O_EXCL guarantees a new file, so no existing file or link is written through. The
            // mode 0666 is narrowed by the process's umask.
            return ::openat(folderFd, at(temporary).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        });
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail(path, sentence, errno);

    // From here on the temporary file exists, so each failure up to and including the rename has
    // to pass through the catch block that removes it.
    FileDescriptor file(fd);
    try {
        // The producer may call this as often as it likes, and the pieces are appended in order;
        // with no call the saved file is empty. An exception from the producer abandons the write
        // and leaves the old file untouched.
        produce([&](std::string_view piece) {
            writeAll(file.get(), temporary, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
                     sentence);
        });
        if (writeBackNow)
            (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // judged when synchronised
        // The contents are synchronised before the rename. In the other order a power cut could
        // leave the final name on a file whose data never reached the disk. The result of close
        // counts too, since it can report a lost write.
        if ((durability != WriteDurability::none &&
             systemCall(FileOperation::sync, temporary, [&] { return ::fsync(file.get()); }) != 0) ||
            file.close() != 0)
            fail(path, sentence, errno);
        // Both names lie in one folder, so the rename stays within a file system and replaces an
        // existing target in one step: a reader finds either the old contents or the new, never a
        // mixture.
        if (systemCall(FileOperation::rename, path, [&] {
                return ::renameat(folderFd, at(temporary).c_str(), folderFd, at(path).c_str());
            }) != 0)
            fail(path, sentence, errno);
    } catch (...) {
        ::unlinkat(folderFd, at(temporary).c_str(), 0);
        throw;
    }
    // The new file is already in place here. Below full durability a power cut may still undo the
    // rename. A failure of the folder synchronisation that follows is thrown although readers
    // already see the new contents.
    if (durability != WriteDurability::full)
        return;
    if (folderFd == AT_FDCWD)
        syncFolder(folder, sentence);
    else
        syncHeldFolder(folderFd, folder, sentence);
}

void writeAtomically(const fs::path& path, const std::function<void(const Files::PieceWriter&)>& produce,
                     WriteDurability durability = WriteDurability::full, bool writeBackNow = false) {
    writeAtomicallyIn(AT_FDCWD, parentOf(path), path, produce, durability, writeBackNow);
}

// The names in a folder already open as `fd` (which this takes over), in byte order.
std::vector<std::string> sortedNamesOf(int fd, const fs::path& folder) {
    const std::string sentence = "The folder " + quoted(folder) + " could not be read.";
    if (fd < 0)
        fail(folder, sentence, errno);
    // On success the directory stream owns the descriptor and closes it. Only when fdopendir fails
    // is it still ours to close, and the error code is saved first because close may overwrite
    // errno.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(fd), ::closedir);
    if (!directory) {
        const int code = errno;
        ::close(fd);
        fail(folder, sentence, code);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Clearing it before each call is what tells the two apart.
        errno = 0;
        if (const int code = injectedFault(FileOperation::list, folder); code != 0)
            fail(folder, sentence, code);
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            if (errno != 0)
                fail(folder, sentence, errno);
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // The system lists names in no particular order; sorting makes walks, copies and removals
    // visit items in the same order on each run.
    std::sort(names.begin(), names.end()); // byte order
    return names;
}

// By default a folder that is itself a link is refused, which keeps walk from leaving the tree.
// Files::names passes 0 and so also lists a folder reached through a link.
std::vector<std::string> sortedNames(const fs::path& folder, int extraFlags = O_NOFOLLOW) {
    return sortedNamesOf(
        systemCall(FileOperation::open, folder,
                   [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags); }),
        folder);
}

// The names in a held folder, read through a descriptor of its own so that listing never
// moves another reader's position.
std::vector<std::string> sortedNamesIn(int folderFd, const fs::path& folder) {
    return sortedNamesOf(
        systemCall(FileOperation::open, folder,
                   [&] { return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }),
        folder);
}

FileEntry entryFor(const fs::path& path, fs::path relativePath) {
    struct stat status {};
    if (examineItem(path, status) != 0)
        fail(path, "The item " + quoted(path) + " could not be examined.", errno);
    // Only a regular file reports its size. The size of a folder depends on the file system and
    // would make equal trees look different.
    const FileKind kind = kindOf(status);
    return {std::move(relativePath), kind,
            kind == FileKind::file ? static_cast<std::uint64_t>(status.st_size) : 0};
}

// The regular files below an already resolved folder, by "/"-joined relative path.
std::vector<FileEntry> regularFilesBelow(const fs::path& root) {
    std::vector<FileEntry> files;
    for (FileEntry& entry : Files::walk(root))
        if (entry.kind == FileKind::file)
            files.push_back(std::move(entry));
    // Sorting by the whole path gives another order than the walk, which goes folder by folder.
    // The walk yields "a/b" before "a.txt", because "a" sorts first; here "a.txt" comes first,
    // because '.' sorts before '/'.
    std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) {
        return a.relativePath.generic_string() < b.relativePath.generic_string();
    });
    return files;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    constexpr std::size_t chunk = 1 << 20;
    Files::OpenFile first = Files::openFile(a);
    Files::OpenFile second = Files::openFile(b);
    std::vector<std::uint8_t> left(chunk);
    std::vector<std::uint8_t> right(chunk);
    for (;;) {
        const std::size_t count = first.read(left.data(), chunk);
        // OpenFile::read returns less than a full chunk only at the end of the file, so differing
        // counts mean differing lengths. The counts are compared first, and only the bytes just
        // read are looked at.
        if (second.read(right.data(), chunk) != count ||
            !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count), right.begin()))
            return false;
        // A file of exactly one chunk takes a second round, in which both reads give 0 and the
        // files are found equal.
        if (count < chunk)
            return true;
    }
}

void makeFolder(const fs::path& path, mode_t mode) {
    if (systemCall(FileOperation::makeFolder, path, [&] { return ::mkdir(path.c_str(), mode); }) != 0)
        fail(path, "The folder " + quoted(path) + " could not be created.", errno);
}

// Opens the folder `name` directly in the held folder, never through a link. -1 with errno
// set on failure.
int openFolderIn(int folderFd, const fs::path& path, const std::string& name) {
    return systemCall(FileOperation::open, path, [&] {
        return ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
}

// Opening a link with O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR, the same code as for a
// plain file, so the item is examined again to name the right cause. The code is passed in because
// that examination may change errno.
[[noreturn]] void failToOpenFolder(int folderFd, const fs::path& path, const std::string& name, int code) {
    struct stat status {};
    if (code == ELOOP ||
        (code == ENOTDIR && ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode)))
        throw FileError(FileError::Case::symbolicLink, path,
                        "The folder " + quoted(path) + " is a symbolic link and was not opened.", code);
    fail(path, "The folder " + quoted(path) + " could not be opened.", code);
}

// The item `name` in a held folder, examined without following a link; -1 with errno set.
int examineIn(int folderFd, const fs::path& path, const std::string& name, struct stat& status) {
    return systemCall(FileOperation::status, path,
                      [&] { return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW); });
}

// The components of a path below a folder; ".." would lead out of it and is refused.
std::vector<std::string> componentsOf(const fs::path& folder, std::string_view relative) {
    std::vector<std::string> parts;
    // "a//b/./c" gives a, b and c, and a leading or trailing slash adds nothing. An empty path
    // gives no components, which means the folder itself. "a/../b" is refused although it would
    // end up inside, since ".." is never resolved.
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, slash - start);
        if (part == "..")
            throw FileError(
                FileError::Case::failed, folder / std::string(relative),
                "The item " + quoted(folder / std::string(relative)) + " lies outside its folder.", 0);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = slash + 1;
    }
    return parts;
}

// Removes the item `name` of a held folder, a folder with everything below it, through
// descriptors only; false when nothing was there. Each folder's items go in reverse byte
// order, every folder after its items.
bool removeTreeIn(int parentFd, const fs::path& parent, const std::string& name) {
    const fs::path top = parent / name;
    const auto failRemoval = [](const fs::path& item, int code) {
        fail(item, "The item " + quoted(item) + " could not be removed.", code);
    };
    // The kind found here decides at the end whether the item goes as a file or as a folder. A
    // link to a folder counts as a link, so the link is removed and its target is left alone.
    struct stat status {};
    if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return false;
        failRemoval(top, errno);
    }
    // unlinkat removes a folder only with AT_REMOVEDIR and other items only without it, so the
    // caller has to know the kind.
    const auto unlinkIn = [&](int folderFd, const fs::path& item, const std::string& itemName, bool folder) {
        if (systemCall(FileOperation::remove, item, [&] {
                return ::unlinkat(folderFd, itemName.c_str(), folder ? AT_REMOVEDIR : 0);
            }) != 0)
            failRemoval(item, errno);
    };
    if (S_ISDIR(status.st_mode)) {
        // An explicit stack takes the place of recursion. Each level keeps its folder open while
        // the levels below are emptied, so the depth of the tree is limited by the number of
        // descriptors the process may hold.
        struct Level {
            FileDescriptor fd;
            fs::path path;
            std::vector<std::string> names; // consumed from the back
        };
        std::vector<Level> levels;
        // The folder is opened without following a link, so one that was swapped for a link after
        // it was examined makes the removal fail and is not entered.
        const auto enter = [&](int folderFd, const fs::path& path, const std::string& folderName) {
            FileDescriptor fd(openFolderIn(folderFd, path, folderName));
            if (fd.get() < 0)
                failRemoval(path, errno);
            std::vector<std::string> names = sortedNamesIn(fd.get(), path);
            levels.push_back({std::move(fd), path, std::move(names)});
        };
        enter(parentFd, top, name);
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.names.empty()) {
                // Emptied: the folder goes from its own folder, unless it is the top one.
                levels.pop_back();
                // The name of a subfolder stays at the back of the outer list while its contents
                // are removed, so that it can be found again here. It leaves the list only once
                // the folder is gone.
                if (!levels.empty()) {
                    Level& outer = levels.back();
                    unlinkIn(outer.fd.get(), outer.path / outer.names.back(), outer.names.back(), true);
                    outer.names.pop_back();
                }
                continue;
            }
            // Name and path are copied, not referenced: enter adds a level, which may move the
            // vector's elements and leave `level` and references into it dangling. For the same
            // reason the loop starts over right after the call.
            const std::string item = level.names.back();
            const fs::path itemPath = level.path / item;
            struct stat itemStatus {};
            if (examineIn(level.fd.get(), itemPath, item, itemStatus) != 0)
                failRemoval(itemPath, errno);
            if (S_ISDIR(itemStatus.st_mode)) {
                enter(level.fd.get(), itemPath, item); // removed once its items are
                continue;
            }
            unlinkIn(level.fd.get(), itemPath, item, false);
            level.names.pop_back();
        }
    }
    // By now a folder is empty, which AT_REMOVEDIR requires. The top item is removed last and from
    // its parent's descriptor, as the loop deals only with what lies below it.
    unlinkIn(parentFd, top, name, S_ISDIR(status.st_mode));
    return true;
}

// Synchronised before it returns, or only started on its way to the disk when `synchronise`
// is false.
void copyFileIn(int fromFd, const fs::path& from, int toFd, const fs::path& to, const std::string& name,
                bool synchronise = true) {
    const std::string sentence = "The file " + quoted(from) + " could not be copied to " + quoted(to) + ".";
    FileDescriptor source(systemCall(FileOperation::open, from, [&] {
        return ::openat(fromFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    }));
    struct stat status {};
    if (source.get() < 0 ||
        systemCall(FileOperation::status, from, [&] { return ::fstat(source.get(), &status); }) != 0)
        fail(from, sentence, errno);
    // The kind is checked on the open descriptor, since the item may have been replaced after the
    // caller examined it. O_NONBLOCK above keeps the opening of a FIFO from waiting before this
    // check is reached.
    if (!S_ISREG(status.st_mode))
        throw FileError(FileError::Case::notRegularFile, from,
                        "The item " + quoted(from) + " is not a regular file.", 0);
    // The copy must be a new file; an existing item of that name makes it fail. The permission
    // bits of the source are asked for, less what the umask takes away.
    FileDescriptor target(systemCall(FileOperation::open, to, [&] {
        return ::openat(toFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        status.st_mode & 07777);
    }));
    if (target.get() < 0)
        fail(to, sentence, errno);
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t got =
            systemCall(FileOperation::read, from, [&] { return ::read(source.get(), chunk, sizeof chunk); });
        if (got < 0)
            fail(from, sentence, errno);
        if (got == 0)
            break;
        writeAll(target.get(), to, chunk, static_cast<std::size_t>(got), sentence);
    }
    if (!synchronise)
        (void)::sync_file_range(target.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // judged when synchronised
    // Without synchronising, an error of the disk may show up only when the batch commits. The
    // result of close is checked in both cases.
    if ((synchronise && systemCall(FileOperation::sync, to, [&] { return ::fsync(target.get()); }) != 0) ||
        target.close() != 0)
        fail(to, sentence, errno);
}

void copyLinkIn(int fromFd, const fs::path& from, int toFd, const fs::path& to, const std::string& name) {
    const std::string sentence = "The link " + quoted(from) + " could not be copied to " + quoted(to) + ".";
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = systemCall(FileOperation::readLink, from, [&] {
            return ::readlinkat(fromFd, name.c_str(), target.data(), target.size());
        });
        if (length < 0)
            fail(from, sentence, errno);
        // readlinkat cuts a long target off without an error, so a result that fills the buffer
        // may be incomplete. With 4096 bytes returned the buffer grows to 8192 and the link is
        // read again; a shorter result is known to be whole.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    // The target text is copied as it stands and not resolved, so a relative link points to a
    // place relative to the copy.
    if (systemCall(FileOperation::makeLink, to,
                   [&] { return ::symlinkat(target.c_str(), toFd, name.c_str()); }) != 0)
        fail(to, sentence, errno);
}

// Copies the folder tree at `from` to a new item `name` of a held folder, reading and writing
// through descriptors only; on failure nothing of the copy remains. With `files` and `folders`
// nothing is synchronised: what was written, and each folder whose items changed, is noted
// there for a batch to synchronise.
void copyTreeIn(const fs::path& from, int toParentFd, const fs::path& toParent, const std::string& name,
                std::set<fs::path>* files = nullptr, std::set<fs::path>* folders = nullptr) {
    const fs::path to = toParent / name;
    // Examined without following a link, so a link to a folder is refused as the root of a copy.
    const FileEntry root = entryFor(from, {});
    if (root.kind != FileKind::folder)
        throw FileError(FileError::Case::failed, from, "The item " + quoted(from) + " is not a folder.", 0);
    FileDescriptor source(systemCall(FileOperation::open, from, [&] {
        return ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (source.get() < 0)
        fail(from, "The folder " + quoted(from) + " could not be read.", errno);
    const std::string sentence = "The folder " + quoted(from) + " could not be copied to " + quoted(to) + ".";
    // A folder's permissions are not copied, unlike a file's: it is made with 0777 less the umask,
    // so a read-only source folder does not keep its items from being written into the copy. The
    // new folder is then opened without following a link.
    const auto makeFolderIn = [&](int folderFd, const fs::path& path, const std::string& folderName) {
        if (systemCall(FileOperation::makeFolder, path,
                       [&] { return ::mkdirat(folderFd, folderName.c_str(), 0777); }) != 0)
            fail(path, "The folder " + quoted(path) + " could not be created.", errno);
        FileDescriptor fd(openFolderIn(folderFd, path, folderName));
        if (fd.get() < 0)
            failToOpenFolder(folderFd, path, folderName, errno);
        return fd;
    };
    // This stands before the try block on purpose: when the name is already taken, the failure
    // must not reach the cleanup below, which would remove the item that was there before.
    FileDescriptor target = makeFolderIn(toParentFd, to, name);
    try {
        struct Level {
            FileDescriptor from;
            FileDescriptor to;
            fs::path fromPath;
            fs::path toPath;
            std::vector<std::string> names;
            std::size_t next = 0;
        };
        std::vector<Level> levels;
        levels.push_back({std::move(source), std::move(target), from, to, {}});
        // Listed inside the try block, so that a source that cannot be read also removes the new,
        // empty target folder.
        levels.back().names = sortedNamesIn(levels.back().from.get(), from);
        while (!levels.empty()) {
            Level& level = levels.back();
            // All items of this folder, with everything below them, have been copied by now, so
            // its entries are complete when it is synchronised or noted for the batch.
            if (level.next == level.names.size()) {
                if (folders)
                    folders->insert(level.toPath);
                else
                    syncHeldFolder(level.to.get(), level.toPath, sentence);
                levels.pop_back();
                continue;
            }
            // The position moves on before the item is handled, because entering a subfolder adds
            // a level and may leave `level` dangling. After the push_back below nothing in this
            // round uses it.
            const std::string item = level.names[level.next++];
            const fs::path fromItem = level.fromPath / item;
            const fs::path toItem = level.toPath / item;
            struct stat status {};
            if (examineIn(level.from.get(), fromItem, item, status) != 0)
                fail(fromItem, "The item " + quoted(fromItem) + " could not be examined.", errno);
            switch (kindOf(status)) {
            case FileKind::folder: {
                FileDescriptor fromFolder(openFolderIn(level.from.get(), fromItem, item));
                if (fromFolder.get() < 0)
                    failToOpenFolder(level.from.get(), fromItem, item, errno);
                FileDescriptor toFolder = makeFolderIn(level.to.get(), toItem, item);
                std::vector<std::string> names = sortedNamesIn(fromFolder.get(), fromItem);
                levels.push_back(
                    {std::move(fromFolder), std::move(toFolder), fromItem, toItem, std::move(names)});
                break;
            }
            case FileKind::file:
                // Without a batch each file is synchronised as it is copied. With one, writing to
                // the disk is only started, and the path is noted for the commit.
                copyFileIn(level.from.get(), fromItem, level.to.get(), toItem, item, files == nullptr);
                if (files)
                    files->insert(toItem);
                break;
            // Links are not noted among the files: commit opens those without following links and
            // would fail. Synchronising the folder that holds the link covers its entry.
            case FileKind::symbolicLink:
                copyLinkIn(level.from.get(), fromItem, level.to.get(), toItem, item);
                break;
            case FileKind::other:
                throw FileError(
                    FileError::Case::notRegularFile, fromItem,
                    "The item " + quoted(fromItem) + " is not a file, folder or link and was not copied.", 0);
            }
        }
        // The new tree's own entry lies in the parent folder, which therefore has to be
        // synchronised as well.
        if (folders)
            folders->insert(toParent);
        else
            syncHeldFolder(toParentFd, toParent, sentence);
    } catch (...) {
        // The levels and their descriptors are gone by now, since the stack was unwound, so the
        // partial copy is removed by name from the parent folder. The original exception is then
        // thrown on.
        try {
            removeTreeIn(toParentFd, toParent, name);
        } catch (const FileError&) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
}

} // namespace

FileError::FileError(Case errorCase, std::filesystem::path path, const std::string& sentence, int systemCode)
    : PlatformError(sentence, systemText(systemCode)), errorCase_(errorCase), path_(std::move(path)),
      systemCode_(systemCode) {}

namespace Files {

void copyTreeInto(const fs::path& from, const fs::path& to, SyncBatch* batch);
void makeFoldersReporting(const fs::path& path, SyncBatch* batch);

// Kind and size are taken from the open descriptor, so they describe the very file that will be
// read, whatever happens to its path. The size is that at opening and is not updated when the file
// grows.
OpenFile::OpenFile(FileDescriptor fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {
    struct stat status {};
    if (systemCall(FileOperation::status, path_, [&] { return ::fstat(fd_.get(), &status); }) != 0)
        fail(path_, "The file " + quoted(path_) + " could not be read.", errno);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileError::Case::notRegularFile, path_,
                        "The item " + quoted(path_) + " is not a regular file.", 0);
    size_ = static_cast<std::uint64_t>(status.st_size);
}

namespace {

// Fills `size` bytes through `readFrom(filled)`, one read call from that many bytes in; fewer
// only at the end of the file.
template <class Read> std::size_t fill(const fs::path& path, std::size_t size, Read readFrom) {
    // A single read may return less than was asked for before the end of the file, so it is
    // repeated from the filled position. Callers rely on this: they take a short count as the end
    // of the file.
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = systemCall(FileOperation::read, path, [&] { return readFrom(filled); });
        if (got < 0)
            fail(path, "The file " + quoted(path) + " could not be read.", errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace

// Moves the descriptor's position, so successive calls continue where the last one stopped.
// readUpTo and both forms of readExactly go through this and share that position.
std::size_t OpenFile::read(std::uint8_t* buffer, std::size_t size) {
    return fill(path_, size,
                [&](std::size_t filled) { return ::read(fd_.get(), buffer + filled, size - filled); });
}

// pread leaves the shared position where it is, so calls at chosen offsets do not disturb a
// sequential read of the same file.
std::size_t OpenFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size) const {
    return fill(path_, size, [&](std::size_t filled) {
        return ::pread(fd_.get(), buffer + filled, size - filled, static_cast<off_t>(offset + filled));
    });
}

std::uint64_t OpenFile::readUpTo(std::uint64_t cap, const Consumer& consume) {
    constexpr std::uint64_t smallest = 64 * 1024;
    constexpr std::uint64_t largest = 1024 * 1024;
    // One byte more than the size lets a file of 200000 bytes end within one round, since 200000
    // is short of the 200001 asked for. Small files get at least 64 KiB and large ones at most 1
    // MiB, but never more than cap. A cap of 0 gives an empty chunk, and the loop is not entered.
    std::vector<std::uint8_t> chunk(
        static_cast<std::size_t>(std::min({cap, std::max(smallest, size_ + 1), largest})));
    std::uint64_t total = 0;
    while (total < cap) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), cap - total));
        const std::size_t got = read(chunk.data(), wanted);
        if (got > 0)
            consume(chunk.data(), got);
        total += got;
        if (got < wanted)
            break;
    }
    return total;
}

// One byte more than expected is asked for, so that growth is noticed too. For 10 expected bytes a
// file that now has 12 gives 11, and one cut to 8 gives 8; both throw. The consumer has already
// received those bytes by then, so it must not act on them before this returns.
void OpenFile::readExactly(std::uint64_t byteCount, const Consumer& consume) {
    const std::uint64_t cap = byteCount == UINT64_MAX ? byteCount : byteCount + 1;
    if (readUpTo(cap, consume) != byteCount)
        throw FileError(FileError::Case::failed, path_,
                        "The file " + quoted(path_) + " changed while it was read.", 0);
}

Bytes OpenFile::readExactly(std::uint64_t byteCount) {
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(byteCount));
    readExactly(byteCount, [&](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
    });
    return bytes;
}

OpenFile openFile(const fs::path& path) {
    return openForReading(path, O_NOFOLLOW);
}

// The folder's own path may lead through links; refusing them starts only with what is looked up
// beneath it. The path is kept for messages and for building item paths, while lookups go through
// the descriptor.
OpenFolder::OpenFolder(const fs::path& path)
    : path_(path), fd_(systemCall(FileOperation::open, path,
                                  [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })) {
    if (fd_.get() < 0)
        fail(path_, "The folder " + quoted(path_) + " could not be opened.", errno);
}

OpenFile OpenFolder::openBeneath(const std::string& relativePath) const {
    const fs::path path = path_ / relativePath;
    const long fd = systemCall(FileOperation::open, path, [&] {
        // openat2 expects unused fields to be zero, which the braces ensure. The resolve flags
        // make the kernel refuse an absolute path, a ".." that leaves the folder, and a link in
        // any component, all within one lookup.
        open_how how{};
        how.flags = readFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long result = -1;
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for a retry.
        for (int attempt = 0; attempt < 8; ++attempt) {
            result = ::syscall(SYS_openat2, fd_.get(), relativePath.c_str(), &how, sizeof how);
            if (result >= 0 || (errno != EINTR && errno != EAGAIN))
                break;
        }
        return result;
    });
    if (fd < 0 && errno == ENOSYS) {
        // Kernels before 5.6: the folders on the way are opened one by one, none through a link.
        const auto located = parentOf(relativePath);
        // Opening the parent gives nothing when a folder on the way is missing, which is reported
        // just as a missing file would be.
        if (!located.first)
            failToOpen(path, ENOENT, false);
        const int folder = located.first->fd_.get();
        // The descriptor is only borrowed: `located` owns the folder and has to live until this
        // call is done. O_NOFOLLOW covers the last component, the folders before it having been
        // checked on the way down.
        FileDescriptor opened(systemCall(FileOperation::open, path, [&] {
            return ::openat(folder, located.second.c_str(), readFlags | O_NOFOLLOW);
        }));
        if (opened.get() < 0)
            failToOpen(path, errno, false);
        return OpenFile(std::move(opened), path);
    }
    if (fd < 0)
        failToOpen(path, errno, false);
    return OpenFile(FileDescriptor(static_cast<int>(fd)), path);
}

Bytes OpenFolder::readCappedBeneath(const std::string& relativePath, std::uint64_t limit) const {
    return readLimited(openBeneath(relativePath), limit);
}

OpenFolder OpenFolder::descend(const std::string& relativePath, bool create, SyncBatch* batch) const {
    fs::path path = path_;
    // Works on a duplicate, so that the result owns a descriptor of its own and this folder stays
    // open. An empty relative path therefore gives a second, independent owner of the same folder.
    FileDescriptor held(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (held.get() < 0)
        fail(path_, "The folder " + quoted(path_) + " could not be opened.", errno);
    for (const std::string& part : componentsOf(path_, relativePath)) {
        path /= part;
        int fd = openFolderIn(held.get(), path, part);
        // Only a missing folder is created. Any other failure, such as a link or a file in its
        // place, is reported below even when creation was asked for.
        if (fd < 0 && errno == ENOENT && create) {
            if (systemCall(FileOperation::makeFolder, path,
                           [&] { return ::mkdirat(held.get(), part.c_str(), 0777); }) != 0) {
                // EEXIST means that someone else made the item in the meantime. Opening it again
                // settles whether it is a real folder; a link put there is still refused.
                if (errno != EEXIST)
                    fail(path, "The folder " + quoted(path) + " could not be created.", errno);
            } else if (batch) {
                // Both are noted: the new folder for its own state, and its parent because that
                // holds the new entry. Without a batch nothing is synchronised here, and that is
                // left to the caller.
                batch->folders_.insert(path);
                batch->folders_.insert(path.parent_path());
            }
            fd = openFolderIn(held.get(), path, part);
        }
        if (fd < 0)
            failToOpenFolder(held.get(), path, part, errno);
        // Assignment swaps the two descriptors, so the previous folder is closed with the
        // temporary at the end of this statement. It must stay open until then, because the next
        // one was opened through it.
        held = FileDescriptor(fd);
    }
    return OpenFolder(std::move(held), std::move(path));
}

OpenFolder OpenFolder::folderBeneath(const std::string& relativePath) const {
    return descend(relativePath, false);
}

OpenFolder OpenFolder::makeFoldersBeneath(const std::string& relativePath, SyncBatch* batch) const {
    return descend(relativePath, true, batch);
}

std::pair<std::optional<OpenFolder>, std::string>
OpenFolder::parentOf(const std::string& relativePath) const {
    std::vector<std::string> parts = componentsOf(path_, relativePath);
    // An empty path or "." means the folder itself, which has no name to act on within it.
    if (parts.empty())
        throw FileError(FileError::Case::failed, path_,
                        "The item " + quoted(path_ / relativePath) + " names no item in its folder.", 0);
    // "a/b/c.txt" gives the opened folder a/b and the name "c.txt". Later calls use that name
    // relative to the descriptor, so the folders on the way are not looked up a second time.
    std::string name = std::move(parts.back());
    parts.pop_back();
    std::string folder;
    for (const std::string& part : parts)
        (folder += part) += '/';
    try {
        return {descend(folder, false), std::move(name)};
    } catch (const FileError& error) {
        // Only a missing folder becomes an empty result, so that reading and removing can treat
        // the item as absent. A link on the way, or a folder that may not be opened, is still
        // thrown.
        if (error.errorCase() != FileError::Case::notFound)
            throw;
        return {std::nullopt, std::move(name)};
    }
}

std::optional<FileStatus> OpenFolder::examineBeneath(const std::string& relativePath) const {
    const auto parentLocated = parentOf(relativePath);
    const std::optional<OpenFolder>& parent = parentLocated.first;
    const std::string& name = parentLocated.second;
    if (!parent)
        return std::nullopt;
    const fs::path path = parent->path_ / name;
    struct stat status {};
    // Only a missing item gives an empty result. Other failures are thrown here, whereas the free
    // function examine turns each of them into an empty result.
    if (examineIn(parent->fd_.get(), path, name, status) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(path, "The item " + quoted(path) + " could not be examined.", errno);
    }
    const FileKind kind = kindOf(status);
    if (kind != FileKind::file)
        return FileStatus{kind, 0, false};
    return FileStatus{kind, static_cast<std::uint64_t>(status.st_size),
                      (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0};
}

std::vector<std::string> OpenFolder::names() const {
    return sortedNamesIn(fd_.get(), path_);
}

void OpenFolder::writeAtomicallyBeneath(const std::string& relativePath, std::string_view bytes,
                                        WriteDurability durability) const {
    writeBeneath(
        relativePath, [&](const PieceWriter& write) { write(bytes); }, durability);
}

void OpenFolder::writeAtomicallyBeneath(const std::string& relativePath, std::string_view bytes,
                                        SyncBatch& batch) const {
    writeBeneath(relativePath, [&](const PieceWriter& write) { write(bytes); }, WriteDurability::none, &batch);
}

void OpenFolder::writeAtomicallyInPiecesBeneath(
    const std::string& relativePath, const std::function<void(const PieceWriter&)>& produce) const {
    writeBeneath(relativePath, produce, WriteDurability::full);
}

void OpenFolder::writeBeneath(const std::string& relativePath,
                              const std::function<void(const PieceWriter&)>& produce,
                              WriteDurability durability, SyncBatch* batch) const {
    const auto located = parentOf(relativePath);
    const fs::path path = path_ / relativePath;
    // The write does not create missing folders; the caller makes them first, for instance with
    // makeFoldersBeneath.
    if (!located.first)
        fail(path, "The file " + quoted(path) + " could not be saved.", ENOENT);
    const OpenFolder& parent = *located.first;
    // Built from the parent's own path, in which empty and "." components are already dropped, so
    // "a//b" and "a/b" count as one entry in the batch.
    const fs::path file = parent.path_ / located.second;
    writeAtomicallyIn(parent.fd_.get(), parent.path_, file, produce, durability, batch != nullptr);
    // Noted only after the write has succeeded, since commit opens each noted file and fails when
    // one is missing.
    if (batch) {
        batch->files_.insert(file);
        batch->folders_.insert(parent.path_);
    }
}

std::size_t OpenFolder::removeWriteLeftoversBeneath(const std::string& relativePath) const {
    const auto parentLocated = parentOf(relativePath);
    const std::optional<OpenFolder>& parent = parentLocated.first;
    const std::string& name = parentLocated.second;
    if (!parent)
        return 0;
    std::size_t removed = 0;
    // The names were collected before the first removal, so removing items does not disturb the
    // loop. A write still in progress has a name of the same shape, so this must not run while the
    // file is being written.
    for (const std::string& item : parent->names()) {
        if (!isTemporaryName(item, fs::path(name)))
            continue;
        removeTreeIn(parent->fd_.get(), parent->path_, item);
        ++removed;
    }
    return removed;
}

bool OpenFolder::removeTreeBeneath(const std::string& relativePath) const {
    const auto parentLocated = parentOf(relativePath);
    const std::optional<OpenFolder>& parent = parentLocated.first;
    const std::string& name = parentLocated.second;
    return parent && removeTreeIn(parent->fd_.get(), parent->path_, name);
}

bool OpenFolder::removeFileBeneath(const std::string& relativePath) const {
    const auto parentLocated = parentOf(relativePath);
    const std::optional<OpenFolder>& parent = parentLocated.first;
    const std::string& name = parentLocated.second;
    if (!parent)
        return false;
    const fs::path path = parent->path_ / name;
    const int folder = parent->fd_.get();
    // Without AT_REMOVEDIR a folder is not removed but reported as a failure. A link is removed
    // itself, not its target.
    if (systemCall(FileOperation::remove, path, [&] { return ::unlinkat(folder, name.c_str(), 0); }) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    fail(path, "The item " + quoted(path) + " could not be removed.", errno);
}

void OpenFolder::moveFolderBeneath(const std::string& relativePath, const OpenFolder& destination,
                                   const std::string& destinationPath) const {
    // Both parents are resolved and held open before anything changes, so examination, rename,
    // check and a possible move back all act on the same two folders.
    const auto fromParentLocated = parentOf(relativePath);
    const std::optional<OpenFolder>& fromParent = fromParentLocated.first;
    const std::string& fromName = fromParentLocated.second;
    const auto toParentLocated = destination.parentOf(destinationPath);
    const std::optional<OpenFolder>& toParent = toParentLocated.first;
    const std::string& toName = toParentLocated.second;
    const fs::path from = path_ / relativePath;
    const fs::path to = destination.path_ / destinationPath;
    const std::string sentence = "The item " + quoted(from) + " could not be moved to " + quoted(to) + ".";
    if (!fromParent)
        fail(from, sentence, ENOENT);
    if (!toParent)
        fail(to, sentence, ENOENT);
    const int fromFd = fromParent->fd_.get();
    const int toFd = toParent->fd_.get();
    // What is moved must be the folder examined here: a rename never follows a link, so a link
    // put in the folder's place would otherwise arrive in its stead.
    struct stat moving {};
    {
        // The descriptor is needed only to learn the folder's device and inode numbers, which stay
        // with it across a rename and identify it afterwards.
        FileDescriptor folder(openFolderIn(fromFd, from, fromName));
        if (folder.get() < 0)
            failToOpenFolder(fromFd, from, fromName, errno);
        if (::fstat(folder.get(), &moving) != 0)
            fail(from, sentence, errno);
    }
    // An existing item at the destination makes the rename fail with EEXIST, which fail reports as
    // alreadyExists; it is never overwritten. Source and destination must lie on the same file
    // system.
    if (systemCall(FileOperation::rename, to, [&] {
            return ::renameat2(fromFd, fromName.c_str(), toFd, toName.c_str(), RENAME_NOREPLACE);
        }) != 0)
        fail(to, sentence, errno);
    struct stat arrived {};
    // If the item that arrived is not the folder examined above, it was swapped between the two
    // steps. It is then moved back, again without replacing anything, and the move is reported as
    // failed whether or not that succeeds.
    if (::fstatat(toFd, toName.c_str(), &arrived, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(arrived.st_mode) ||
        arrived.st_dev != moving.st_dev || arrived.st_ino != moving.st_ino) {
        ::renameat2(toFd, toName.c_str(), fromFd, fromName.c_str(), RENAME_NOREPLACE);
        throw FileError(FileError::Case::symbolicLink, from,
                        "The folder " + quoted(from) + " was replaced while it was moved and was not moved.",
                        0);
    }
    // The destination is synchronised first, so that the new entry is on the disk before the
    // removal of the old one is forced there. Within a single folder one synchronisation covers
    // both.
    syncHeldFolder(toFd, toParent->path_, sentence);
    if (fromParent->path_ != toParent->path_)
        syncHeldFolder(fromFd, fromParent->path_, sentence);
}

void OpenFolder::copyTreeInto(const fs::path& from, const std::string& name, SyncBatch* batch) const {
    copyTreeIn(from, fd_.get(), path_, name, batch ? &batch->files_ : nullptr, batch ? &batch->folders_ : nullptr);
}

void OpenFolder::synchronize() const {
    syncHeldFolder(fd_.get(), path_, "The folder " + quoted(path_) + " could not be synchronised.");
}

FileDescriptor createNew(const fs::path& path, unsigned mode) {
    // Fails when an item of that name exists, even a dangling link. The caller receives the only
    // descriptor and is responsible for synchronising what it writes.
    FileDescriptor fd(systemCall(FileOperation::open, path, [&] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    if (fd.get() < 0)
        fail(path, "The file " + quoted(path) + " could not be created.", errno);
    return fd;
}

std::optional<FileStatus> examine(const fs::path& path) {
    struct stat status {};
    // Each failure, not only a missing item, gives an empty result. Callers that must tell
    // "missing" from "cannot be looked at" need exists or OpenFolder::examineBeneath.
    if (examineItem(path, status) != 0)
        return std::nullopt;
    const FileKind kind = kindOf(status);
    if (kind != FileKind::file)
        return FileStatus{kind, 0, false};
    return FileStatus{kind, static_cast<std::uint64_t>(status.st_size),
                      (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0};
}

std::optional<FileIdentity> identify(const fs::path& path) {
    struct stat status {};
    if (examineItem(path, status) != 0)
        return std::nullopt;
    // A time of 5 seconds and 7 nanoseconds becomes 5000000007. Of the two times, the change time
    // also moves when only the modification time is set back, so an edit hidden that way still
    // alters the identity.
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileIdentity{kindOf(status),
                        static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::int64_t>(status.st_size),
                        nanoseconds(status.st_mtim),
                        nanoseconds(status.st_ctim)};
}

bool exists(const fs::path& path) {
    struct stat status {};
    // Only codes that prove the absence count as "not there". An item that may not be examined,
    // say for lack of permission, is reported as existing, so callers do not take its name for
    // free. A dangling link exists as well.
    return examineItem(path, status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

fs::path canonical(const fs::path& path) {
    std::error_code error;
    fs::path result;
    if (const int code = injectedFault(FileOperation::status, path); code != 0)
        error.assign(code, std::generic_category());
    else
        result = fs::canonical(path, error);
    if (error)
        fail(path, "The item " + quoted(path) + " could not be resolved.", error.value());
    return result;
}

fs::path resolved(const fs::path& path) {
    // Failures give an empty path here and no exception, so callers have to test for it. Unlike
    // canonical, this accepts a path whose last parts do not exist yet.
    if (injectedFault(FileOperation::status, path) != 0)
        return {};
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::path() : result;
}

bool isWithin(const fs::path& folder, const fs::path& path) {
    // The added slash keeps "/data/ab" from counting as inside "/data/a". A folder is not within
    // itself. This compares text only, so both paths must be resolved beforehand and the folder
    // must not end in a slash.
    return path.native().starts_with(folder.native() + "/");
}

std::vector<std::string> names(const fs::path& folder) {
    return sortedNames(folder, 0);
}

std::vector<FileEntry> regularFiles(const fs::path& folder) {
    return regularFilesBelow(Files::canonical(folder));
}

std::map<std::string, Bytes> fileContents(const fs::path& folder) {
    // The folder itself may be given through a link, which is resolved here. Links below it are
    // skipped, because only regular files are listed. Everything is held in memory at once, with
    // no limit on the size.
    const fs::path root = Files::canonical(folder);
    std::map<std::string, Bytes> contents;
    for (const FileEntry& file : regularFilesBelow(root))
        contents.emplace(file.relativePath.generic_string(),
                         readOutsideFile(root / file.relativePath, UINT64_MAX));
    return contents;
}

bool sameFileContents(const fs::path& a, const fs::path& b) {
    const fs::path first = Files::canonical(a);
    const fs::path second = Files::canonical(b);
    const auto left = regularFilesBelow(first);
    const auto right = regularFilesBelow(second);
    // The sorted lists are compared first, so no contents are read for trees that already differ
    // there. Empty folders and links are in neither list and do not affect the result.
    if (left != right)
        return false;
    for (const FileEntry& file : left)
        if (!sameBytes(first / file.relativePath, second / file.relativePath))
            return false;
    return true;
}

Bytes readCapped(const fs::path& path, std::uint64_t limit) {
    // A link is followed here, while readOutsideFile refuses one; the limit is applied in the same
    // way.
    return readLimited(openForReading(path, 0), limit);
}

Bytes readOutsideFile(const fs::path& path, std::uint64_t limit) {
    return readLimited(openForReading(path, O_NOFOLLOW), limit);
}

void writeAtomically(const fs::path& path, std::string_view bytes) {
    tonemoor::writeAtomically(path, [&](const PieceWriter& write) { write(bytes); });
}

void writeAtomically(const fs::path& path, const Bytes& bytes) {
    writeAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void writeAtomicallyInPieces(const fs::path& path, const std::function<void(const PieceWriter&)>& produce) {
    tonemoor::writeAtomically(path, produce);
}

void writeAtomically(const fs::path& path, std::string_view bytes, WriteDurability durability) {
    tonemoor::writeAtomically(
        path, [&](const Files::PieceWriter& write) { write(bytes); }, durability);
}

std::size_t removeWriteLeftovers(const fs::path& path) {
    const fs::path folder = parentOf(path);
    // A missing folder means there is nothing to clean up, whereas listing it would throw.
    if (!Files::exists(folder))
        return 0;
    std::size_t removed = 0;
    for (const std::string& name : Files::names(folder)) {
        if (!isTemporaryName(name, path))
            continue;
        Files::removeTree(folder / name);
        ++removed;
    }
    return removed;
}

bool isWriteLeftover(const fs::path& item, const fs::path& path) {
    // Both paths are normalised as text, so "a/./b" and "a/b" agree without access to the disk,
    // and the item need not exist. Different links to the same folder are not recognised as equal.
    return parentOf(item.lexically_normal()) == parentOf(path.lexically_normal()) &&
           isTemporaryName(item.filename().native(), path);
}

void moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    const std::string sentence = "The item " + quoted(from) + " could not be moved to " + quoted(to) + ".";
    // Checking for an existing item and renaming are one step in the kernel, so nothing can be
    // created at the destination in between and then be lost. A taken name is reported as
    // alreadyExists.
    if (systemCall(FileOperation::rename, to, [&] {
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        }) != 0)
        fail(to, sentence, errno);
    const fs::path fromParent = parentOf(from);
    const fs::path toParent = parentOf(to);
    // A rename changes both folders, so both are synchronised, or just one when the item stays in
    // its folder. A failure here is thrown although the item has already moved.
    syncFolder(toParent, sentence);
    if (fromParent != toParent)
        syncFolder(fromParent, sentence);
}

void copyTree(const fs::path& from, const fs::path& to) {
    copyTreeInto(from, to, nullptr);
}

void copyTreeInto(const fs::path& from, const fs::path& to, SyncBatch* batch) {
    const fs::path parent = tonemoor::parentOf(to);
    // The parent of the copy must exist and may be reached through a link. From here on the copy
    // is written relative to this descriptor.
    FileDescriptor folder(systemCall(FileOperation::open, parent, [&] {
        return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (folder.get() < 0)
        fail(to, "The folder " + quoted(from) + " could not be copied to " + quoted(to) + ".", errno);
    copyTreeIn(from, folder.get(), parent, to.filename().native(), batch ? &batch->files_ : nullptr,
               batch ? &batch->folders_ : nullptr);
}

bool removeTree(const fs::path& given) {
    // A path with a trailing slash, such as "a/b/", has no last name; its parent path "a/b" is the
    // same item without the slash and supplies the name to remove.
    const fs::path path = given.has_filename() ? given : given.parent_path();
    const fs::path parent = tonemoor::parentOf(path);
    FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        // When even the parent folder is missing the item is missing too, which is the same answer
        // as for an absent item and not a failure.
        if (errno == ENOENT)
            return false;
        fail(path, "The item " + quoted(path) + " could not be removed.", errno);
    }
    return removeTreeIn(folder.get(), parent, path.filename().native());
}

namespace {

// The item opened with `flags`, held with `operation` (flock's), or nothing when another holder
// keeps a non-blocking request out.
std::optional<FileDescriptor> lockItem(const fs::path& item, int flags, int operation,
                                       const std::string& sentence) {
    // The lock belongs to the opened file and ends when its last descriptor is closed, so the
    // returned descriptor is the lock: the caller has to keep it for as long as the lock should
    // hold. The mode 0600 matters only when the flags create the file.
    FileDescriptor fd(
        systemCall(FileOperation::open, item, [&] { return ::open(item.c_str(), flags | O_CLOEXEC, 0600); }));
    if (fd.get() < 0)
        fail(item, sentence, errno);
    int result = 0;
    // A request without LOCK_NB waits for the other holder and may be interrupted by a signal, in
    // which case it is made again.
    do {
        result = ::flock(fd.get(), operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return fd;
    if (errno == EWOULDBLOCK && (operation & LOCK_NB) != 0)
        return std::nullopt;
    fail(item, sentence, errno);
}

std::optional<FileDescriptor> lockFolder(const fs::path& folder, int operation) {
    return lockItem(folder, O_RDONLY | O_DIRECTORY, operation,
                    "The folder " + quoted(folder) + " could not be locked.");
}

} // namespace

FolderLock FolderLock::shared(const fs::path& folder) {
    // A shared request without LOCK_NB waits until it is granted. lockFolder then either returns a
    // descriptor or throws, so the optional always holds a value here.
    return FolderLock(std::move(*lockFolder(folder, LOCK_SH)));
}

std::optional<FolderLock> FolderLock::tryExclusive(const fs::path& folder) {
    // Fails at once while another descriptor holds the folder, shared or exclusive. That includes
    // one opened separately within the same process.
    std::optional<FileDescriptor> fd = lockFolder(folder, LOCK_EX | LOCK_NB);
    if (!fd)
        return std::nullopt;
    return FolderLock(std::move(*fd));
}

std::optional<FileLock> FileLock::tryExclusive(const fs::path& file) {
    // Opened for writing, so that a lock on a network share, where the system keeps it as a
    // record lock, can be exclusive.
    std::optional<FileDescriptor> fd =
        lockItem(file, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, LOCK_EX | LOCK_NB,
                 "The file " + quoted(file) + " could not be locked.");
    if (!fd)
        return std::nullopt;
    return FileLock(std::move(*fd));
}

void synchronizeFolder(const fs::path& folder) {
    syncFolder(folder, "The folder " + quoted(folder) + " could not be synchronised.");
}

void makeFolders(const fs::path& path) {
    makeFoldersReporting(path, nullptr);
}

void makeFoldersReporting(const fs::path& path, SyncBatch* batch) {
    std::vector<fs::path> missing;
    // Goes up from the wanted folder to the first that exists. With only /a present, "/a/b/c"
    // collects /a/b/c and then /a/b. A relative path ends when its parent is empty, and an
    // absolute one at the root, which is its own parent.
    for (fs::path current = path; !current.empty(); current = current.parent_path()) {
        struct stat status {};
        // Links are followed here, so a link to a folder counts as an existing folder. A file in a
        // folder's place is refused before anything is created.
        if (::stat(current.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                fail(current, "The folder " + quoted(current) + " could not be created.", ENOTDIR);
            break;
        }
        missing.push_back(current);
        if (current == current.parent_path())
            break;
    }
    // Collected from the inside out, so they are created in reverse: in the example /a/b first and
    // then /a/b/c.
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        makeFolder(*folder, 0777);
        if (batch) {
            batch->folders_.insert(*folder);
            batch->folders_.insert(parentOf(*folder));
        }
    }
}

void SyncBatch::writeAtomically(const fs::path& path, std::string_view bytes) {
    // Nothing is waited for: the new file takes its name at once, but neither its contents nor its
    // name are sure to survive a power cut until commit has returned.
    tonemoor::writeAtomically(
        path, [&](const PieceWriter& write) { write(bytes); }, WriteDurability::none, true);
    files_.insert(path);
    folders_.insert(parentOf(path));
}

void SyncBatch::writeAtomically(const fs::path& path, const Bytes& bytes) {
    writeAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void SyncBatch::makeFolders(const fs::path& path) {
    makeFoldersReporting(path, this);
}

void SyncBatch::copyTree(const fs::path& from, const fs::path& to) {
    copyTreeInto(from, to, this);
}

void SyncBatch::commit() {
    // The files were closed after writing, so each is opened again by path; synchronising any
    // descriptor of a file writes out its pending data. Paths noted several times are synchronised
    // once, because the sets keep no duplicates.
    for (const fs::path& file : files_) {
        const std::string sentence = "The file " + quoted(file) + " could not be saved.";
        FileDescriptor fd(systemCall(FileOperation::open, file, [&] {
            return ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        }));
        if (fd.get() < 0 || systemCall(FileOperation::sync, file, [&] { return ::fsync(fd.get()); }) != 0)
            fail(file, sentence, errno);
    }
    // Deepest first, so each folder's entry in its parent is synchronised after its own items.
    std::vector<fs::path> folders(folders_.begin(), folders_.end());
    // Depth is the number of path components: "/d/a/b" has four and "/d" has two, so "/d/a/b"
    // comes first. Folders of equal depth keep the sorted order of the set.
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& folder : folders)
        syncFolder(folder, "The folder " + quoted(folder) + " could not be synchronised.");
    // Reached only when everything succeeded. After a failure the notes remain, so a later commit
    // goes through all of them again.
    files_.clear();
    folders_.clear();
}

std::vector<FileEntry> walk(const fs::path& folder) {
    struct Level {
        fs::path relative;
        std::vector<std::string> names;
        std::size_t next = 0;
    };
    std::vector<FileEntry> entries;
    std::vector<Level> levels;
    // An explicit stack again replaces recursion. Each level holds only names and no open folder,
    // so deep trees use up no descriptors, unlike copying and removing.
    levels.push_back({{}, sortedNames(folder)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            levels.pop_back();
            continue;
        }
        // The path is built as a value before a level is added, since adding one may leave `level`
        // dangling. An entry thus comes before the entries below it, and items of one folder come
        // in byte order.
        fs::path relative = level.relative / level.names[level.next++];
        entries.push_back(entryFor(folder / relative, relative));
        // A link to a folder is listed as a link and not entered, so a link that points back up
        // cannot make the walk endless.
        if (entries.back().kind == FileKind::folder)
            levels.push_back({relative, sortedNames(folder / relative)});
    }
    return entries;
}

FaultHookScope::FaultHookScope(FaultHook hook) {
    const std::lock_guard lock(hookMutex);
    // There is one hook for the whole process, seen by all threads. Scopes do not stack: a second
    // one replaces the first, and the end of either removes whatever hook is installed.
    installedHook = std::make_shared<const FaultHook>(std::move(hook));
}

FaultHookScope::~FaultHookScope() {
    const std::lock_guard lock(hookMutex);
    installedHook.reset();
}

} // namespace Files
} // namespace tonemoor
