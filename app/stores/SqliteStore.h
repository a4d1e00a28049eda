#pragma once

#include "app/stores/Sqlite.h"
#include "core/base/SerialExecutor.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace tonemoor {

// What the two local stores share: one connection, owned by one worker thread that runs the
// store's operations one at a time. Callers hand over copies of their arguments and get a
// future; nothing runs on, or waits on, the calling thread.
class SqliteStore {
public:
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Tests only. Runs on the worker against the store's connection (to set a pragma, for
    // example).
    std::future<void> withConnectionForTesting(std::function<void(SqliteConnection&)> work);
    // Tests only. Called on the worker after each row an operation inserts, with the number
    // inserted so far, while the change is still uncommitted.
    std::future<void> setInsertObserverForTesting(std::function<void(std::size_t)> observer);

protected:
    // Opens the file (creating it when absent), prepares its tables and marks it as the store
    // `identity` names. A file that is another store, or whose log is not its own, is refused
    // unchanged. Throws StoreError.
    SqliteStore(const std::filesystem::path& file, std::string storeName, const StoreIdentity& identity,
                const char* schema);
    // Lets queued operations finish. Each store calls it first in its destructor, so no
    // operation runs on a partly destroyed store.
    ~SqliteStore();
    void stopWork() { executor_.shutdown(); }

    template <class Work> auto submit(Work work) { return executor_.submit(std::move(work)); }

    SqliteConnection& connection() { return connection_; }
    void rowInserted(std::size_t insertedSoFar) const {
        if (insertObserver_)
            insertObserver_(insertedSoFar);
    }

private:
    SqliteConnection connection_;
    std::function<void(std::size_t)> insertObserver_;
    SerialExecutor executor_; // declared last, so its worker starts after the connection is open
};

} // namespace tonemoor
