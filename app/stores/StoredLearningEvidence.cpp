#include "app/stores/StoredLearningEvidence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonemoor {

StoredLearningEvidence StoredLearningEvidence::from(const LearningEvidence& e) {
    StoredLearningEvidence row{
        e.id,       e.packID, e.packVersion, e.skillID, e.lessonID, e.recordedAt, std::string(toRaw(e.mode)),
        e.assisted, e.passed, std::nullopt};
    try {
        row.details = encodeJson(e);
    } catch (const Error&) {
        // Only a number JSON cannot hold fails here; the columns still keep the record.
    }
    return row;
}

std::optional<LearningEvidence> StoredLearningEvidence::evidence() const {
    if (details) {
        try {
            return decodeJson<LearningEvidence>(*details);
        } catch (const Error&) {
            return std::nullopt;
        }
    }
    const std::optional<AssessmentMode> storedMode = fromRaw<AssessmentMode>(mode);
    if (!storedMode)
        return std::nullopt;
    LearningEvidence e;
    e.id = id;
    e.packID = packID;
    e.packVersion = packVersion;
    e.skillID = skillID;
    e.lessonID = lessonID;
    e.recordedAt = recordedAt;
    e.mode = *storedMode;
    e.assisted = assisted;
    e.passed = passed;
    return e;
}

namespace LearningStoreRows {

// The idempotency key of the row's record is kept in an indexed column, so recording looks a
// key up instead of reading every row back. recordedAt may be NULL: SQLite keeps no NaN.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS StoredLearningEvidence (
    id BLOB NOT NULL PRIMARY KEY,
    packID TEXT NOT NULL,
    packVersion TEXT NOT NULL,
    skillID TEXT NOT NULL,
    lessonID TEXT NOT NULL,
    recordedAt REAL,
    mode TEXT NOT NULL,
    assisted INTEGER NOT NULL,
    passed INTEGER NOT NULL,
    details BLOB,
    idempotencyKey TEXT
);
CREATE INDEX IF NOT EXISTS StoredLearningEvidenceByIdempotencyKey
    ON StoredLearningEvidence (idempotencyKey) WHERE idempotencyKey IS NOT NULL;
)";

// "TmLe": the learner's history, apart from the attempts store's "TmAt".
const StoreIdentity identity{
    0x546D4C65, 1, "StoredLearningEvidence",
    "\u201cRestore progress\u2026\u201d under Backup and recovery can then bring back a "
    "progress backup."};

namespace {

#define TONEMOOR_ROW_COLUMNS                                                                                 \
    "id, packID, packVersion, skillID, lessonID, recordedAt, mode, assisted, passed, details"

StoredLearningEvidence readRow(const SqliteStatement& s) {
    return {s.uuid(0),    s.text(1), s.text(2),         s.text(3),         s.text(4),
            s.instant(5), s.text(6), s.integer(7) != 0, s.integer(8) != 0, s.optionalBlob(9)};
}

} // namespace

void insert(SqliteConnection& connection, const StoredLearningEvidence& row,
            const std::optional<std::string>& idempotencyKey) {
    SqliteQuery query(connection,
                      "INSERT INTO StoredLearningEvidence (id, packID, packVersion, skillID, lessonID, "
                      "recordedAt, mode, assisted, passed, details, idempotencyKey) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    query->bindUuid(1, row.id)
        .bindText(2, row.packID)
        .bindText(3, row.packVersion)
        .bindText(4, row.skillID)
        .bindText(5, row.lessonID)
        .bindInstant(6, row.recordedAt)
        .bindText(7, row.mode)
        .bindInteger(8, row.assisted ? 1 : 0)
        .bindInteger(9, row.passed ? 1 : 0)
        .bindOptionalBlob(10, row.details)
        .bindOptionalText(11, idempotencyKey)
        .run();
}

void insert(SqliteConnection& connection, const StoredLearningEvidence& row) {
    const std::optional<LearningEvidence> readBack = row.evidence();
    insert(connection, row, readBack ? readBack->idempotencyKey : std::nullopt);
}

void insert(SqliteConnection& connection, const LearningEvidence& record) {
    // Details written from the record read back as the record, unless a text is not UTF-8,
    // which the reader refuses; lookups by key read the row back and pass over such rows. A
    // row without details reads back from its columns, which hold no key.
    const StoredLearningEvidence row = StoredLearningEvidence::from(record);
    insert(connection, row, row.details ? record.idempotencyKey : std::nullopt);
}

std::optional<StoredLearningEvidence> withID(SqliteConnection& connection, const Uuid& id) {
    SqliteQuery query(connection, "SELECT " TONEMOOR_ROW_COLUMNS " FROM StoredLearningEvidence WHERE id = ?");
    query->bindUuid(1, id);
    if (!query->step())
        return std::nullopt;
    return readRow(*query);
}

std::optional<LearningEvidence> firstWithKey(SqliteConnection& connection, const std::string& key) {
    SqliteQuery query(connection, "SELECT " TONEMOOR_ROW_COLUMNS
                                  " FROM StoredLearningEvidence WHERE idempotencyKey = ? ORDER BY rowid");
    query->bindText(1, key);
    while (query->step()) {
        // The column is only an index: the row read back decides.
        if (auto evidence = readRow(*query).evidence(); evidence && evidence->idempotencyKey == key)
            return evidence;
    }
    return std::nullopt;
}

void forEach(SqliteConnection& connection, Order order,
             const std::function<void(const StoredLearningEvidence&)>& visit) {
    SqliteQuery query(connection, order == Order::newestFirst
                                      ? "SELECT " TONEMOOR_ROW_COLUMNS
                                        " FROM StoredLearningEvidence ORDER BY recordedAt DESC, rowid"
                                      : "SELECT " TONEMOOR_ROW_COLUMNS
                                        " FROM StoredLearningEvidence ORDER BY rowid");
    while (query->step())
        visit(readRow(*query));
}

void remove(SqliteConnection& connection, const Uuid& id) {
    SqliteQuery query(connection, "DELETE FROM StoredLearningEvidence WHERE id = ?");
    query->bindUuid(1, id);
    query->run();
}

#undef TONEMOOR_ROW_COLUMNS

} // namespace LearningStoreRows

} // namespace tonemoor
