/*
 * Holds practice results in memory and mirrors them to one JSON file until the library takes or
 * refuses them. An inserted result goes into the map, then persist rewrites the whole file; flush
 * offers the entries to the library piece by piece, erases the settled ones and persists again.
 * One issue slot records the current problem and also steers control: while its kind is
 * unreadable, persist and flush return at once, until clearFileProblem moves that file aside.
 */
#include "app/practice/coordinator/ImportedResultRetryQueue.h"

#include "app/practice/coordinator/LessonSaveProblems.h"
#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

namespace tonemoor {

namespace {

std::string describe(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->description();
    return error.what();
}

// The library's own rules refuse these at every try; the other failures may pass later.
bool isPermanent(const ImportedMIDILibraryError& error) {
    using Case = ImportedMIDILibraryError::Case;
    // A value not listed here counts as retryable, so its entry stays queued rather than being let
    // go.
    switch (error.errorCase()) {
    case Case::invalidID:
    case Case::invalidChoices:
    case Case::invalidName:
    case Case::recordFull:
        return true;
    case Case::missingFile:
    case Case::alteredFile:
        return false;
    }
    return false;
}

// The queue is our own file, written by this program; it is read whole, as it always was.
constexpr std::uint64_t unboundedRead = std::numeric_limits<std::uint64_t>::max() / 2;

} // namespace

ImportedResultRetryQueue::ImportedResultRetryQueue(std::filesystem::path file,
                                                   std::function<void()> entriesChanged,
                                                   std::function<void()> issueChanged)
    : file_(std::move(file)), entriesChanged_(std::move(entriesChanged)),
      issueChanged_(std::move(issueChanged)) {}

// One object keyed by result ID, each member holding the fileID and result that decode requires
// under the same names; renaming either would make queues already on disk unreadable.
std::string ImportedResultRetryQueue::encode(const Entries& entries) {
    JsonNode root = JsonNode::object();
    for (const auto& [resultID, save] : entries) {
        JsonNode entry = JsonNode::object();
        entry.set("fileID", save.fileID);
        entry.set("result", save.result);
        root.setNode(resultID, std::move(entry));
    }
    return serializeJson(root);
}

ImportedResultRetryQueue::Entries ImportedResultRetryQueue::decode(std::string_view bytes) {
    const nlohmann::json document = parseJson(bytes);
    const JsonValue root(document, "");
    root.expectObject();
    Entries entries;
    // One entry that lacks a member throws out of the whole decode, so a partly damaged file
    // yields no entries rather than some of them.
    for (const std::string& resultID : root.keys()) {
        const JsonValue entry = root.requiredMember(resultID);
        entries[resultID] = PendingImportedPracticeSave{entry.required<std::string>("fileID"),
                                                        entry.required<ImportedPracticeResult>("result")};
    }
    return entries;
}

void ImportedResultRetryQueue::load() {
    if (!Files::exists(file_))
        return;
    Entries loaded;
    try {
        const Bytes bytes = Files::readCapped(file_, unboundedRead);
        loaded = decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        // Kept on disk untouched, so that nothing the learner played is lost to a bad read.
        setIssue(ImportQueueIssue::unreadable, unreadableMessage);
        return;
    }
    // Replaces whatever was held in memory, so loading belongs before the first insert.
    entries_ = std::move(loaded);
    for (const auto& [resultID, save] : entries_)
        inFile_.insert(resultID);
    if (!entries_.empty())
        entriesChanged_();
    // Rewrites what was just read in the current encoding; a file that held no entries is deleted
    // here instead.
    persist();
}

void ImportedResultRetryQueue::insert(const std::string& resultID, PendingImportedPracticeSave save) {
    entries_[resultID] = std::move(save);
    entriesChanged_();
    persist();
}

void ImportedResultRetryQueue::persist() {
    if (issueKind_ == ImportQueueIssue::unreadable)
        return;
    if (!entries_.empty()) {
        try {
            Files::makeFolders(file_.parent_path());
            Files::writeAtomically(file_, encode(entries_));
        } catch (const std::exception&) {
            // A full disk is said with where it is, as every other save says it.
            const std::string cause = causeOf(std::current_exception());
            // A full disk is recognised by its sentence: causeOf must give exactly the text that
            // diskFull builds for the same folder, or the cause is left out of the message.
            const bool diskFull = cause == LessonSaveProblems::diskFull(file_.parent_path());
            setIssue(ImportQueueIssue::queueWrite,
                     diskFull ? std::string(queueWriteMessage) + " " + cause : queueWriteMessage);
            return;
        }
        // The write replaced the whole file, so the set is rebuilt from the current keys; after a
        // failure it is left alone, still describing the earlier file.
        inFile_.clear();
        for (const auto& [resultID, save] : entries_)
            inFile_.insert(resultID);
        // Only its own kind is cleared: a failed library write still concerns entries that wait
        // here.
        if (issueKind_ == ImportQueueIssue::queueWrite)
            setIssue(std::nullopt, std::nullopt);
        return;
    }
    try {
        // Having no file is already the wanted end state. A folder at that path is refused instead
        // of being removed; the throw lands in the catch below and is reported like any failed
        // removal.
        const std::optional<FileStatus> status = Files::examine(file_);
        if (status && status->kind == FileKind::folder)
            throw FileError(
                FileError::Case::failed, file_,
                "The retry queue \"" + file_.string() + "\" is a folder and could not be removed.", EISDIR);
        if (status)
            Files::removeTree(file_);
    } catch (const std::exception& error) {
        setIssue(ImportQueueIssue::queueWrite, clearFailedPrefix + describe(error));
        return;
    }
    inFile_.clear();
    // No entry waits any more, so an issue of whichever kind is dropped, a failed library write
    // included. flush therefore sets its own issue after its last persist.
    setIssue(std::nullopt, std::nullopt);
}

std::size_t ImportedResultRetryQueue::heldOnlyInMemory() const {
    // Compares by ID alone: with entries a, b and c, and a file last known to hold a and b, the
    // answer is 1.
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [this](const auto& entry) { return !inFile_.contains(entry.first); }));
}

