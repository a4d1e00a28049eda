#pragma once

#include "app/stores/SqliteStore.h"
#include "core/base/Uuid.h"
#include "core/records/AttemptRecord.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

// One row of the attempt store: the record's fields, the two enumerations as raw texts.
struct StoredAttempt {
    Uuid id;
    Instant recordedAt;
    std::string packID;
    std::string packVersion;
    std::string lessonID;
    std::string stepID;
    std::string evaluatorVersion;
    std::string purpose;
    std::string outcome;
    std::int64_t acceptedNotes = 0;
    std::int64_t targetNotes = 0;

    static StoredAttempt from(const AttemptRecord& record);

    bool operator==(const StoredAttempt&) const = default;
};

// The attempt table, shared by the store and by tests that plant rows.
namespace AttemptStoreRows {
extern const char* const schema;
extern const StoreIdentity identity;
void insert(SqliteConnection& connection, const StoredAttempt& row);
} // namespace AttemptStoreRows

// What exportJSON returns: the IDs of all stored attempts and every row as JSON, but for rows
// whose time cannot be written (damaged outside the store), which are counted instead.
struct AttemptExport {
    std::vector<Uuid> ids;
    std::string json;
    std::size_t skippedRows = 0;
};

// The diagnostic attempts of the engineering lessons, kept apart from the learning history.
// Failures of the storage engine are StoreError.
class LocalAttemptStore : public SqliteStore {
public:
    static constexpr std::string_view fileName = "attempts.store";

    // Opens, or creates, the store file in an existing folder. Throws StoreError. Under the
    // normal profile the file lies outside the support folder, whose contents the retirement
    // inventories; the shell chooses it.
    explicit LocalAttemptStore(const std::filesystem::path& file);
    ~LocalAttemptStore();

    // Stores the attempt unless its ID is stored already (even with other fields), then
    // returns the count of completed diagnostics of its step. An attempt whose time is not
    // finite is refused (invalidFormat).
    std::future<std::int64_t> record(AttemptRecord attempt);
    // Exact text matches on all four, purpose "diagnostic" and outcome "completed"; the lesson
    // is not considered.
    std::future<std::int64_t> countCompletedDiagnostics(std::string packID, std::string packVersion,
                                                        std::string stepID, std::string evaluatorVersion);
    std::future<AttemptExport> exportJSON();
    // Deletes the rows with these IDs in one transaction; IDs that no row has are ignored.
    std::future<void> deleteIDs(std::vector<Uuid> ids);

private:
    std::int64_t recordNow(const AttemptRecord& attempt);
    std::int64_t countNow(const std::string& packID, const std::string& packVersion,
                          const std::string& stepID, const std::string& evaluatorVersion);
    AttemptExport exportNow();
    void deleteNow(const std::vector<Uuid>& ids);
};

} // namespace tonemoor
