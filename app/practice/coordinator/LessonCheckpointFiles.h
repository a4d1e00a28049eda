#pragma once

// The files that mirror running lessons: one checkpoint per lesson key in the support folder's
// "SessionCheckpoints", and the archive that unreadable ones are moved into.

#include "core/base/Files.h"
#include "core/base/Instant.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tonemoor {

class LessonCheckpointFiles {
public:
    static constexpr const char* folderName = "SessionCheckpoints";
    static constexpr const char* archiveFolderName = "ArchivedCheckpoints";
    // A checkpoint is rewritten on every learner action. Its contents are synchronised before
    // the rename, so a crash leaves the previous or the new document and never a torn one; the
    // folder is not, which at worst brings back the document before the last change.
    static constexpr WriteDurability durability = WriteDurability::contentsOnly;

    explicit LessonCheckpointFiles(std::filesystem::path supportRoot);
    // Finishes every queued write first.
    ~LessonCheckpointFiles();
    // Queued work refers to these files, so they stay where they were made.
    LessonCheckpointFiles(const LessonCheckpointFiles&) = delete;
    LessonCheckpointFiles& operator=(const LessonCheckpointFiles&) = delete;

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
    // A file over the checkpoint byte limit, and anything but a regular file, counts as
    // unreadable; only an empty place is missing.
    static Contents read(const std::filesystem::path& file);
    static bool exists(const std::filesystem::path& file) { return Files::exists(file); }
    // None when the file cannot be examined.
    static std::optional<Instant> modificationDate(const std::filesystem::path& file);

    // Creates the folder when missing and replaces the file in one step. Throws FileError.
    // A writer that knows whether the document holds unsaved work says so, and the next scan
    // need not decode the file again.
    void write(const std::filesystem::path& file, std::string_view bytes,
               std::optional<bool> holdsUnsavedWork = std::nullopt);
    // Deletes the file; a failure is ignored, and a folder at its place is left alone.
    void remove(const std::filesystem::path& file) noexcept;

    // The same two changes made on a worker thread of these files' own, one at a time in the
    // order they were asked for, so the GUI thread never waits for the disk and an earlier
    // document never replaces a later one. `finished` runs on the thread that asked (it must
    // run an event loop) once the file is replaced, with the failure if there was one.
    void writeLater(std::filesystem::path file, std::string bytes, std::optional<bool> holdsUnsavedWork,
                    std::function<void(std::exception_ptr)> finished);
    void removeLater(std::filesystem::path file);
    // Runs `then` on the asking thread after the answers of every change asked for before.
    void whenWritten(std::function<void()> then);
    // Blocks until every queued change is on disk (its answer still comes later). Whatever
    // reads, moves or scans the files waits here first; with nothing queued it returns at once.
    void waitForWrites();
    // The same, and then runs the answers of those changes now, on the asking thread, so the
    // caller knows what each left on disk.
    void waitForAnswers();

    // Moves the file into the archive under its name, "-", a new UUID and ".json"; returns
    // where it went. Throws FileError, leaving the file where it was.
    std::filesystem::path archive(const std::filesystem::path& file);

    // A lesson's own checkpoint is the file named after the key its document holds: only that
    // file is restored, rewritten and saved from by its lesson. Any other readable checkpoint
    // (a copy a file-sync tool left under another name, say) is the learner's to deal with.
    static bool isOwnCheckpoint(const std::filesystem::path& file, std::string_view documentKey) {
        return file.filename() == fileName(documentKey);
    }

    // True when a ".json" file in the folder cannot be read or decoded, or holds evidence not
    // saved yet or outcomes not turned into evidence, whether it is its lesson's own checkpoint
    // or a copy (whose result may be one nobody saved); an unlistable folder counts too. Each
    // file's answer is kept with its identity (inode, size and change times), so a file that
    // has not changed since the last scan is not decoded again. The answers are also kept in
    // the folder, so the first scan of the next process decodes only files changed since.
    bool hasCheckpointWithUnsavedWork();
    // The work the file's last written document holds unsaved is saved now (its evidence is in
    // the store): scans take that document as settled until the file changes, so the lesson's
    // next write may carry the change. False, with nothing changed, when that document is not
    // known, as when its write failed or any change is still on its way or not yet answered.
    bool markSaved(const std::filesystem::path& file);
    // What stands in the folder that no lesson can deal with, as the learner is told it.
    enum class Damage {
        link,
        notAFile,    // a folder, a pipe, a socket, a device
        unreadable,  // a regular file that cannot be read, or is over the byte limit
        undecodable, // read, but no checkpoint
        strayCopy,   // a checkpoint that is not its lesson's own and lists work not saved yet
    };
    struct DamagedFile {
        std::filesystem::path file;
        Damage damage = Damage::undecodable;
        bool operator==(const DamagedFile&) const = default;
    };
    // The first ".json" entry in the folder, other than those named in `claimed`, that holds back
    // new runs and that no lesson's own checkpoint accounts for: one that cannot be read or
    // decoded, and a stray copy that lists unsaved work. A stray copy whose work is all saved
    // holds nothing back and is not named. Files the last scan found free of unsaved work are
    // not read again.
    std::optional<DamagedFile> damagedFile(const std::set<std::string>& claimed);

    // The hidden file in the folder that keeps the answers between processes.
    static constexpr const char* scanIndexName = ".unsaved-work";

private:
    struct Probe {
        FileIdentity identity;
        bool unsaved = false;
        bool operator==(const Probe&) const = default;
    };
    class Worker;
    Worker& worker();
    // Forgets what is known of the file, as a change of it is asked for; returns the number of
    // that change.
    std::uint64_t forget(const std::filesystem::path& file);
    void loadScanIndex();
    void saveScanIndex() noexcept;

    std::filesystem::path supportRoot_;
    std::map<std::string, Probe> probes_; // by file name
    // What this process last wrote to each file, while it is still there. A scan also learns
    // of files, the document before a failed write among them; only this says which document
    // the lesson's own last write left.
    std::map<std::string, FileIdentity> written_; // by file name
    // How many changes of each file have been asked for: the answer of an earlier one can come
    // after a later one was asked for, and must not bring back what that one made unknown.
    std::map<std::string, std::uint64_t> requests_; // by file name
    bool scanIndexLoaded_ = false;
    std::map<std::string, Probe> savedProbes_; // as the index on disk holds them
    std::unique_ptr<Worker> worker_;           // made by the first queued change
};

} // namespace tonemoor
