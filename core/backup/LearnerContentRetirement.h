#pragma once

// Takes the engineering and acceptance content out of a learner's data root and out of the two
// local stores, after archiving the whole state under "RetiredContent" and proving the archive
// restorable. The removal is planned in a journal; once the journal exists the retirement is
// always carried forward to its end, never rolled back.

#include "core/backup/FullLearningBackup.h"
#include "core/base/EnumTable.h"
#include "core/base/Files.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/PreferenceStore.h"
#include "core/base/Uuid.h"
#include "core/model/LearningEvidence.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// What a finished retirement did, kept in the data root and in its archive.
struct RetirementReceipt {
    std::string archivePath;
    std::string backupSHA256;
    std::vector<std::string> removedFiles;
    std::vector<Uuid> removedEvidenceIDs;
    std::vector<Uuid> removedDiagnosticIDs;
    std::vector<Uuid> retainedEvidenceIDs;
    std::map<std::string, std::string> preservedFileHashes;
    std::vector<std::string> preservedItems;
    Instant completedAt;

    bool operator==(const RetirementReceipt&) const = default;
};

template <> struct JsonCodec<RetirementReceipt> {
    static RetirementReceipt read(const JsonValue& v);
    static JsonNode write(const RetirementReceipt& receipt);
};

namespace LearnerContentRetirement {

inline constexpr std::string_view journalName = ".learner-retirement-v1.json";
inline constexpr std::string_view receiptName = "learner-retirement-v1-receipt.json";
inline constexpr std::string_view archiveFolderName = "RetiredContent";
inline constexpr std::string_view stagingPrefix = "a50-retirement-restore-";
inline constexpr std::string_view beginningCurriculumID = "a50.curriculum.beginning";

// The points at which a retirement reports its progress, in the order it passes them.
enum class Boundary {
    beforeArchive,
    journalled,
    indexChanged,
    evidenceChanged,
    diagnosticsChanged,
    filesChanged,
    beforeCompletion
};

// The plan of a committed retirement, written before anything is removed.
struct Journal {
    std::string archivePath;
    std::string backupSHA256;
    std::vector<FullBackupFile> files; // to remove, by ascending path
    std::vector<Uuid> evidenceIDs;
    std::vector<Uuid> diagnosticIDs;
    std::vector<LearningEvidence> retainedEvidence;
    std::map<std::string, std::string> preservedHashes; // relative path to SHA-256
    std::vector<std::string> preservedItems;
    std::vector<std::string> activePackIDs;
    std::map<std::string, std::string> sidecarHashes; // archive file name to SHA-256
    std::string appVersion;
    std::vector<std::string> capabilities; // ascending

    bool operator==(const Journal&) const = default;
};

// One regular file of the data root as the inventory found it. Its bytes stay on disk and are
// read again, and checked against the digest, wherever they are written out.
struct InventoryFile {
    std::string path; // relative to the data root
    std::string sha256;
    std::uint64_t size = 0;

    bool operator==(const InventoryFile&) const = default;
};

// What a retirement takes out and what it proves is left.
struct Plan {
    std::vector<FullBackupFile> files; // with their contents, in inventory order
    std::vector<Uuid> evidenceIDs;
    std::vector<LearningEvidence> retainedEvidence;
    std::map<std::string, std::string> preservedHashes;
    std::vector<std::string> preservedItems;
    std::vector<std::string> activePackIDs;

