#pragma once

// Imported-piece results on their way into the imported-MIDI library. A result is written to
// the queue file before the library is tried, and leaves the file only once the library has
// taken it, so a quit or a failing disk at any moment leaves it in one place or the other.

#include "app/practice/coordinator/PracticeSessionController.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tonemoor {

class ImportedMIDILibrary;

class ImportedResultRetryQueue {
public:
    using Entries = std::map<std::string, PendingImportedPracticeSave>;

    static constexpr const char* unreadableMessage =
        "A saved imported-result retry queue could not be read. It has been kept on disk. Retry saving "
        "results to set it aside and go on; its file stays beside the library.";
    static constexpr const char* queueWriteMessage = "An imported practice result is waiting, but its retry "
                                                     "queue could not be saved. Check available disk space "
                                                     "before quitting.";
    static constexpr const char* clearFailedPrefix =
        "The imported result saved, but its retry queue could not be cleared. Retry saving results once "
        "storage is available, or remove the file in the file manager: ";
    static constexpr const char* resultWritePrefix =
        "Could not save an imported practice result. Retry when storage is available: ";
    static constexpr const char* resultDroppedPrefix =
        "An imported practice result could not be kept in its piece's history and was let go: ";
    static constexpr const char* setAsideFailedPrefix =
        "A saved imported-result retry queue could not be read, nor set aside. Move the file out of the "
        "library folder in the file manager, then retry: ";

    // `entriesChanged` and `issueChanged` are called after every change of either.
    ImportedResultRetryQueue(std::filesystem::path file, std::function<void()> entriesChanged,
                             std::function<void()> issueChanged);

    const std::filesystem::path& file() const { return file_; }
    const Entries& entries() const { return entries_; }
    std::optional<ImportQueueIssue> issueKind() const { return issueKind_; }
    const std::optional<std::string>& issue() const { return issue_; }
    // How many entries are neither in the library nor in the file: a quit now would lose them.
    std::size_t heldOnlyInMemory() const;

    // Reads the file left by an earlier process. An unreadable file is kept untouched and
    // stops every later write, deletion and flush for the life of this queue.
    void load();
    // Stores the entry under the result ID (replacing one there) and rewrites the file.
    void insert(const std::string& resultID, PendingImportedPracticeSave save);
    // Writes the queue to its file, or deletes the file of an empty queue.
    void persist();
    // Hands the entries to the library; an entry leaves the queue, and its file, only once the
    // library took it. `saved` is called once for each one that did. A result the library
    // refuses by its own rules would be refused at every try: it leaves the queue, `dropped`
    // is told its ID, and the learner is told why. Does nothing while the file is unreadable.
    void flush(const ImportedMIDILibrary& library, const std::function<void()>& saved,
               const std::function<void(const std::string&)>& dropped);
    // The learner's way out of a file problem: an unreadable file is set aside under a name of
    // its own (its bytes kept), the file of an emptied queue is deleted again, and entries the
    // file lacks are written to it again.
    void clearFileProblem();

    // The file's bytes for these entries.
    static std::string encode(const Entries& entries);
    // Throws DecodingError.
    static Entries decode(std::string_view bytes);

private:
    void setIssue(std::optional<ImportQueueIssue> kind, std::optional<std::string> message);
    // The cause of a failed write as the learner is told it: a full disk by the folder of the
    // learner's data, which holds the file and the library; anything else by its own sentence.
    std::string causeOf(std::exception_ptr error) const;

    std::filesystem::path file_;
    std::function<void()> entriesChanged_;
    std::function<void()> issueChanged_;
    Entries entries_;
    // The result IDs the file held after its last write, read or deletion.
    std::set<std::string> inFile_;
    std::optional<ImportQueueIssue> issueKind_;
    std::optional<std::string> issue_;
};

} // namespace tonemoor
