#pragma once

#include "core/base/Error.h"
#include "core/base/Instant.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tonemoor {

// A failure of the storage engine: a sentence naming the store and what was being done,
// followed by the engine's own message and, where there is one, what the learner can do.
class StoreError : public PlatformError {
public:
    StoreError(const std::string& sentence, const std::string& engineMessage, int engineCode,
               const std::string& advice = {})
        : PlatformError(sentence, engineMessage, advice), engineMessage_(engineMessage),
          engineCode_(engineCode) {}

    const std::string& engineMessage() const { return engineMessage_; }
    int engineCode() const { return engineCode_; } // the SQLite result code
    // The change did not fit: the disk holding the store is full, or the store is at its size
    // limit.
    bool isDiskFull() const;

private:
    std::string engineMessage_;
    int engineCode_;
};

// What marks a file as one particular store of this program: its application ID, the newest
// version of its tables that this build knows, and the table that every such store holds, also
// one made by a build that stamped neither number.
struct StoreIdentity {
    std::int32_t applicationID = 0;
    std::int32_t schemaVersion = 0;
    const char* table = nullptr;
    // What a learner who starts this store anew can do next, where there is something.
    const char* afterStartingAnew = nullptr;
};

class SqliteConnection;

// One prepared statement. Values are only ever bound, never spliced into SQL text.
// Parameters and columns are numbered from 1 and 0 as SQLite numbers them.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bindNull(int index);
    SqliteStatement& bindInteger(int index, std::int64_t value);
    SqliteStatement& bindReal(int index, double value);
    SqliteStatement& bindText(int index, std::string_view text);
    SqliteStatement& bindBlob(int index, const void* data, std::size_t size);
    SqliteStatement& bindOptionalBlob(int index, const std::optional<std::string>& bytes);
    SqliteStatement& bindOptionalText(int index, const std::optional<std::string>& text);
    // A UUID is stored as its 16 bytes.
    SqliteStatement& bindUuid(int index, const Uuid& id);
    // SQLite keeps no NaN, so a NaN instant is stored as NULL and read back as NaN.
    SqliteStatement& bindInstant(int index, Instant instant);

    // Advances to the next row; false when there is none. Throws StoreError.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again with new values.
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;
    std::optional<std::string> optionalBlob(int column) const;
    Uuid uuid(int column) const;
    Instant instant(int column) const;

private:
    void check(int result, const char* doing);

    SqliteConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// One connection to a store file, in write-ahead-log mode with full synchronisation, so a
// committed transaction survives a crash or power loss. Not thread-safe: its owner uses it
// from one thread at a time.
class SqliteConnection {
public:
    // Opens the file, creating it when absent. `storeName` names the store in error texts
    // ("learning store"). With an `identity`, a file that is not such a store, or whose log
    // beside it is not its own, is refused before anything is written, and every file is left
    // as it was. Throws StoreError.
    SqliteConnection(const std::filesystem::path& file, std::string storeName,
                     const StoreIdentity* identity = nullptr);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs SQL without parameters (schema, pragmas, transaction control).
    void execute(const char* sql, const char* doing = "prepare its tables");
    // A statement prepared once per connection, ready to bind and run; see SqliteQuery.
    SqliteStatement& cached(std::string_view sql);

    const std::string& storeName() const { return storeName_; }
    sqlite3* handle() const { return db_; }

    [[noreturn]] void fail(int result, const std::string& doing) const;

private:
    std::filesystem::path file_;
    std::string storeName_;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<SqliteStatement>, std::less<>> statements_;
};

// One use of a cached statement. The statement is reset when the use ends, so no finished
// query keeps a read snapshot open (which would hold back the log's checkpoints).
class SqliteQuery {
public:
    SqliteQuery(SqliteConnection& connection, std::string_view sql) : statement_(connection.cached(sql)) {}
    ~SqliteQuery() { statement_.reset(); }
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    SqliteStatement* operator->() { return &statement_; }
    SqliteStatement& operator*() { return statement_; }

private:
    SqliteStatement& statement_;
};

// An immediate write transaction: it takes the write lock before anything is read, so the
// checks made inside it still hold when it commits. Rolled back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& connection_;
    bool open_ = true;
};

} // namespace tonemoor