std::string ImportedResultRetryQueue::causeOf(std::exception_ptr error) const {
    // The file lies in the folder of the learner's data, beside the library.
    if (auto cause = LessonSaveProblems::failure(error, file_.parent_path()).cause)
        return *cause;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return {};
    }
}

void ImportedResultRetryQueue::clearFileProblem() {
    // A failed library write may have taken the place of the failed file write in what the
    // learner is told: entries the file lacks are written again all the same.
    if (issueKind_ == ImportQueueIssue::queueWrite ||
        (issueKind_ != ImportQueueIssue::unreadable && heldOnlyInMemory() > 0)) {
        persist();
        return;
    }
    if (issueKind_ != ImportQueueIssue::unreadable)
        return;
    // A queue.json would become queue-unreadable-, a fresh UUID and .json in the same folder; the
    // UUID keeps repeated set-asides from meeting the same name.
    const std::filesystem::path aside =
        file_.parent_path() / (file_.stem().string() + "-unreadable-" + Uuid::generate().text() + ".json");
    try {
        Files::moveWithoutReplacing(file_, aside);
    } catch (const std::exception& error) {
        setIssue(ImportQueueIssue::unreadable, setAsideFailedPrefix + describe(error));
        return;
    }
    // The issue must go first, because persist returns at once while the kind is unreadable; it
    // then writes the entries gathered meanwhile.
    setIssue(std::nullopt, std::nullopt);
    persist();
}

void ImportedResultRetryQueue::flush(const ImportedMIDILibrary& library, const std::function<void()>& saved,
                                     const std::function<void(const std::string&)>& dropped) {
    if (issueKind_ == ImportQueueIssue::unreadable)
        return;
    // The results of one piece go into its record in one write; a piece whose record refuses
    // the batch is tried result by result, so that one refused result holds back only itself.
    std::map<std::string, std::vector<std::string>> resultIDsByFile;
    for (const auto& [resultID, save] : entries_)
        resultIDsByFile[save.fileID].push_back(resultID);
    std::optional<std::string> lastFailure;
    std::optional<std::string> lastRefusal;
    for (const auto& [fileID, resultIDs] : resultIDsByFile) {
        std::vector<ImportedPracticeResult> results;
        for (const std::string& resultID : resultIDs)
            results.push_back(entries_.at(resultID).result);
        std::vector<std::string> taken;
        std::vector<std::string> refused;
        try {
            library.recordPracticeResults(results, fileID);
            taken = resultIDs;
        } catch (const std::exception&) {
            // If three results fail as a batch and only the second is refused with recordFull,
            // taken ends with two IDs and refused with one. A failure that may pass puts its ID in
            // neither list, so that entry stays queued.
            for (std::size_t i = 0; i < results.size(); ++i) {
                try {
                    library.recordPracticeResult(results[i], fileID);
                    taken.push_back(resultIDs[i]);
                } catch (const ImportedMIDILibraryError& error) {
                    if (isPermanent(error)) {
                        refused.push_back(resultIDs[i]);
                        lastRefusal = describe(error);
                    } else {
                        lastFailure = causeOf(std::current_exception());
                    }
                } catch (const std::exception&) {
                    lastFailure = causeOf(std::current_exception());
                }
            }
        }
        if (taken.empty() && refused.empty())
            continue;
        // Only now may they leave the file: a quit before this point finds them still queued,
        // and the library takes a result it already holds without adding it again.
        for (const std::string& resultID : taken)
            entries_.erase(resultID);
        for (const std::string& resultID : refused)
            entries_.erase(resultID);
        entriesChanged_();
        persist();
        // The callbacks run after the erasing and the file update, so a listener that reads
        // entries() finds the settled results gone.
        for (std::size_t i = 0; i < taken.size(); ++i)
            saved();
        for (const std::string& resultID : refused)
            dropped(resultID);
    }
    // A failure that can be retried outranks a refusal, and a refusal is shown only when no other
    // issue stands, such as a file write that failed in the loop.
    if (lastFailure)
        setIssue(ImportQueueIssue::resultWrite, resultWritePrefix + *lastFailure);
    else if (lastRefusal && !issueKind_)
        setIssue(ImportQueueIssue::resultDropped, resultDroppedPrefix + *lastRefusal);
    else if (entries_.empty() && issueKind_ == ImportQueueIssue::resultWrite)
        setIssue(std::nullopt, std::nullopt);
}

void ImportedResultRetryQueue::setIssue(std::optional<ImportQueueIssue> kind,
                                        std::optional<std::string> message) {
    // An equal kind and text make no call, so repeated persists do not notify again. Both fields
    // are set before the callback, so it reads the new state.
    if (issueKind_ == kind && issue_ == message)
        return;
    issueKind_ = kind;
    issue_ = std::move(message);
    issueChanged_();
}

} // namespace tonemoor