    bool operator==(const Plan&) const = default;
};

// What the application hands a retirement besides the backup.
struct Inputs {
    std::vector<Uuid> diagnosticIDs;
    Bytes diagnosticStore; // "diagnostic-store.json"
    Bytes preferences;     // "preferences.plist"
    std::string appVersion;
    std::set<std::string> capabilities;
};

// The store operations and the progress hook. Deleting IDs that are no longer stored must
// succeed and change nothing; the hook's exception stops the run where it was raised.
struct Operations {
    std::function<void(const std::vector<Uuid>&)> deleteEvidence;
    std::function<void(const std::vector<Uuid>&)> deleteDiagnostics;
    std::function<std::vector<LearningEvidence>()> fetchEvidence;
    std::function<void(Boundary)> boundaryReached; // may be empty
};

// The files of an archive folder, each written atomically: the five written before the
// journal and the receipt written at completion.
inline constexpr std::string_view archiveFileNames[] = {"complete-backup.json",  "support-files.json",
                                                        "diagnostic-store.json", "preferences.plist",
                                                        "inventory.json",        "receipt.json"};

// Removes the temporary files that archive writes cut short (a retirement killed before its
// journal, say) left in the archive folders under "RetiredContent". Every archive folder and
// every whole archive file stays. Never fails: what cannot be removed is tried at the next
// start. Only for a data root no retirement is running in.
void removeAbandonedArchiveWrites(const std::filesystem::path& root);

// Whether the folder (taken as given) holds a journal: a retirement waits to be finished.
bool hasPendingJournal(const std::filesystem::path& root);
// The receipt of a finished retirement, if there is one.
std::optional<RetirementReceipt> readReceipt(const std::filesystem::path& root);

// Every regular file of the data root by ascending path, but for earlier archives, the store
// files, the receipt and the running program's lock. A symbolic link anywhere stops it with unsafePath; a
// folder that cannot be listed is passed over.
std::vector<InventoryFile> inventory(const std::filesystem::path& root);

// The encodings of the retirement's files: pretty-printed with sorted keys, deterministic.
std::string encodedJournal(const Journal& journal);
std::string encodedReceipt(const RetirementReceipt& receipt);
std::string encodedFiles(const std::vector<FullBackupFile>& files);
std::string encodedIndex(const std::map<std::string, std::string>& index);
// encodedFiles of the inventoried files, read from the data root while they are written, so
// only one piece of content is in memory at a time. A file whose bytes no longer match its
// digest fails with alteredFile.
void writeEncodedInventory(const std::filesystem::path& root, const std::vector<InventoryFile>& files,
                           const Files::PieceWriter& write);

Journal decodeJournal(std::string_view bytes);
RetirementReceipt decodeReceipt(std::string_view bytes);

// The archive's "diagnostic-store.json" from the two stores' exports.
Bytes encodedDiagnosticStore(std::string_view attemptsExport, std::string_view learningExport);
// The preference domain as a binary property list, the archive's "preferences.plist".
Bytes preferencesPropertyList(const PreferenceStore& preferences);

// What would be retired from the (resolved) data root, with nothing changed.
Plan plan(const std::filesystem::path& root, const std::vector<InventoryFile>& inventory,
          const FullLearningBackup& backup, const std::string& appVersion,
          const std::set<std::string>& capabilities);

// The rehearsed restore of the backup, as the commit receives it.
struct Rehearsal {
    FullLearningBackup rehearsedBackup;
    std::filesystem::path stagingFolder;
    std::vector<LearningEvidence> evidence;
};

// Restores the backup decoded from its bytes into a new staging folder in the system's
// temporary folder, saving nothing; the staging folder is removed when the restore fails.
Rehearsal rehearse(FullLearningBackup rehearsedBackup, const std::string& appVersion,
                   const std::set<std::string>& capabilities);

// Checks the rehearsal, writes and verifies the archive, writes the journal and resumes. The
// staging folder is removed on every way out.
RetirementReceipt commit(const std::filesystem::path& root, const FullLearningBackup& backup,
                         const std::string& backupBytes, Rehearsal rehearsal,
                         const std::filesystem::path& archiveFolder,
                         const std::vector<InventoryFile>& inventory, const Plan& plan, const Inputs& inputs,
                         const Operations& operations);

// The whole retirement; a pending journal is resumed and a finished one returns its receipt.
// Blocks: call it on a worker thread; the store operations may wait for their own threads.
RetirementReceipt retire(const std::filesystem::path& root, const FullLearningBackup& backup,
                         const Inputs& inputs, const Operations& operations);
// Carries the pending journal to its end and writes the receipt. Blocks like retire.
RetirementReceipt resume(const std::filesystem::path& root, const Operations& operations);

// retire and resume on a thread of their own; the future carries the failure.
std::future<RetirementReceipt> retireOnWorker(std::filesystem::path root, FullLearningBackup backup,
                                              Inputs inputs, Operations operations);
std::future<RetirementReceipt> resumeOnWorker(std::filesystem::path root, Operations operations);

} // namespace LearnerContentRetirement

template <>
inline constexpr EnumTable<LearnerContentRetirement::Boundary, 7>
    enumTable<LearnerContentRetirement::Boundary>{{"beforeArchive", "journalled", "indexChanged",
                                                   "evidenceChanged", "diagnosticsChanged", "filesChanged",
                                                   "beforeCompletion"}};

template <> struct JsonCodec<LearnerContentRetirement::Journal> {
    static LearnerContentRetirement::Journal read(const JsonValue& v);
    static JsonNode write(const LearnerContentRetirement::Journal& journal);
};

} // namespace tonemoor
