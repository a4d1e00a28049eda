#include "app/stores/SqliteStore.h"

#include <cstdint>
#include <string>

namespace tonemoor {

SqliteStore::SqliteStore(const std::filesystem::path& file, std::string storeName,
                         const StoreIdentity& identity, const char* schema)
    : connection_(file, std::move(storeName), &identity) {
    SqliteTransaction transaction(connection_);
    connection_.execute(schema);
    // A store made by an earlier build carries neither number; both are written once. The
    // numbers are this build's own, so they are part of the text rather than bound.
    const auto stamp = [&](const char* pragma, std::int64_t value) {
        SqliteStatement current(connection_, "PRAGMA " + std::string(pragma));
        if (current.step() && current.integer(0) == value)
            return;
        const std::string set = "PRAGMA " + std::string(pragma) + " = " + std::to_string(value);
        connection_.execute(set.c_str());
    };
    stamp("application_id", identity.applicationID);
    stamp("user_version", identity.schemaVersion);
    transaction.commit();
}

SqliteStore::~SqliteStore() {
    stopWork();
}

std::future<void> SqliteStore::withConnectionForTesting(std::function<void(SqliteConnection&)> work) {
    return submit([this, work = std::move(work)] { work(connection_); });
}

std::future<void> SqliteStore::setInsertObserverForTesting(std::function<void(std::size_t)> observer) {
    return submit([this, observer = std::move(observer)] { insertObserver_ = observer; });
}

} // namespace tonemoor
