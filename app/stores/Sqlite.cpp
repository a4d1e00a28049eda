#include "app/stores/Sqlite.h"

#include "core/base/Files.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace tonemoor {

namespace {

// SQLite takes a file shorter than its first page for an empty store and would write a new one
// over it: a store file cut down to a few bytes would silently become an empty history. Such a
// file is refused, and kept, like any other that is not a store; an empty file is a new store.
std::optional<std::string> damageOf(const std::filesystem::path& file) {
    static constexpr std::string_view header("SQLite format 3\0", 16);
    const std::optional<FileStatus> status = Files::examine(file);
    if (!status || status->kind != FileKind::file || status->size == 0)
        return std::nullopt;
    try {
        Files::OpenFile opened = Files::openFile(file);
        std::array<std::uint8_t, 100> start{}; // the store's header
        const std::size_t got = opened.read(start.data(), start.size());
        if (got == start.size() && std::equal(header.begin(), header.end(), start.begin())) {
            const std::uint32_t written = std::uint32_t{start[16]} << 8 | start[17];
            const std::uint32_t pageSize = written == 1 ? 65'536 : written;
            // The whole first page must be there, or the store was cut short.
            if (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0 && opened.size() >= pageSize)
                return std::nullopt;
        }
    } catch (const FileError& error) {
        return error.description();
    }
    return "the file is not a store that can be read";
}

// How long a change waits for another process's lock before it gives up: a second copy of the
// program, or a backup tool reading the file, holds it for moments only.
constexpr int busyTimeoutMilliseconds = 5'000;

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, std::string storeName)
    : storeName_(std::move(storeName)) {
    const std::string sentence = "The " + storeName_ + " at " + file.string() + " could not be opened.";
    if (const std::optional<std::string> damage = damageOf(file))
        throw StoreError(sentence, *damage, SQLITE_NOTADB);
    // One thread uses the connection at a time, so SQLite's own mutexes are not needed.
    const int result = sqlite3_open_v2(
        file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(sentence, message, result);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds);
    // A file that is not a store shows itself at the first read, here.
    int code = SQLITE_OK;
    std::string message;
    try {
        SqliteStatement mode(*this, "PRAGMA journal_mode=WAL");
        if (!mode.step() || mode.text(0) != "wal") {
            code = SQLITE_ERROR;
            message = "the write-ahead log is not available";
        } else
            execute("PRAGMA synchronous=FULL");
    } catch (const StoreError& error) {
        code = error.engineCode();
        message = error.engineMessage();
    }
    if (code != SQLITE_OK) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(sentence, message, code);
    }
}

SqliteConnection::~SqliteConnection() {
    statements_.clear(); // finalised before the connection closes
    sqlite3_close(db_);
}

bool StoreError::isDiskFull() const {
    // The primary code: extended codes are on.
    return (engineCode_ & 0xff) == SQLITE_FULL;
}

void SqliteConnection::fail(int result, const std::string& doing) const {
    throw StoreError("The " + storeName_ + " could not " + doing + ".", sqlite3_errmsg(db_), result);
}

void SqliteConnection::execute(const char* sql, const char* doing) {
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        fail(result, doing);
}

SqliteStatement& SqliteConnection::cached(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end())
        found = statements_.emplace(std::string(sql), std::make_unique<SqliteStatement>(*this, sql)).first;
    found->second->reset();
    return *found->second;
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, std::string_view sql)
    : connection_(connection) {
    const int result = sqlite3_prepare_v3(connection.handle(), sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK)
        connection.fail(result, "prepare a query");
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

void SqliteStatement::check(int result, const char* doing) {
    if (result != SQLITE_OK)
        connection_.fail(result, doing);
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(statement_, index), "bind a value");
    return *this;
}

SqliteStatement& SqliteStatement::bindInteger(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value), "bind a value");
    return *this;
}

SqliteStatement& SqliteStatement::bindReal(int index, double value) {
    check(sqlite3_bind_double(statement_, index, value), "bind a value");
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, std::string_view text) {
    if (text.size() > INT_MAX)
        connection_.fail(SQLITE_TOOBIG, "bind a value");
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
          "bind a value");
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const void* data, std::size_t size) {
    if (size > INT_MAX)
        connection_.fail(SQLITE_TOOBIG, "bind a value");
    // A zero-length blob still has to be a blob, not NULL, so the pointer is never null.
    static const char empty = 0;
    check(sqlite3_bind_blob(statement_, index, size == 0 ? &empty : data, static_cast<int>(size),
                            SQLITE_TRANSIENT),
          "bind a value");
    return *this;
}

SqliteStatement& SqliteStatement::bindOptionalBlob(int index, const std::optional<std::string>& bytes) {
    return bytes ? bindBlob(index, bytes->data(), bytes->size()) : bindNull(index);
}

SqliteStatement& SqliteStatement::bindOptionalText(int index, const std::optional<std::string>& text) {
    return text ? bindText(index, *text) : bindNull(index);
}

SqliteStatement& SqliteStatement::bindUuid(int index, const Uuid& id) {
    return bindBlob(index, id.bytes().data(), id.bytes().size());
}

SqliteStatement& SqliteStatement::bindInstant(int index, Instant instant) {
    return std::isnan(instant.secondsSinceReference) ? bindNull(index)
                                                     : bindReal(index, instant.secondsSinceReference);
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    sqlite3_reset(statement_);
    connection_.fail(result, "read or write its records");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::string SqliteStatement::blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> SqliteStatement::optionalBlob(int column) const {
    if (isNull(column))
        return std::nullopt;
    return blob(column);
}

Uuid SqliteStatement::uuid(int column) const {
    const std::string stored = blob(column);
    Uuid::Bytes bytes{};
    std::copy_n(stored.begin(), std::min(stored.size(), bytes.size()), bytes.begin());
    return Uuid(bytes);
}

Instant SqliteStatement::instant(int column) const {
    return {isNull(column) ? std::numeric_limits<double>::quiet_NaN() : real(column)};
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
    connection_.execute("BEGIN IMMEDIATE", "start a change");
}

SqliteTransaction::~SqliteTransaction() {
    if (open_)
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    connection_.execute("COMMIT", "save its changes");
    open_ = false;
}

} // namespace tonemoor
