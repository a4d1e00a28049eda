#include "app/practice/coordinator/LessonCheckpointFiles.h"

#include "core/base/ContentHash.h"
#include "core/base/Uuid.h"
#include "core/records/InstalledLessonCheckpoint.h"

#include <cerrno>
#include <sys/stat.h>

namespace tonemoor {

namespace fs = std::filesystem;

LessonCheckpointFiles::LessonCheckpointFiles(fs::path supportRoot) : supportRoot_(std::move(supportRoot)) {}

std::string LessonCheckpointFiles::fileName(std::string_view lessonKey) {
    return ContentHash::sha256Hex(lessonKey) + ".json";
}

LessonCheckpointFiles::Contents LessonCheckpointFiles::read(const fs::path& file) {
    if (!exists(file))
        return {};
    try {
        const Bytes bytes = Files::readCapped(file, InstalledLessonCheckpoint::byteLimit);
        return {ReadOutcome::read, std::string(bytes.begin(), bytes.end())};
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::notFound)
            return {};
        return {ReadOutcome::unreadable, {}};
    }
}

std::optional<Instant> LessonCheckpointFiles::modificationDate(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
        return std::nullopt;
    return Instant::fromUnix(static_cast<double>(status.st_mtim.tv_sec) +
                             static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
}

void LessonCheckpointFiles::write(const fs::path& file, std::string_view bytes) {
    forget(file);
    Files::makeFolders(file.parent_path());
    Files::writeAtomically(file, bytes, durability);
}

void LessonCheckpointFiles::remove(const fs::path& file) noexcept {
    forget(file);
    try {
        const auto status = Files::examine(file);
        if (status && status->kind != FileKind::folder)
            Files::removeTree(file);
    } catch (const Error&) {
        // The file stays; the next change of the lesson tries again.
    }
}

fs::path LessonCheckpointFiles::archive(const fs::path& file) {
    Files::makeFolders(archiveFolder());
    const fs::path destination =
        archiveFolder() / (file.stem().string() + "-" + Uuid::generate().text() + ".json");
    Files::moveWithoutReplacing(file, destination);
    forget(file);
    return destination;
}

std::optional<LessonCheckpointFiles::Identity> LessonCheckpointFiles::identify(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                    static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim),
                    nanoseconds(status.st_ctim)};
}

void LessonCheckpointFiles::forget(const fs::path& file) {
    if (file.parent_path() == folder())
        probes_.erase(file.filename().string());
}

bool LessonCheckpointFiles::hasCheckpointWithUnsavedWork() {
    const fs::path checkpoints = folder();
    if (!exists(checkpoints))
        return false;
    std::vector<std::string> names;
    try {
        names = Files::names(checkpoints);
    } catch (const FileError&) {
        return true;
    }
    std::map<std::string, Probe> probes;
    bool unsavedWork = false;
    for (const std::string& name : names) {
        // Exactly the "json" extension: the writer's hidden temporary files end otherwise.
        if (fs::path(name).extension() != ".json")
            continue;
        const fs::path file = checkpoints / name;
        const auto identity = identify(file);
        if (!identity)
            return true;
        const auto known = probes_.find(name);
        bool unsaved = false;
        if (known != probes_.end() && known->second.identity == *identity) {
            unsaved = known->second.unsaved;
        } else {
            const Contents contents = read(file);
            unsaved = contents.outcome != ReadOutcome::read ||
                      InstalledLessonCheckpoint::hasUnsavedWork(contents.bytes);
        }
        probes.emplace(name, Probe{*identity, unsaved});
        if (unsaved) {
            unsavedWork = true;
            break;
        }
    }
    if (unsavedWork) {
        // Files not reached after the first answer keep what was known of them.
        for (auto& [name, probe] : probes)
            probes_.insert_or_assign(name, probe);
    } else {
        probes_ = std::move(probes);
    }
    return unsavedWork;
}

} // namespace tonemoor
