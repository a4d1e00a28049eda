#pragma once

#include "app/stores/SqliteStore.h"
#include "core/backup/LearningBackup.h"
#include "core/base/Uuid.h"
#include "core/model/LearningEvidence.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// What fetchAll read: the records, and how many rows could not be read back and were left
// out (a backup built from the records silently lacks those).
struct FetchedEvidence {
    std::vector<LearningEvidence> evidence;
    std::size_t skippedRows = 0;
};

// What exportRows wrote: the rows as JSON, and how many it passed over because a time in them
// cannot be written (a row damaged outside the store).
struct ExportedRows {
    std::string json;
    std::size_t skippedRows = 0;
};

// The learner's scored learning history on disk, one row per LearningEvidence record. A
// committed change survives a crash; a refused or failed operation changes nothing.
//
// Refusals are LearningBackupError (duplicateEvidence, invalidReference and the backup's own
// checks); failures of the storage engine are StoreError.
class LocalLearningStore : public SqliteStore {
public:
    static constexpr std::string_view fileName = "learning.store";

    // Opens, or creates, the store file. Throws StoreError.
    explicit LocalLearningStore(const std::filesystem::path& file);
    ~LocalLearningStore();

    std::future<void> recordOne(LearningEvidence evidence);
    // Stores the records not stored yet. Refuses the whole list (invalidFormat) when a record's
    // time is not finite, and when it repeats an ID or an idempotency key, or when a record's
    // ID or key is stored with a record that differs in any field (or cannot be read back).
    // Records stored already, unchanged, are skipped, and so is a record whose key is stored
    // with a record that differs from it in the ID alone.
    std::future<void> recordMany(std::vector<LearningEvidence> evidence);
    // recordMany that reports to `done` instead of a future, so a caller that must not wait
    // is told when the work is over: on the worker, with the failure or none. When the worker
    // has stopped, `done` runs at once on the calling thread with that failure.
    void recordMany(std::vector<LearningEvidence> evidence, std::function<void(std::exception_ptr)> done);
    // Every row that reads back, newest first.
    std::future<FetchedEvidence> fetchAll();
    // Deletes the rows with these IDs, all of which must read back as engineering evidence;
    // IDs that no row has are ignored. Learner evidence can never be deleted.
    std::future<void> deleteIDs(std::vector<Uuid> ids);
    // Every row as stored, as a pretty, key-sorted JSON array (times since 1970, details in
    // Base64), but for rows without a finite time, which are counted instead.
    std::future<ExportedRows> exportRows();
    // Adds a backup's records, matching stored rows by ID only. Returns the number inserted.
    std::future<std::int64_t> importBackup(LearningBackup backup);

private:
    void recordNow(const std::vector<LearningEvidence>& records);
    FetchedEvidence fetchNow();
    void deleteNow(const std::vector<Uuid>& ids);
    ExportedRows exportNow();
    std::int64_t importNow(const LearningBackup& backup);
};

} // namespace tonemoor
