#pragma once

// Databases that are not this program's stores, made through SQLite directly, as another
// program leaves them.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace tonemoor::testing {

// A database of the test's own.
class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error(message);
        }
    }
    ~RawDatabase() { sqlite3_close(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    RawDatabase& run(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "failed";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
        return *this;
    }
    std::int64_t number(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        const std::int64_t value =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// Another program's database in write-ahead-log mode, open with its log full of its own pages,
// as a crash or a running program leaves it; the log is copied to `logCopy`.
inline void copyForeignLog(const std::filesystem::path& folder, const std::filesystem::path& logCopy) {
    RawDatabase other(folder / "other.db");
    other.run("PRAGMA journal_mode=WAL").run("PRAGMA wal_autocheckpoint=0");
    other.run("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
    for (int i = 0; i < 40; ++i)
        other.run("INSERT INTO notes (body) VALUES (printf('%.300c', 'n'))");
    std::filesystem::copy_file(folder / "other.db-wal", logCopy);
}

// Another program's database in rollback-journal mode, whose process died midway through a
// change large enough to have reached the database file: its journal, copied to `journalCopy`,
// is one SQLite plays back at the next read.
inline void copyForeignRollbackJournal(const std::filesystem::path& folder,
                                       const std::filesystem::path& journalCopy) {
    const std::filesystem::path file = folder / "other-rollback.db";
    RawDatabase(file)
        .run("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)")
        .run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
             "INSERT INTO notes (body) SELECT printf('%.300c', 'n') FROM n");
    const pid_t child = ::fork();
    if (child == 0) {
        RawDatabase dying(file);
        // A cache of two pages spills the change into the file, behind a synchronised journal.
        dying.run("PRAGMA cache_size = 2").run("BEGIN").run("UPDATE notes SET body = printf('%.300c', 'x')");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::copy_file(file.string() + "-journal", journalCopy);
}

} // namespace tonemoor::testing
