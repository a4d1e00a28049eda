#pragma once

#include "app/stores/Sqlite.h"
#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/model/LearningEvidence.h"

#include <functional>
#include <optional>
#include <string>

namespace tonemoor {

// One row of the learning store. The columns hold the record's required fields; `details`
// holds the whole record as compact JSON and wins over the columns when the row is read
// back. Rows are never updated after they are inserted.
struct StoredLearningEvidence {
    Uuid id;
    std::string packID;
    std::string packVersion;
    std::string skillID;
    std::string lessonID;
    Instant recordedAt;
    std::string mode; // the mode's raw text, as stored
    bool assisted = false;
    bool passed = false;
    std::optional<std::string> details;

    // The new row. A record that cannot be written as JSON (a non-finite number) is kept
    // without details.
    static StoredLearningEvidence from(const LearningEvidence& evidence);

    // The record the row stands for; no value when the row cannot be read back.
    std::optional<LearningEvidence> evidence() const;

    bool operator==(const StoredLearningEvidence&) const = default;
};

// The table and the row reads and writes, shared by the store and by tests that plant rows.
namespace LearningStoreRows {

extern const char* const schema;
extern const StoreIdentity identity;

// Inserts the row with its derived idempotency key: the key of the record it reads back as,
// so a row that cannot be read back has none. Throws StoreError.
void insert(SqliteConnection& connection, const StoredLearningEvidence& row);
// Inserts the row as it is, with the given key.
void insert(SqliteConnection& connection, const StoredLearningEvidence& row,
            const std::optional<std::string>& idempotencyKey);
// Inserts the row made from a record, taking the key from the record instead of reading the
// row back: a row that cannot be read back may then carry a key, but lookups pass over it.
void insert(SqliteConnection& connection, const LearningEvidence& record);

std::optional<StoredLearningEvidence> withID(SqliteConnection& connection, const Uuid& id);

// The record of the first row, in storage order, that reads back with this idempotency key.
// Rows that cannot be read back never match.
std::optional<LearningEvidence> firstWithKey(SqliteConnection& connection, const std::string& key);

enum class Order {
    storage,     // the engine's own order (insertion order)
    newestFirst, // recordedAt descending, ties in storage order
};

// Visits every row in the given order.
void forEach(SqliteConnection& connection, Order order,
             const std::function<void(const StoredLearningEvidence&)>& visit);

void remove(SqliteConnection& connection, const Uuid& id);

} // namespace LearningStoreRows

} // namespace tonemoor
