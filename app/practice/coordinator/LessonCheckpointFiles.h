#pragma once

// The files that mirror running lessons: one checkpoint per lesson key in the support folder's
// "SessionCheckpoints", and the archive that unreadable ones are moved into.

#include "core/base/Files.h"
#include "core/base/Instant.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tonemoor {

class LessonCheckpointFiles {
public:
    static constexpr const char* folderName = "SessionCheckpoints";
    static constexpr const char* archiveFolderName = "ArchivedCheckpoints";
    // A checkpoint is rewritten synchronously on every change of a lesson, several times per
    // step. Its contents are synchronised before the rename, so a crash leaves the previous
    // or the new document and never a torn one; the folder is not, which at worst brings back
    // the document before the last change.
    static constexpr WriteDurability durability = WriteDurability::contentsOnly;

    explicit LessonCheckpointFiles(std::filesystem::path supportRoot);

    const std::filesystem::path& supportRoot() const { return supportRoot_; }
    std::filesystem::path folder() const { return supportRoot_ / folderName; }
    std::filesystem::path archiveFolder() const { return supportRoot_ / archiveFolderName; }
    // The SHA-256 of the key's UTF-8 bytes as 64 lowercase hexadecimal digits, with ".json".
    static std::string fileName(std::string_view lessonKey);
    std::filesystem::path location(std::string_view lessonKey) const {
        return folder() / fileName(lessonKey);
    }

    enum class ReadOutcome { missing, unreadable, read };
    struct Contents {
        ReadOutcome outcome = ReadOutcome::missing;
        std::string bytes;
    };
    // A file over the checkpoint byte limit counts as unreadable.
    static Contents read(const std::filesystem::path& file);
    static bool exists(const std::filesystem::path& file) { return Files::exists(file); }
    // None when the file cannot be examined.
    static std::optional<Instant> modificationDate(const std::filesystem::path& file);

    // Creates the folder when missing and replaces the file in one step. Throws FileError.
    void write(const std::filesystem::path& file, std::string_view bytes);
    // Deletes the file; a failure is ignored, and a folder at its place is left alone.
    void remove(const std::filesystem::path& file) noexcept;
    // Moves the file into the archive under its name, "-", a new UUID and ".json"; returns
    // where it went. Throws FileError, leaving the file where it was.
    std::filesystem::path archive(const std::filesystem::path& file);

    // True when a ".json" file in the folder cannot be read or decoded, or holds evidence not
    // saved yet or outcomes not turned into evidence; an unlistable folder counts too. Each
    // file's answer is kept with its identity (inode, size and change times), so a file that
    // has not changed since the last scan is not decoded again.
    bool hasCheckpointWithUnsavedWork();

private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t changedNanoseconds = 0;

        bool operator==(const Identity&) const = default;
    };
    struct Probe {
        Identity identity;
        bool unsaved = false;
    };
    static std::optional<Identity> identify(const std::filesystem::path& file);
    void forget(const std::filesystem::path& file);

    std::filesystem::path supportRoot_;
    std::map<std::string, Probe> probes_; // by file name
};

} // namespace tonemoor
