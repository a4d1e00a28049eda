#include "core/base/Files.h"

#include "core/base/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <random>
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

std::string systemText(int code) {
    return code == 0 ? std::string() : std::system_category().message(code);
}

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
        const std::lock_guard lock(hookMutex);
        hook = installedHook;
    }
    return hook ? (*hook)(operation, path) : 0;
}

// Runs one system call through the seam, retrying interrupted calls. Failures return -1 with
// errno set, as the call itself would.
template <class Call> auto systemCall(FileOperation operation, const fs::path& path, Call call) {
    using Result = decltype(call());
    if (const int code = injectedFault(operation, path); code != 0) {
        errno = code;
        return Result(-1);
    }
    Result result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

fs::path parentOf(const fs::path& path) {
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

void syncFolder(const fs::path& folder, const std::string& sentence) {
    FileDescriptor fd(systemCall(FileOperation::open, folder,
                                 [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (fd.get() < 0 || systemCall(FileOperation::sync, folder, [&] { return ::fsync(fd.get()); }) != 0)
        fail(folder, sentence, errno);
}

// O_NONBLOCK keeps a FIFO from waiting for a writer; regular files ignore it.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

[[noreturn]] void failToOpen(const fs::path& path, int code, bool linkRefused) {
    if (code == ELOOP && linkRefused)
        throw FileError(FileError::Case::symbolicLink, path,
                        "The file " + quoted(path) + " is a symbolic link and was not opened.", code);
    fail(path, "The file " + quoted(path) + " could not be opened.", code);
}

Files::OpenFile openForReading(const fs::path& path, int extraFlags) {
    FileDescriptor fd(
        systemCall(FileOperation::open, path, [&] { return ::open(path.c_str(), readFlags | extraFlags); }));
    if (fd.get() < 0)
        failToOpen(path, errno, (extraFlags & O_NOFOLLOW) != 0);
    return Files::OpenFile(std::move(fd), path);
}

Bytes readLimited(const fs::path& path, std::uint64_t limit, int extraFlags) {
    Files::OpenFile file = openForReading(path, extraFlags);
    const auto tooLarge = [&] {
        return FileError(FileError::Case::tooLarge, path,
                         "The file " + quoted(path) + " is larger than " + std::to_string(limit) + " bytes.",
                         0);
    };
    if (file.size() > limit)
        throw tooLarge();

    // The size may change under us, so the read itself stops one byte past the limit.
    const std::uint64_t cap = limit == UINT64_MAX ? limit : limit + 1;
    Bytes bytes;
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

FileKind kindOf(const struct stat& status) {
    if (S_ISREG(status.st_mode))
        return FileKind::file;
    if (S_ISDIR(status.st_mode))
        return FileKind::folder;
    if (S_ISLNK(status.st_mode))
        return FileKind::symbolicLink;
    return FileKind::other;
}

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

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// The hidden name an atomic write of `path` writes to before it renames.
std::string temporaryPrefix(const fs::path& path) {
    std::string name(1, '.');
    name += path.filename().native();
    name += ".tmp-";
    return name;
}

// `writeBackNow` starts the contents on their way to the disk without waiting, for a caller
// that synchronises many files together later.
void writeAtomically(const fs::path& path, const std::function<void(const Files::PieceWriter&)>& produce,
                     WriteDurability durability = WriteDurability::full, bool writeBackNow = false) {
    const std::string sentence = "The file " + quoted(path) + " could not be saved.";
    const fs::path folder = parentOf(path);
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        std::string name = temporaryPrefix(path);
        name += randomSuffix();
        temporary = folder / name;
        fd = systemCall(FileOperation::open, temporary, [&] {
            return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        });
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail(path, sentence, errno);

    FileDescriptor file(fd);
    try {
        produce([&](std::string_view piece) {
            writeAll(file.get(), temporary, reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(),
                     sentence);
        });
        if (writeBackNow)
            (void)::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // judged when synchronised
        if ((durability != WriteDurability::none &&
             systemCall(FileOperation::sync, temporary, [&] { return ::fsync(file.get()); }) != 0) ||
            file.close() != 0)
            fail(path, sentence, errno);
        if (systemCall(FileOperation::rename, path,
                       [&] { return ::rename(temporary.c_str(), path.c_str()); }) != 0)
            fail(path, sentence, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (durability == WriteDurability::full)
        syncFolder(folder, sentence);
}

std::vector<std::string> sortedNames(const fs::path& folder, int extraFlags = O_NOFOLLOW) {
    const std::string sentence = "The folder " + quoted(folder) + " could not be read.";
    const int fd = systemCall(FileOperation::open, folder, [&] {
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    });
    if (fd < 0)
        fail(folder, sentence, errno);
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(fd), ::closedir);
    if (!directory) {
        const int code = errno;
        ::close(fd);
        fail(folder, sentence, code);
    }
    std::vector<std::string> names;
    for (;;) {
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
    std::sort(names.begin(), names.end()); // byte order
    return names;
}

FileEntry entryFor(const fs::path& path, fs::path relativePath) {
    struct stat status {};
    if (examineItem(path, status) != 0)
        fail(path, "The item " + quoted(path) + " could not be examined.", errno);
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
        if (second.read(right.data(), chunk) != count ||
            !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count), right.begin()))
            return false;
        if (count < chunk)
            return true;
    }
}

// Synchronised before it returns, or only started on its way to the disk when `synchronise`
// is false.
void copyFile(const fs::path& from, const fs::path& to, bool synchronise = true) {
    const std::string sentence = "The file " + quoted(from) + " could not be copied to " + quoted(to) + ".";
    FileDescriptor source(systemCall(FileOperation::open, from, [&] {
        return ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    }));
    struct stat status {};
    if (source.get() < 0 ||
        systemCall(FileOperation::status, from, [&] { return ::fstat(source.get(), &status); }) != 0)
        fail(from, sentence, errno);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileError::Case::notRegularFile, from,
                        "The item " + quoted(from) + " is not a regular file.", 0);
    FileDescriptor target(systemCall(FileOperation::open, to, [&] {
        return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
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
    if ((synchronise && systemCall(FileOperation::sync, to, [&] { return ::fsync(target.get()); }) != 0) ||
        target.close() != 0)
        fail(to, sentence, errno);
}

void copyLink(const fs::path& from, const fs::path& to) {
    const std::string sentence = "The link " + quoted(from) + " could not be copied to " + quoted(to) + ".";
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = systemCall(FileOperation::readLink, from, [&] {
            return ::readlink(from.c_str(), target.data(), target.size());
        });
        if (length < 0)
            fail(from, sentence, errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (systemCall(FileOperation::makeLink, to, [&] { return ::symlink(target.c_str(), to.c_str()); }) != 0)
        fail(to, sentence, errno);
}

void makeFolder(const fs::path& path, mode_t mode) {
    if (systemCall(FileOperation::makeFolder, path, [&] { return ::mkdir(path.c_str(), mode); }) != 0)
        fail(path, "The folder " + quoted(path) + " could not be created.", errno);
}

} // namespace

FileError::FileError(Case errorCase, std::filesystem::path path, const std::string& sentence, int systemCode)
    : PlatformError(sentence, systemText(systemCode)), errorCase_(errorCase), path_(std::move(path)),
      systemCode_(systemCode) {}

namespace Files {

void copyTreeInto(const fs::path& from, const fs::path& to, SyncBatch* batch);
void makeFoldersReporting(const fs::path& path, SyncBatch* batch);

OpenFile::OpenFile(FileDescriptor fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {
    struct stat status {};
    if (systemCall(FileOperation::status, path_, [&] { return ::fstat(fd_.get(), &status); }) != 0)
        fail(path_, "The file " + quoted(path_) + " could not be read.", errno);
    if (!S_ISREG(status.st_mode))
        throw FileError(FileError::Case::notRegularFile, path_,
                        "The item " + quoted(path_) + " is not a regular file.", 0);
    size_ = static_cast<std::uint64_t>(status.st_size);
}

std::size_t OpenFile::read(std::uint8_t* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = systemCall(FileOperation::read, path_,
                                       [&] { return ::read(fd_.get(), buffer + filled, size - filled); });
        if (got < 0)
            fail(path_, "The file " + quoted(path_) + " could not be read.", errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

std::uint64_t OpenFile::readUpTo(std::uint64_t cap, const Consumer& consume) {
    constexpr std::uint64_t smallest = 64 * 1024;
    constexpr std::uint64_t largest = 1024 * 1024;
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

OpenFolder::OpenFolder(const fs::path& path)
    : path_(path), fd_(systemCall(FileOperation::open, path,
                                  [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })) {
    if (fd_.get() < 0)
        fail(path_, "The folder " + quoted(path_) + " could not be opened.", errno);
}

OpenFile OpenFolder::openBeneath(const std::string& relativePath) const {
    const fs::path path = path_ / relativePath;
    const long fd = systemCall(FileOperation::open, path, [&] {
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
        if (result < 0 && errno == ENOSYS) // kernels before 5.6: at least the last part is no link
            result = ::openat(fd_.get(), relativePath.c_str(), readFlags | O_NOFOLLOW);
        return result;
    });
    if (fd < 0)
        failToOpen(path, errno, false);
    return OpenFile(FileDescriptor(static_cast<int>(fd)), path);
}

FileDescriptor createNew(const fs::path& path, unsigned mode) {
    FileDescriptor fd(systemCall(FileOperation::open, path, [&] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }));
    if (fd.get() < 0)
        fail(path, "The file " + quoted(path) + " could not be created.", errno);
    return fd;
}

std::optional<FileStatus> examine(const fs::path& path) {
    struct stat status {};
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
    if (injectedFault(FileOperation::status, path) != 0)
        return {};
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::path() : result;
}

bool isWithin(const fs::path& folder, const fs::path& path) {
    return path.native().starts_with(folder.native() + "/");
}

std::vector<std::string> names(const fs::path& folder) {
    return sortedNames(folder, 0);
}

std::vector<FileEntry> regularFiles(const fs::path& folder) {
    return regularFilesBelow(Files::canonical(folder));
}

std::map<std::string, Bytes> fileContents(const fs::path& folder) {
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
    if (left != right)
        return false;
    for (const FileEntry& file : left)
        if (!sameBytes(first / file.relativePath, second / file.relativePath))
            return false;
    return true;
}

Bytes readCapped(const fs::path& path, std::uint64_t limit) {
    return readLimited(path, limit, 0);
}

Bytes readOutsideFile(const fs::path& path, std::uint64_t limit) {
    return readLimited(path, limit, O_NOFOLLOW);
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
    if (!Files::exists(folder))
        return 0;
    const std::string prefix = temporaryPrefix(path);
    std::size_t removed = 0;
    for (const std::string& name : Files::names(folder)) {
        const std::string_view suffix = std::string_view(name).substr(std::min(name.size(), prefix.size()));
        if (!name.starts_with(prefix) || suffix.size() != 16 ||
            suffix.find_first_not_of("0123456789abcdef") != std::string_view::npos)
            continue;
        Files::removeTree(folder / name);
        ++removed;
    }
    return removed;
}

void moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    const std::string sentence = "The item " + quoted(from) + " could not be moved to " + quoted(to) + ".";
    if (systemCall(FileOperation::rename, to, [&] {
            return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        }) != 0)
        fail(to, sentence, errno);
    const fs::path fromParent = parentOf(from);
    const fs::path toParent = parentOf(to);
    syncFolder(toParent, sentence);
    if (fromParent != toParent)
        syncFolder(fromParent, sentence);
}

void copyTree(const fs::path& from, const fs::path& to) {
    copyTreeInto(from, to, nullptr);
}

void copyTreeInto(const fs::path& from, const fs::path& to, SyncBatch* batch) {
    const FileEntry root = entryFor(from, {});
    if (root.kind != FileKind::folder)
        throw FileError(FileError::Case::failed, from, "The item " + quoted(from) + " is not a folder.", 0);
    const std::vector<FileEntry> entries = walk(from);
    makeFolder(to, 0777);
    try {
        for (const FileEntry& entry : entries) {
            const fs::path source = from / entry.relativePath;
            const fs::path target = to / entry.relativePath;
            switch (entry.kind) {
            case FileKind::folder:
                makeFolder(target, 0777);
                break;
            case FileKind::file:
                copyFile(source, target, batch == nullptr);
                if (batch)
                    batch->files_.insert(target);
                break;
            case FileKind::symbolicLink:
                copyLink(source, target);
                break;
            case FileKind::other:
                throw FileError(
                    FileError::Case::notRegularFile, source,
                    "The item " + quoted(source) + " is not a file, folder or link and was not copied.", 0);
            }
        }
        if (batch) {
            for (const FileEntry& entry : entries)
                if (entry.kind == FileKind::folder)
                    batch->folders_.insert(to / entry.relativePath);
            batch->folders_.insert(to);
            batch->folders_.insert(parentOf(to));
            return;
        }
        const std::string sentence =
            "The folder " + quoted(from) + " could not be copied to " + quoted(to) + ".";
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            if (entry->kind == FileKind::folder)
                syncFolder(to / entry->relativePath, sentence);
        syncFolder(to, sentence);
        syncFolder(parentOf(to), sentence);
    } catch (...) {
        try {
            removeTree(to);
        } catch (const FileError&) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
}

bool removeTree(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return false;
        fail(path, "The item " + quoted(path) + " could not be removed.", errno);
    }
    const auto remove = [](const fs::path& item, bool folder) {
        if (systemCall(FileOperation::remove, item,
                       [&] { return folder ? ::rmdir(item.c_str()) : ::unlink(item.c_str()); }) != 0)
            fail(item, "The item " + quoted(item) + " could not be removed.", errno);
    };
    if (S_ISDIR(status.st_mode)) {
        const std::vector<FileEntry> entries = walk(path);
        // Reversed depth-first order meets every item before its folder.
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            remove(path / entry->relativePath, entry->kind == FileKind::folder);
    }
    remove(path, S_ISDIR(status.st_mode));
    return true;
}

void synchronizeFolder(const fs::path& folder) {
    syncFolder(folder, "The folder " + quoted(folder) + " could not be synchronised.");
}

void makeFolders(const fs::path& path) {
    makeFoldersReporting(path, nullptr);
}

void makeFoldersReporting(const fs::path& path, SyncBatch* batch) {
    std::vector<fs::path> missing;
    for (fs::path current = path; !current.empty(); current = current.parent_path()) {
        struct stat status {};
        if (::stat(current.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                fail(current, "The folder " + quoted(current) + " could not be created.", ENOTDIR);
            break;
        }
        missing.push_back(current);
        if (current == current.parent_path())
            break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        makeFolder(*folder, 0777);
        if (batch) {
            batch->folders_.insert(*folder);
            batch->folders_.insert(parentOf(*folder));
        }
    }
}

void SyncBatch::writeAtomically(const fs::path& path, std::string_view bytes) {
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
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& folder : folders)
        syncFolder(folder, "The folder " + quoted(folder) + " could not be synchronised.");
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
    levels.push_back({{}, sortedNames(folder)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            levels.pop_back();
            continue;
        }
        fs::path relative = level.relative / level.names[level.next++];
        entries.push_back(entryFor(folder / relative, relative));
        if (entries.back().kind == FileKind::folder)
            levels.push_back({relative, sortedNames(folder / relative)});
    }
    return entries;
}

FaultHookScope::FaultHookScope(FaultHook hook) {
    const std::lock_guard lock(hookMutex);
    installedHook = std::make_shared<const FaultHook>(std::move(hook));
}

FaultHookScope::~FaultHookScope() {
    const std::lock_guard lock(hookMutex);
    installedHook.reset();
}

} // namespace Files
} // namespace tonemoor
