#include "app/stores/Sqlite.h"

#include "core/base/Files.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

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

// Whether the store's header says it keeps a write-ahead log (its read and write versions are 2).
bool keepsWriteAheadLog(const std::filesystem::path& file) {
    try {
        Files::OpenFile opened = Files::openFile(file);
        std::array<std::uint8_t, 20> start{};
        return opened.read(start.data(), start.size()) == start.size() && start[18] == 2 && start[19] == 2;
    } catch (const FileError&) {
        return false;
    }
}

// How long a change waits for another process's lock before it gives up: a second copy of the
// program, or a backup tool reading the file, holds it for moments only.
constexpr int busyTimeoutMilliseconds = 5'000;

std::string quoted(const std::filesystem::path& file) {
    return "\u201c" + file.string() + "\u201d";
}

// Why a store is not opened, and what the learner can do about it.
struct Refusal {
    int code;
    std::string message;
    std::string advice;
};

std::string movedAsideAdvice(const std::filesystem::path& file, const StoreIdentity* identity) {
    std::string advice =
        "Lessons still run, but nothing is saved in it. To start it anew, quit Tonemoor, move " +
        quoted(file) +
        " out of its folder (keep it: it may still hold your results) and start Tonemoor again.";
    if (identity && identity->afterStartingAnew)
        advice += std::string(" ") + identity->afterStartingAnew;
    return advice;
}

// What the learner can do about a failure with this result code, where there is something.
std::string adviceFor(int code, const std::filesystem::path& file, const StoreIdentity* identity) {
    switch (code & 0xff) {
    case SQLITE_FULL:
        return "The disk that holds " + quoted(file) + " is full: free some space on it and try again.";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return movedAsideAdvice(file, identity);
    default:
        return {};
    }
}

// What a store file holds at its start: enough to tell whose it is.
struct Contents {
    std::int64_t applicationID = 0;
    std::int64_t schemaVersion = 0;
    std::vector<std::string> tables;
    bool whole = true;
};

// A file name as a URI path: every byte outside the plain set is escaped, so no name can add a
// parameter of its own.
std::string uriOf(const std::filesystem::path& file, std::string_view parameters) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : file.native()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '/' || c == '.' || c == '-' || c == '_' || c == '~')
            uri += c;
        else
            uri += {'%', digits[byte >> 4], digits[byte & 15]};
    }
    return uri + "?" + std::string(parameters);
}

// Reads what the file at `uri` holds (opened as its parameters say); `checkWhole` checks every
// page too. Throws a Refusal with the engine's words when it cannot be read.
Contents readContents(const std::string& uri, bool checkWhole) {
    sqlite3* db = nullptr;
    const auto refusal = [&](int code) {
        Refusal failed{code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code), {}};
        sqlite3_close(db);
        return failed;
    };
    int result = sqlite3_open_v2(uri.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK)
        throw refusal(result);
    sqlite3_extended_result_codes(db, 1);
    Contents contents;
    const auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* statement = nullptr;
        result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (result == SQLITE_OK) {
            const int stepped = sqlite3_step(statement);
            if (stepped == SQLITE_ROW)
                row(statement);
            else if (stepped != SQLITE_DONE)
                result = stepped;
            else
                break;
        }
        sqlite3_finalize(statement);
        if (result != SQLITE_OK)
            throw refusal(result);
    };
    each("PRAGMA application_id",
         [&](sqlite3_stmt* row) { contents.applicationID = sqlite3_column_int64(row, 0); });
    each("PRAGMA user_version",
         [&](sqlite3_stmt* row) { contents.schemaVersion = sqlite3_column_int64(row, 0); });
    each("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
         [&](sqlite3_stmt* row) {
             contents.tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
         });
    if (checkWhole)
        each("PRAGMA quick_check(1)", [&](sqlite3_stmt* row) {
            contents.whole =
                contents.whole &&
                std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(row, 0))) == "ok";
        });
    sqlite3_close(db);
    return contents;
}

// Whose store the contents are: none when they are this store's, an empty one, or one an
// earlier build made; else why not, and what the learner can do about it.
std::optional<Refusal> strangerIn(const Contents& contents, const StoreIdentity& identity,
                                  const std::filesystem::path& file) {
    if (contents.applicationID == identity.applicationID) {
        if (contents.schemaVersion <= identity.schemaVersion)
            return std::nullopt;
        return Refusal{
            SQLITE_NOTADB, "it was made by a newer version of Tonemoor",
            "Lessons still run, but nothing is saved in it: this version changes nothing in it, so "
            "nothing in it is lost. Open it with the newer Tonemoor."};
    }
    const bool ours =
        std::find(contents.tables.begin(), contents.tables.end(), identity.table) != contents.tables.end();
    if (contents.applicationID == 0 && (contents.tables.empty() || ours))
        return std::nullopt;
    return Refusal{SQLITE_NOTADB, "it holds the data of another program, or of another kind of store",
                   movedAsideAdvice(file, &identity)};
}

