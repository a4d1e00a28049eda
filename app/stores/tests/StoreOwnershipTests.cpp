#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "app/stores/StoredLearningEvidence.h"
#include "app/stores/tests/ForeignDatabase.h"
#include "app/stores/tests/StoreFixtures.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
namespace fs = std::filesystem;

// Every file in the folder by the digest of its bytes and its modification time.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const Bytes bytes = Files::readCapped(entry.path(), 1 << 24);
        files[entry.path().filename().string()] =
            ContentHash::sha256Hex(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) +
            "@" + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    }
    return files;
}

std::int64_t storedNumber(const fs::path& file, const std::string& pragma) {
    RawDatabase db(file);
    return db.number("PRAGMA " + pragma);
}

class StoreOwnership : public ::testing::Test {
protected:
    // The folder holds only the stores and their logs: the other database lives beside it.
    fs::path store() const { return folder / "data" / "learning.store"; }
    fs::path log() const { return store().string() + "-wal"; }

    void saveOneResult() {
        fs::create_directories(store().parent_path());
        LocalLearningStore(store()).recordOne(learnerEvidence(1)).get();
    }
    std::vector<Uuid> storedIDs() { return idsOf(LocalLearningStore(store()).fetchAll().get().evidence); }

    TemporaryFolder folder;
};

// SQLite takes any log beside a store for the store's own and writes its pages over the
// learner's history at the first read: one from another database is refused, and nothing
// changes until the learner has moved it aside.
TEST_F(StoreOwnership, ALogFromAnotherDatabaseIsRefusedNamedAndChangesNothing) {
    saveOneResult();
    copyForeignLog(folder.path(), log());
    const auto before = filesIn(store().parent_path());
    for (int start = 0; start < 2; ++start) {
        try {
            LocalLearningStore opened(store());
            ADD_FAILURE() << "a store opened over another database's log";
        } catch (const StoreError& error) {
            const std::string said = error.description();
            EXPECT_EQ(said.rfind("The learning store at " + store().string() + " could not be opened.", 0),
                      0u)
                << said;
            EXPECT_NE(said.find("\u201c" + log().string() + "\u201d beside it is not its own journal"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("move \u201c" + log().string() + "\u201d out of its folder"),
                      std::string::npos)
                << said;
        }
        EXPECT_EQ(filesIn(store().parent_path()), before) << "a file changed";
    }
    fs::rename(log(), folder / "moved-aside-wal");
    EXPECT_EQ(storedIDs(), std::vector{uuidNumber(1)});
}

// What is not one of this program's stores, or is the other one, is refused and left as it was,
// byte for byte; so is a log without its store, which SQLite would delete.
TEST_F(StoreOwnership, WhatIsNotThisStoreIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* says;
        bool attempts = false; // opened as the attempts store rather than the learning store
    };
    const Case cases[] = {
        {"another program's tables",
         [](const fs::path& file) {
             RawDatabase(file).run("CREATE TABLE notes (body TEXT)").run("INSERT INTO notes VALUES ('mine')");
         },
         "it holds the data of another program"},
        {"another program's mark and nothing else",
         [](const fs::path& file) { RawDatabase(file).run("PRAGMA application_id = 1179011410"); },
         "it holds the data of another program"},
        {"the learning store opened as the attempts store",
         [](const fs::path& file) { LocalLearningStore(file).recordOne(learnerEvidence(1)).get(); },
         "it holds the data of another program, or of another kind of store", true},
        {"a store from a newer version",
         [](const fs::path& file) {
             LocalLearningStore(file).recordOne(learnerEvidence(1)).get();
             RawDatabase(file).run("PRAGMA user_version = 2");
         },
         "it was made by a newer version of Tonemoor"},
        {"another database's unfinished rollback journal",
         [](const fs::path& file) {
             LocalLearningStore(file).recordOne(learnerEvidence(1)).get();
             copyForeignRollbackJournal(file.parent_path().parent_path(), file.string() + "-journal");
         },
         "-journal\u201d beside it is not its own journal"},
        {"a log without its store",
         [](const fs::path& file) {
             copyForeignLog(file.parent_path().parent_path(), file.string() + "-wal");
         },
         "beside it is not its own journal"},
        {"random bytes", [](const fs::path& file) { writeFile(file, std::string(8192, '\x5a')); },
         "out of its folder (keep it: it may still hold your results)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFolder root;
        const fs::path file = root / "data" / "a.store";
        fs::create_directories(file.parent_path());
        c.make(file);
        const auto before = filesIn(file.parent_path());
        try {
            if (c.attempts)
                LocalAttemptStore opened(file);
            else
                LocalLearningStore opened(file);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            EXPECT_NE(error.description().find(c.says), std::string::npos) << error.description();
            EXPECT_NE(error.description().find("Lessons still run"), std::string::npos)
                << error.description();
        }
        EXPECT_EQ(filesIn(file.parent_path()), before) << "a file changed";
    }
}

// Stores made before they were marked open as they did and are marked then; a log the store
// itself left when its process was killed is its own and is read.
TEST_F(StoreOwnership, EarlierStoresAndTheirOwnLogsOpenAndAreMarked) {
    fs::create_directories(store().parent_path());
    {
        // As an earlier build made it: the tables and a row, no marks.
        RawDatabase earlier(store());
        earlier.run("PRAGMA journal_mode=WAL").run(LearningStoreRows::schema);
    }
    plantRows(store(), [](SqliteConnection& db) {
        LearningStoreRows::insert(db, StoredLearningEvidence::from(learnerEvidence(1)));
    });
    ASSERT_EQ(storedNumber(store(), "application_id"), 0);
    EXPECT_EQ(storedIDs(), std::vector{uuidNumber(1)});
    EXPECT_EQ(storedNumber(store(), "application_id"), LearningStoreRows::identity.applicationID);
    EXPECT_EQ(storedNumber(store(), "user_version"), LearningStoreRows::identity.schemaVersion);

    const int status = inChildProcess([&] {
        LocalLearningStore store(this->store());
        store.recordOne(learnerEvidence(2)).get();
        ::_exit(0); // no close: the log keeps the record
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(log()), 0u);
    EXPECT_EQ(storedIDs(), (std::vector{uuidNumber(2), uuidNumber(1)}));

    const fs::path attempts = folder / "data" / "attempts.store";
    { const LocalAttemptStore opened(attempts); }
    EXPECT_EQ(storedNumber(attempts, "application_id"), AttemptStoreRows::identity.applicationID);
    EXPECT_NE(AttemptStoreRows::identity.applicationID, LearningStoreRows::identity.applicationID);
}

} // namespace
} // namespace tonemoor
