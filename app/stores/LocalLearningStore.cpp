/*
 * Runs the learning history's reads and writes as queued work. Public methods move their arguments
 * into a closure handed to submit, and the matching private method does the work later on the
 * store's one connection, so the caller's objects need not outlive the call. The three that change
 * rows hold one SqliteTransaction across their lookups and writes; leaving before commit, by
 * return or exception, rolls back in its destructor. Reads go row by row: fetching needs a row to
 * form a record, while exporting takes the raw fields.
 */
#include "app/stores/LocalLearningStore.h"

#include "app/stores/StoredLearningEvidence.h"
#include "core/base/Base64.h"
#include "core/model/ContentClassification.h"

#include <chrono>
#include <cmath>
#include <unordered_set>

namespace tonemoor {

namespace {

const std::string storeName = "learning store";

// A stored row with this ID must read back as exactly this record.
void requireSameRecord(const StoredLearningEvidence& row, const LearningEvidence& record) {
    // Empty when the row's fields do not form a record. Such a row cannot be shown to match, so it
    // counts as a conflict and not as absent.
    const std::optional<LearningEvidence> stored = row.evidence();
    if (!stored || !(*stored == record))
        throw LearningBackupError::duplicateEvidence();
}

} // namespace

LocalLearningStore::LocalLearningStore(const std::filesystem::path& file)
    : SqliteStore(file, storeName, LearningStoreRows::identity, LearningStoreRows::schema) {}

LocalLearningStore::~LocalLearningStore() {
    // Must happen here and not in the base class: queued closures hold `this` and call members of
    // this class, whose part of the object is already gone when the base destructor runs.
    stopWork();
}

std::future<void> LocalLearningStore::recordOne(LearningEvidence evidence) {
    return recordMany({std::move(evidence)});
}

std::future<void> LocalLearningStore::recordMany(std::vector<LearningEvidence> evidence) {
    return submit([this, evidence = std::move(evidence)] { recordNow(evidence); });
}

void LocalLearningStore::recordMany(std::vector<LearningEvidence> evidence,
                                    std::function<void(std::exception_ptr)> done) {
    // `done` is copied, not moved, into the closure because the code below still needs it when the
    // submission is refused.
    std::future<void> queued = submit([this, evidence = std::move(evidence), done] {
        std::exception_ptr failure;
        try {
            recordNow(evidence);
        } catch (...) {
            failure = std::current_exception();
        }
        done(failure);
    });
    // A refused submission is ready at once and its work never runs; work that ran has
    // reported already and leaves a future without a failure.
    if (queued.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        try {
            queued.get();
        } catch (...) {
            done(std::current_exception());
        }
    }
}

std::future<FetchedEvidence> LocalLearningStore::fetchAll() {
    return submit([this] { return fetchNow(); });
}

std::future<void> LocalLearningStore::deleteIDs(std::vector<Uuid> ids) {
    return submit([this, ids = std::move(ids)] { deleteNow(ids); });
}

std::future<ExportedRows> LocalLearningStore::exportRows() {
    return submit([this] { return exportNow(); });
}

std::future<std::int64_t> LocalLearningStore::importBackup(LearningBackup backup) {
    return submit([this, backup = std::move(backup)] { return importNow(backup); });
}

void LocalLearningStore::recordNow(const std::vector<LearningEvidence>& records) {
    // SQLite keeps no NaN, and no export or backup can write such a time: the row would block
    // both for good.
    for (const LearningEvidence& record : records)
        if (!std::isfinite(record.recordedAt.secondsSinceReference))
            throw LearningBackupError::invalidFormat();
    // Repeats inside the list have to be caught here: the lookups below all run before the first
    // insert, so two records sharing an ID would both look new. Records without a key are compared
    // by ID only.
    std::unordered_set<Uuid> ids;
    std::unordered_set<std::string> keys;
    for (const LearningEvidence& record : records)
        if (!ids.insert(record.id).second ||
            (record.idempotencyKey && !keys.insert(*record.idempotencyKey).second))
            throw LearningBackupError::duplicateEvidence();
    if (records.empty())
        return;

    SqliteConnection& db = connection();
    // Takes the write lock before the lookups, so no other connection can change the rows between
    // the checks and the inserts.
    SqliteTransaction transaction(db);
    // Every check comes before the first insert; a refusal rolls nothing back because
    // nothing was written.
    std::vector<const LearningEvidence*> fresh;
    for (const LearningEvidence& record : records) {
        const auto stored = LearningStoreRows::withID(db, record.id);
        if (stored)
            requireSameRecord(*stored, record);
        bool savedUnderAnotherID = false;
        if (record.idempotencyKey) {
            const auto holder = LearningStoreRows::firstWithKey(db, *record.idempotencyKey);
            if (holder && !(*holder == record)) {
                // The same result made again under a new ID, as when a lesson whose checkpoint
                // lost the save rebuilds it: the key says it is saved already.
                LearningEvidence underHolderID = record;
                // With A stored under key k, a record B with key k and otherwise equal fields
                // becomes equal to A once it borrows A's ID, and is skipped as saved. If `passed`
                // differs too, the copies stay unequal and the whole list is refused.
                underHolderID.id = holder->id;
                // When `stored` is set as well, the record has its own row and yet another row
                // holds its key. That is refused even if the two differ in ID alone.
                if (stored || !(*holder == underHolderID))
                    throw LearningBackupError::duplicateEvidence();
                savedUnderAnotherID = true;
            }
        }
        if (!stored && !savedUnderAnotherID)
            fresh.push_back(&record);
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        LearningStoreRows::insert(db, *fresh[i]);
        // Receives the count so far, 1 after the first row, while the transaction is still open;
        // an exception from it would undo the inserts.
        rowInserted(i + 1);
    }
    transaction.commit();
}

FetchedEvidence LocalLearningStore::fetchNow() {
    FetchedEvidence result;
    LearningStoreRows::forEach(connection(), LearningStoreRows::Order::newestFirst,
                               [&](const StoredLearningEvidence& row) {
                                   // An unreadable row does not fail the fetch: of three rows with
                                   // one unreadable, two records come back and skippedRows is 1.
                                   if (auto evidence = row.evidence())
                                       result.evidence.push_back(std::move(*evidence));
                                   else
                                       ++result.skippedRows;
                               });
    return result;
}

void LocalLearningStore::deleteNow(const std::vector<Uuid>& ids) {
    const std::unordered_set<Uuid> distinct(ids.begin(), ids.end());
    SqliteConnection& db = connection();
    SqliteTransaction transaction(db);
    std::vector<Uuid> doomed;
    for (const Uuid& id : distinct) {
        const auto row = LearningStoreRows::withID(db, id);
        if (!row)
            continue;
        const auto evidence = row->evidence();
        // A row that cannot be read cannot be shown to be engineering evidence, so it blocks the
        // deletion too. Removal waits until every ID has passed.
        if (!evidence || !ContentClassification::isEngineeringEvidence(*evidence))
            throw LearningBackupError::invalidReference();
        doomed.push_back(id);
    }
    if (doomed.empty())
        return;
    for (const Uuid& id : doomed)
        LearningStoreRows::remove(db, id);
    transaction.commit();
}

ExportedRows LocalLearningStore::exportNow() {
    ExportedRows exported;
    JsonNode rows = JsonNode::array();
    LearningStoreRows::forEach(
        connection(), LearningStoreRows::Order::storage, [&](const StoredLearningEvidence& row) {
            if (!std::isfinite(row.recordedAt.secondsSinceReference)) {
                ++exported.skippedRows;
                return;
            }
            JsonNode object = JsonNode::object();
            // Absent details and empty details both come out as an empty string, so the export
            // does not tell them apart.
            object.set("id", row.id)
                .set("packID", row.packID)
                .set("packVersion", row.packVersion)
                .set("skillID", row.skillID)
                .set("lessonID", row.lessonID)
                .set("recordedAt", row.recordedAt.unixSeconds())
                .set("mode", row.mode)
                .set("assisted", row.assisted)
                .set("passed", row.passed)
                .set("details", row.details ? base64Encode(*row.details) : std::string());
            rows.append(std::move(object));
        });
    exported.json = serializeJson(rows, JsonStyle::prettySorted);
    return exported;
}

std::int64_t LocalLearningStore::importNow(const LearningBackup& backup) {
    // Encoding applies every check of the backup and its byte limit; the bytes are not kept.
    (void)backup.encodedData();
    SqliteConnection& db = connection();
    SqliteTransaction transaction(db);
    std::int64_t inserted = 0;
    // Checks and inserts alternate here, unlike in recordNow, so a refusal relies on the rollback:
    // if the third record conflicts, the two inserted before it vanish as well. The lookup also
    // sees rows this loop has just added. Idempotency keys are not compared.
    for (const LearningEvidence& record : backup.evidence) {
        if (const auto stored = LearningStoreRows::withID(db, record.id)) {
            requireSameRecord(*stored, record);
            continue;
        }
        LearningStoreRows::insert(db, record);
        rowInserted(static_cast<std::size_t>(++inserted));
    }
    transaction.commit();
    // Counts new rows only: a backup of five records, two of them stored already, gives 3.
    return inserted;
}

} // namespace tonemoor
