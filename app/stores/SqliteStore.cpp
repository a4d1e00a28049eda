#include "app/stores/SqliteStore.h"

#include "core/base/Files.h"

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

std::filesystem::path SqliteStore::fileInFolder(const std::filesystem::path& folder,
                                                std::string_view fileName, const std::string& storeName) {
    try {
        Files::makeFolders(folder);
    } catch (const FileError& error) {
        throw StoreError("The folder of the " + storeName + " could not be created.", error.description(), 0);
    }
    return folder / fileName;
}

} // namespace tonemoor
