/*
 * Keeps practice attempts in an SQLite table, counts the completed diagnostic ones and exports the
 * rows as JSON. Each public operation passes a lambda to the base class's submit() and returns a
 * future, while the matching "Now" method does the SQL on the shared connection. Recording ends
 * with a fresh count for the attempt's step. An export returns the IDs of the rows it wrote, in
 * the form deleteIDs() takes, so exactly those rows can be removed afterwards.
 */
#include "app/stores/LocalAttemptStore.h"

#include "core/backup/LearningBackup.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tonemoor {

namespace {

const std::string storeName = "attempt store";

} // namespace

// The values are matched to the fields by position, and many neighbours are strings, so a swapped
// pair would still compile. Purpose and outcome are stored as their raw texts, the same ones
// countNow() compares with.
StoredAttempt StoredAttempt::from(const AttemptRecord& r) {
    return {r.id,
            r.recordedAt,
            r.packID,
            r.packVersion,
            r.lessonID,
            r.stepID,
            r.evaluatorVersion,
            std::string(toRaw(r.purpose)),
            std::string(toRaw(r.outcome)),
            r.acceptedNotes,
            r.targetNotes};
}

// The composite index serves the count, so recording stays flat as attempts accumulate.
const char* const AttemptStoreRows::schema = R"(
CREATE TABLE IF NOT EXISTS StoredAttempt (
    id BLOB NOT NULL PRIMARY KEY,
    recordedAt REAL,
    packID TEXT NOT NULL,
    packVersion TEXT NOT NULL,
    lessonID TEXT NOT NULL,
    stepID TEXT NOT NULL,
    evaluatorVersion TEXT NOT NULL,
    purpose TEXT NOT NULL,
    outcome TEXT NOT NULL,
    acceptedNotes INTEGER NOT NULL,
    targetNotes INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS StoredAttemptByStep
    ON StoredAttempt (packID, packVersion, stepID, evaluatorVersion, purpose, outcome);
)";

// "TmAt": the diagnostic attempts, apart from the learning store's "TmLe".
const StoreIdentity AttemptStoreRows::identity{0x546D4174, 1, "StoredAttempt"};

