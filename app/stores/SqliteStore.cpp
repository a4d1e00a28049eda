#include "app/stores/SqliteStore.h"

namespace tonemoor {

SqliteStore::SqliteStore(const std::filesystem::path& file, std::string storeName, const char* schema)
    : connection_(file, std::move(storeName)) {
    connection_.execute(schema);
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