// A folder of this process's own for a copy of a store and its log, removed with it.
class PrivateCopy {
public:
    PrivateCopy() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tonemoor-store-check-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("no private folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        folder_ = pattern;
    }
    ~PrivateCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Tells whether the file is the store `identity` names, and whether the journals beside it are
// its own, without changing a byte of any of them or making anything beside them. SQLite takes
// any journal beside a store for the store's own and writes its pages over the store's at the
// first read (a write-ahead log at once, a rollback journal when it looks unfinished), or
// deletes it beside an empty store. A journal carries nothing that ties it to its store, so it
// is tried on a private copy of both.
std::optional<Refusal> refusalOf(const std::filesystem::path& file, const StoreIdentity& identity) {
    const std::optional<FileStatus> status = Files::examine(file);
    const bool hasStore = status && status->size > 0;
    std::vector<std::filesystem::path> journals;
    for (const char* suffix : {"-wal", "-journal"}) {
        const std::filesystem::path journal = file.string() + suffix;
        const std::optional<FileStatus> journalStatus = Files::examine(journal);
        if (journalStatus && !(journalStatus->kind == FileKind::file && journalStatus->size == 0))
            journals.push_back(journal);
    }
    const auto foreign = [&](const std::filesystem::path& journal) {
        return Refusal{SQLITE_NOTADB, "the file " + quoted(journal) + " beside it is not its own journal",
                       "Lessons still run, but nothing is saved in it. Quit Tonemoor, move " +
                           quoted(journal) +
                           " out of its folder and start Tonemoor again: the store is then read as it is."};
    };
    if (!hasStore)
        return journals.empty() ? std::nullopt : std::optional<Refusal>(foreign(journals.front()));
    // A store that keeps a write-ahead log never leaves a rollback journal behind; SQLite would
    // still play one back, and resize the store to the size it names.
    if (!journals.empty() && journals.back().string().ends_with("-journal") && keepsWriteAheadLog(file))
        return foreign(journals.back());
    try {
        // `immutable` reads the store alone: no journal, no locks, nothing written.
        if (auto stranger =
                strangerIn(readContents(uriOf(file, "mode=ro&immutable=1"), false), identity, file))
            return stranger;
    } catch (const Refusal& refusal) {
        return Refusal{refusal.code, refusal.message, adviceFor(refusal.code, file, &identity)};
    }
    if (journals.empty())
        return std::nullopt;
    Contents replayed;
    try {
        const PrivateCopy copy;
        const std::filesystem::path store = copy.folder() / "store";
        std::filesystem::copy_file(file, store);
        for (const std::filesystem::path& journal : journals)
            std::filesystem::copy_file(journal,
                                       store.string() + journal.string().substr(file.string().size()));
        // Written to, as SQLite must to play a rollback journal back: it is the copy.
        replayed = readContents(uriOf(store, "mode=rw"), true);
    } catch (const std::filesystem::filesystem_error& error) {
        return Refusal{SQLITE_CANTOPEN,
                       "the file " + quoted(journals.front()) +
                           " beside it could not be checked: " + error.code().message(),
                       "Nothing was changed. Free some space for temporary files and start Tonemoor again."};
    } catch (const Refusal&) {
        return foreign(journals.front());
    }
    if (strangerIn(replayed, identity, file) || !replayed.whole)
        return foreign(journals.front());
    return std::nullopt;
}

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, std::string storeName,
                                   const StoreIdentity* identity)
    : file_(file), storeName_(std::move(storeName)) {
    const std::string sentence = "The " + storeName_ + " at " + file.string() + " could not be opened.";
    if (const std::optional<std::string> damage = damageOf(file))
        throw StoreError(sentence, *damage, SQLITE_NOTADB, adviceFor(SQLITE_NOTADB, file, identity));
    if (identity)
        if (const std::optional<Refusal> refusal = refusalOf(file, *identity))
            throw StoreError(sentence, refusal->message, refusal->code, refusal->advice);
    // One thread uses the connection at a time, so SQLite's own mutexes are not needed.
    const int result = sqlite3_open_v2(
        file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(sentence, message, result, adviceFor(result, file, identity));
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
        throw StoreError(sentence, message, code, adviceFor(code, file, identity));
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
    // Only a full disk is the learner's to mend while the store is open.
    throw StoreError("The " + storeName_ + " could not " + doing + ".", sqlite3_errmsg(db_), result,
                     (result & 0xff) == SQLITE_FULL ? adviceFor(result, file_, nullptr) : std::string());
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