// The bind numbers follow the column list in the statement, so a new column needs a change in
// both, as well as in the schema. The ID is the primary key: a row whose ID is already stored
// makes the insert fail, which is why recordNow() looks first.
void AttemptStoreRows::insert(SqliteConnection& connection, const StoredAttempt& row) {
    SqliteQuery query(connection,
                      "INSERT INTO StoredAttempt (id, recordedAt, packID, packVersion, lessonID, stepID, "
                      "evaluatorVersion, purpose, outcome, acceptedNotes, targetNotes) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    query->bindUuid(1, row.id);
    query->bindInstant(2, row.recordedAt)
        .bindText(3, row.packID)
        .bindText(4, row.packVersion)
        .bindText(5, row.lessonID)
        .bindText(6, row.stepID)
        .bindText(7, row.evaluatorVersion)
        .bindText(8, row.purpose)
        .bindText(9, row.outcome)
        .bindInteger(10, row.acceptedNotes)
        .bindInteger(11, row.targetNotes)
        .run();
}

LocalAttemptStore::LocalAttemptStore(const std::filesystem::path& file)
    : SqliteStore(file, storeName, AttemptStoreRows::identity, AttemptStoreRows::schema) {}

// Submitted lambdas hold `this` and call this class's methods, so work has to stop here, before
// the base class destructor runs.
LocalAttemptStore::~LocalAttemptStore() {
    stopWork();
}

std::future<std::int64_t> LocalAttemptStore::record(AttemptRecord attempt) {
    return submit([this, attempt = std::move(attempt)] { return recordNow(attempt); });
}

std::future<std::int64_t> LocalAttemptStore::countCompletedDiagnostics(std::string packID,
                                                                       std::string packVersion,
                                                                       std::string stepID,
                                                                       std::string evaluatorVersion) {
    // The texts are moved into the lambda because it may run after the caller's own strings are
    // gone.
    return submit([this, packID = std::move(packID), packVersion = std::move(packVersion),
                   stepID = std::move(stepID), evaluatorVersion = std::move(evaluatorVersion)] {
        return countNow(packID, packVersion, stepID, evaluatorVersion);
    });
}

std::future<AttemptExport> LocalAttemptStore::exportJSON() {
    return submit([this] { return exportNow(); });
}

std::future<void> LocalAttemptStore::deleteIDs(std::vector<Uuid> ids) {
    return submit([this, ids = std::move(ids)] { deleteNow(ids); });
}

// Stores the attempt unless its ID is already there, then returns how many completed diagnostics
// its step has. The count is returned for an attempt of another purpose or outcome too, though
// such an attempt does not raise it.
std::int64_t LocalAttemptStore::recordNow(const AttemptRecord& attempt) {
    // SQLite keeps no NaN, and the export could not write such a time.
    if (!std::isfinite(attempt.recordedAt.secondsSinceReference))
        throw LearningBackupError::invalidFormat();
    SqliteConnection& db = connection();
    {
        // The look-up and the insert share one transaction, so no other writer can add the same ID
        // between them unnoticed. The block ends it before the count is taken.
        SqliteTransaction transaction(db);
        bool stored = false;
        {
            SqliteQuery query(db, "SELECT 1 FROM StoredAttempt WHERE id = ?");
            query->bindUuid(1, attempt.id);
            stored = query->step();
        }
        // Recording the same ID again keeps the first row, even if other fields differ, and
        // changes nothing: with 3 completed diagnostics stored, repeating one of them returns 3
        // again.
        if (!stored) {
            AttemptStoreRows::insert(db, StoredAttempt::from(attempt));
            rowInserted(1);
            transaction.commit();
        }
    }
    return countNow(attempt.packID, attempt.packVersion, attempt.stepID, attempt.evaluatorVersion);
}

std::int64_t LocalAttemptStore::countNow(const std::string& packID, const std::string& packVersion,
                                         const std::string& stepID, const std::string& evaluatorVersion) {
    SqliteQuery query(connection(),
                      "SELECT count(*) FROM StoredAttempt WHERE packID = ? AND packVersion = ? AND "
                      "stepID = ? AND evaluatorVersion = ? AND purpose = ? AND outcome = ?");
    // All six indexed columns are compared for equality. The lesson ID is not among them, so
    // attempts at one step count together whichever lesson they name.
    query->bindText(1, packID)
        .bindText(2, packVersion)
        .bindText(3, stepID)
        .bindText(4, evaluatorVersion)
        .bindText(5, toRaw(AttemptRecord::Purpose::diagnostic))
        .bindText(6, toRaw(AttemptRecord::Outcome::completed));
    // A count without grouping always yields one row, holding 0 when nothing matches, so the
    // result of the step needs no check.
    query->step();
    return query->integer(0);
}

AttemptExport LocalAttemptStore::exportNow() {
    AttemptExport result;
    JsonNode rows = JsonNode::array();
    // The primary key is a BLOB, so rowid is a separate integer that grows with each insert, and
    // the rows come out in the order they were recorded.
    SqliteQuery query(connection(),
                      "SELECT id, recordedAt, packID, packVersion, lessonID, stepID, evaluatorVersion, "
                      "purpose, outcome, acceptedNotes, targetNotes FROM StoredAttempt ORDER BY rowid");
    while (query->step()) {
        const Instant recordedAt = query->instant(1);
        // The column allows NULL and can hold an infinity. A row whose time reads as not finite is
        // counted but left out of both the JSON and the IDs, so deleting by those IDs leaves it in
        // the table.
        if (!std::isfinite(recordedAt.secondsSinceReference)) {
            ++result.skippedRows;
            continue;
        }
        const Uuid id = query->uuid(0);
        const std::string packID = query->text(2);
        const std::string purpose = query->text(7);
        const std::string outcome = query->text(8);
        JsonNode object = JsonNode::object();
        // The time is held in memory as seconds since a reference date, but written as Unix
        // seconds.
        object.set("id", id)
            .set("recordedAt", recordedAt.unixSeconds())
            .set("packID", packID)
            .set("packVersion", query->text(3))
            .set("lessonID", query->text(4))
            .set("stepID", query->text(5))
            .set("evaluatorVersion", query->text(6))
            .set("purpose", purpose)
            .set("outcome", outcome)
            .set("acceptedNotes", query->integer(9))
            .set("targetNotes", query->integer(10));
        rows.append(std::move(object));
        result.ids.push_back(id);
    }
    result.json = serializeJson(rows, JsonStyle::prettySorted);
    return result;
}

// Repeated IDs are dropped first, so {A, B, A} runs two deletes. An ID with no row matches nothing
// and is no error. The single commit comes after the last delete, so the rows go together.
void LocalAttemptStore::deleteNow(const std::vector<Uuid>& ids) {
    const std::unordered_set<Uuid> distinct(ids.begin(), ids.end());
    SqliteConnection& db = connection();
    SqliteTransaction transaction(db);
    for (const Uuid& id : distinct) {
        SqliteQuery remove(db, "DELETE FROM StoredAttempt WHERE id = ?");
        remove->bindUuid(1, id);
        remove->run();
    }
    transaction.commit();
}

} // namespace tonemoor
