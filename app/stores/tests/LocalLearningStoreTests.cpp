/*
 * Tests the learning store on real files: recording, fetching, importing, deleting and exporting
 * evidence, and what survives damage, a full disk or a killed process. Valid records go in through
 * the store, while plantRows() writes damaged or older rows past its checks over a second
 * connection. Failures arrive through futures; refusal() turns a backup error into its case so
 * that tables can compare it, and a StoreError is caught directly. After a refusal the tests
 * usually fetch again, because a refused batch must leave no part of itself behind.
 */
#include "app/stores/LocalLearningStore.h"
#include "app/stores/StoredLearningEvidence.h"
#include "app/stores/tests/StoreFixtures.h"
#include "core/backup/tests/BackupRefusal.h"
#include "core/base/Base64.h"
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <limits>
#include <optional>
#include <thread>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using Case = LearningBackupError::Case;

// Takes the future by value because get() uses it up. The result itself is dropped: std::nullopt
// means the call succeeded.
template <class Future> std::optional<Case> refusal(Future future) {
    return backupRefusal([&] { future.get(); });
}

// Lists the packs of both learnerEvidence and engineeringEvidence, since an import is refused when
// a record's pack is not listed.
LearningBackup backupOf(std::vector<LearningEvidence> evidence) {
    return {.createdAt = {1000},
            .packs = {{"a50.curriculum.beginning", "1.0.0"}, {"a50.acceptance", "1.0.0"}},
            .evidence = std::move(evidence)};
}

class LearningStore : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder / "learning.store"; }

    // Drops the count of skipped rows; tests that care about unreadable rows call fetchAll()
    // themselves.
    std::vector<LearningEvidence> fetched() { return store->fetchAll().get().evidence; }
    std::vector<Uuid> fetchedIDs() { return idsOf(fetched()); }

    // The order of these two members matters: the store's initializer calls file(), which needs
    // the folder, and the store is destroyed first.
    TemporaryFolder folder;
    std::unique_ptr<LocalLearningStore> store = std::make_unique<LocalLearningStore>(file());
};

TEST_F(LearningStore, KeepsRecordsAcrossReopeningAndFetchesNewestFirst) {
    store->recordMany({learnerEvidence(20), completeEvidence(30)}).get();
    // The oldest record is written last, so the expected order 30, 20, 10 can come neither from
    // the order of writing nor from its reverse.
    store->recordOne(learnerEvidence(10)).get();
    store->recordMany({}).get();

    store = std::make_unique<LocalLearningStore>(file());
    const FetchedEvidence result = store->fetchAll().get();
    EXPECT_EQ(idsOf(result.evidence), (std::vector{uuidNumber(30), uuidNumber(20), uuidNumber(10)}));
    // Compares the whole record, so a field lost on the way to the file and back shows up here.
    EXPECT_EQ(result.evidence[0], completeEvidence(30));
    EXPECT_EQ(result.skippedRows, 0u);
}

TEST_F(LearningStore, RefusesToOpenWhatIsNotAStore) {
    std::filesystem::create_directories(folder / "folder.store");
    EXPECT_THROW(LocalLearningStore(folder / "folder.store"), StoreError);

    writeFile(folder / "foreign.store", std::string(4096, 'x'));
    try {
        LocalLearningStore foreign(folder / "foreign.store");
        ADD_FAILURE() << "a foreign file opened as a store";
    } catch (const StoreError& error) {
        // rfind with position 0 looks for a match at the very start, so this checks that the
        // message begins with the store's path.
        EXPECT_EQ(
            error.description().rfind("The learning store at " + (folder / "foreign.store").string(), 0), 0u)
            << error.description();
    }
}

// SQLite would take a file shorter than its first page for an empty store and write a new one
// over the learner's history.
TEST_F(LearningStore, AStoreCutDownToAFewBytesIsRefusedAndKept) {
    store->recordOne(learnerEvidence(1)).get();
    // Closes the store's connection before the file is resized underneath it.
    store.reset();
    const auto bytes = [&] { return Files::readCapped(file(), 1 << 20); };
    for (const std::size_t size : {1u, 7u, 99u, 511u, 4095u}) {
        std::filesystem::resize_file(file(), size);
        const Bytes damaged = bytes();
        EXPECT_THROW(LocalLearningStore{file()}, StoreError) << size;
        // Opening must fail without writing: the bytes read before the attempt are still there
        // after it.
        EXPECT_EQ(bytes(), damaged) << size;
    }
    // An empty file is a store that was never written.
    std::filesystem::resize_file(file(), 0);
    EXPECT_TRUE(LocalLearningStore(file()).fetchAll().get().evidence.empty());
}

// A second copy of the program, or a tool reading the file, holds the lock for a moment.
TEST_F(LearningStore, WaitsForAnotherConnectionsLockInsteadOfFailing) {
    SqliteConnection other(file(), "other copy");
    other.execute("BEGIN IMMEDIATE", "take the lock");
    // The recording is queued while the other connection holds the write lock, and the lock is
    // released from this thread. Calling get() before the COMMIT would make the two wait for each
    // other until the timeout.
    auto recording = store->recordOne(learnerEvidence(1));
    other.execute("COMMIT", "give the lock back");
    EXPECT_NO_THROW(recording.get());
    std::int64_t timeout = 0;
    // Whether the worker really meets the lock above depends on timing, so the waiting time is
    // also read from the store's own connection. The value is in milliseconds; get() makes sure it
    // has been filled in before it is compared.
    store
        ->withConnectionForTesting([&](SqliteConnection& db) {
            SqliteStatement query(db, "PRAGMA busy_timeout");
            query.step();
            timeout = query.integer(0);
        })
        .get();
    EXPECT_GE(timeout, 1000);
}

TEST_F(LearningStore, RefusesRepeatsAndContradictionsWithoutStoringAnything) {
    LearningEvidence keyed = completeEvidence(1);
    store->recordOne(keyed).get();

    // Three kinds of clash follow: the stored ID with other content, the stored key on a different
    // result, and one key used twice inside a single batch.
    LearningEvidence changed = keyed;
    changed.passed = false;
    LearningEvidence sameKey = completeEvidence(2);
    sameKey.idempotencyKey = keyed.idempotencyKey;
    LearningEvidence keyTwiceA = completeEvidence(3);
    LearningEvidence keyTwiceB = completeEvidence(4);
    keyTwiceB.idempotencyKey = keyTwiceA.idempotencyKey;
    // A lesson whose checkpoint lost the save rebuilds the same result under a new ID.
    LearningEvidence remade = keyed;
    remade.id = uuidNumber(10);

    const struct {
        const char* name;
        std::vector<LearningEvidence> list;
        std::optional<Case> expected;
    } rows[] = {
        {"the same record twice", {learnerEvidence(5), learnerEvidence(5)}, Case::duplicateEvidence},
        {"one key under two IDs", {keyTwiceA, keyTwiceB}, Case::duplicateEvidence},
        {"a stored ID with one field changed", {learnerEvidence(6), changed}, Case::duplicateEvidence},
        {"a stored key under a new ID", {learnerEvidence(7), sameKey}, Case::duplicateEvidence},
        {"the stored record unchanged", {keyed}, std::nullopt},
        {"the stored record remade under a new ID", {remade}, std::nullopt},
        {"records without keys", {learnerEvidence(8), learnerEvidence(9)}, std::nullopt},
    };
    // The rows run in order against one store. Where a refused batch starts with a valid record (6
    // or 7), that record must not stay behind.
    for (const auto& row : rows)
        EXPECT_EQ(refusal(store->recordMany(row.list)), row.expected) << row.name;
    // Only 8 and 9 were added. The remade record was accepted without an error but not stored a
    // second time, so ID 10 is absent.
    EXPECT_EQ(fetchedIDs(), (std::vector{uuidNumber(9), uuidNumber(8), uuidNumber(1)}));
}

TEST_F(LearningStore, TheFirstStoredHolderOfAKeyDecidesAndUnreadableRowsHoldNone) {
    // An import matches by ID only, so two stored records may share a key.
    LearningEvidence first = completeEvidence(1);
    LearningEvidence second = completeEvidence(2);
    second.idempotencyKey = first.idempotencyKey;
    EXPECT_EQ(store->importBackup(backupOf({first, second})).get(), 2);
    // The first record equals the holder of the key, so repeating it succeeds. The second is
    // stored too, unchanged, yet it is compared with the first and refused.
    EXPECT_EQ(refusal(store->recordOne(first)), std::nullopt);
    EXPECT_EQ(refusal(store->recordOne(second)), Case::duplicateEvidence);

    // A damaged row that mentions a key does not hold it.
    plantRows(file(), [](SqliteConnection& db) {
        // The details are valid JSON but lack the rest of a record, so the row cannot be read back
        // and its key stays free for record 4.
        StoredLearningEvidence row = StoredLearningEvidence::from(learnerEvidence(3));
        row.details = R"({"idempotencyKey":"damaged-key"})";
        LearningStoreRows::insert(db, row);
    });
    LearningEvidence fresh = learnerEvidence(4);
    fresh.idempotencyKey = "damaged-key";
    EXPECT_EQ(refusal(store->recordOne(fresh)), std::nullopt);
}

TEST_F(LearningStore, OnlyRowsThatReadBackHoldTheirKeys) {
    // A text that is not UTF-8 is written, but the reader refuses it: the row cannot be read
    // back, so it holds no key, whether recorded or planted.
    LearningEvidence unreadable = completeEvidence(1);
    // The bytes C0 AF are never valid in UTF-8, yet recording them raises no error.
    unreadable.skillID = "steady\xC0\xAFpulse";
    unreadable.idempotencyKey = "recorded-key";
    store->recordOne(unreadable).get();
    plantRows(file(), [](SqliteConnection& db) {
        LearningEvidence planted = completeEvidence(2);
        planted.idempotencyKey = "planted-key";
        // This row was never recorded through the store, but it reads back, so its key must count
        // as taken.
        LearningStoreRows::insert(db, StoredLearningEvidence::from(planted));
    });
    // The one skipped row is the recorded one; the planted row is readable. That is why
    // recorded-key is free below and planted-key is not.
    EXPECT_EQ(store->fetchAll().get().skippedRows, 1u);

    LearningEvidence first = completeEvidence(3);
    first.idempotencyKey = "recorded-key";
    LearningEvidence second = completeEvidence(4);
    second.idempotencyKey = "planted-key";
    EXPECT_EQ(refusal(store->recordOne(first)), std::nullopt);
    EXPECT_EQ(refusal(store->recordOne(second)), Case::duplicateEvidence);
}

TEST_F(LearningStore, ARecordJsonCannotHoldIsKeptByItsColumns) {
    LearningEvidence odd = completeEvidence(1);
    // JSON has no way to write NaN, so the record cannot be encoded and its row is stored without
    // details.
    odd.tempoBPM = std::numeric_limits<double>::quiet_NaN();
    store->recordOne(odd).get();

    // What the columns keep is what learnerEvidence fills in; the run, the tempo, the key and the
    // other optional fields are gone.
    LearningEvidence fromColumns = learnerEvidence(1);
    fromColumns.mode = odd.mode;
    EXPECT_EQ(fetched(), std::vector{fromColumns});
    // Read back without its optional fields it differs from the record, so a retry is refused.
    EXPECT_EQ(refusal(store->recordOne(odd)), Case::duplicateEvidence);
    EXPECT_NE(store->exportRows().get().json.find(R"("details" : "")"), std::string::npos);
}

TEST_F(LearningStore, UnreadableRowsAreSkippedCountedAndNeverMatched) {
    store->recordMany({engineeringEvidence(1), learnerEvidence(2)}).get();
    plantRows(file(), [](SqliteConnection& db) {
        // Details that are present but broken make the row unreadable; the store does not fall
        // back to the columns, although they are intact here.
        StoredLearningEvidence badDetails = StoredLearningEvidence::from(engineeringEvidence(3));
        badDetails.details = "{not json";
        LearningStoreRows::insert(db, badDetails);
        StoredLearningEvidence badMode = StoredLearningEvidence::from(engineeringEvidence(4));
        // Without details the columns decide, and the mode text must be one the reader knows:
        // "Learn" is not.
        badMode.details.reset();
        badMode.mode = "Learn";
        LearningStoreRows::insert(db, badMode);
        StoredLearningEvidence columnsOnly = StoredLearningEvidence::from(engineeringEvidence(5));
        // With no details and good columns the row is readable, so 5 appears in the result while 3
        // and 4 are counted as skipped.
        columnsOnly.details.reset();
        LearningStoreRows::insert(db, columnsOnly);
    });

    const FetchedEvidence result = store->fetchAll().get();
    EXPECT_EQ(idsOf(result.evidence), (std::vector{uuidNumber(5), uuidNumber(2), uuidNumber(1)}));
    EXPECT_EQ(result.skippedRows, 2u);

    // An unreadable row still occupies its ID. It cannot be deleted as engineering evidence, and a
    // good record with the same ID neither replaces it nor passes as a repeat.
    for (unsigned damaged : {3u, 4u}) {
        EXPECT_EQ(refusal(store->deleteIDs({uuidNumber(damaged)})), Case::invalidReference);
        EXPECT_EQ(refusal(store->recordOne(engineeringEvidence(damaged))), Case::duplicateEvidence);
        EXPECT_EQ(refusal(store->importBackup(backupOf({engineeringEvidence(damaged)}))),
                  Case::duplicateEvidence);
    }
    EXPECT_EQ(store->fetchAll().get().skippedRows, 2u);
}

TEST_F(LearningStore, DeletesOnlyEngineeringEvidenceAndAllOrNothing) {
    // Its own pack is an engineering pack but its source is a learner's, and that source is enough
    // to protect it from deletion.
    LearningEvidence mixed = engineeringEvidence(3);
    mixed.sourcePackID = "a50.curriculum.beginning";
    store->recordMany({engineeringEvidence(1), learnerEvidence(2), mixed, engineeringEvidence(4)}).get();

    const struct {
        const char* name;
        std::vector<Uuid> ids;
        std::optional<Case> expected;
    } rows[] = {
        {"an ID nobody has", {uuidNumber(99)}, std::nullopt},
        {"learner and engineering together", {uuidNumber(1), uuidNumber(2)}, Case::invalidReference},
        {"engineering pack with a learner source", {uuidNumber(1), uuidNumber(3)}, Case::invalidReference},
    };
    // Both refused lists begin with ID 1, which could be deleted alone. All four records remaining
    // shows that the whole list is checked before anything is lost.
    for (const auto& row : rows)
        EXPECT_EQ(refusal(store->deleteIDs(row.ids)), row.expected) << row.name;
    EXPECT_EQ(fetched().size(), 4u);

    // A repeated ID and an unknown one are tolerated among valid ones: 1 and 4 go, 98 is ignored.
    store->deleteIDs({uuidNumber(1), uuidNumber(4), uuidNumber(1), uuidNumber(98)}).get();
    EXPECT_EQ(fetchedIDs(), (std::vector{uuidNumber(3), uuidNumber(2)}));
}

TEST_F(LearningStore, ExportsTheColumnsWithUnixTimesAndBase64Details) {
    LearningEvidence e = learnerEvidence(1);
    e.recordedAt = {0.5};
    store->recordOne(e).get();
    plantRows(file(), [](SqliteConnection& db) {
        StoredLearningEvidence row = StoredLearningEvidence::from(engineeringEvidence(2));
        // A row without details exports them as an empty string, and the other values then show
        // what the columns hold.
        row.details.reset();
        row.mode = "perform";
        row.assisted = true;
        LearningStoreRows::insert(db, row);
    });
    const std::string details = base64Encode(encodeJson(e));
    // The whole text is compared, so key order and spacing are fixed too. Times move to Unix
    // seconds: 0.5 becomes 978307200.5, and 2 becomes 978307202 with no decimal point. The earlier
    // row comes first, the reverse of fetchAll().
    EXPECT_EQ(store->exportRows().get().json, R"([
  {
    "assisted" : false,
    "details" : ")" + details + R"(",
    "id" : "00000000-0000-4000-8000-000000000001",
    "lessonID" : "first-notes",
    "mode" : "practice",
    "packID" : "a50.curriculum.beginning",
    "packVersion" : "1.0.0",
    "passed" : true,
    "recordedAt" : 978307200.5,
    "skillID" : "steady-pulse"
  },
  {
    "assisted" : true,
    "details" : "",
    "id" : "00000000-0000-4000-8000-000000000002",
    "lessonID" : "first-notes",
    "mode" : "perform",
    "packID" : "a50.acceptance",
    "packVersion" : "1.0.0",
    "passed" : true,
    "recordedAt" : 978307202,
    "skillID" : "steady-pulse"
  }
])");
    // A store with no rows gives a plain pair of brackets, with no line break between them.
    EXPECT_EQ(LocalLearningStore(folder / "empty.store").exportRows().get().json, "[]");
}

// A time no export can write would block the retirement's archive for good.
TEST_F(LearningStore, ATimeThatIsNotFiniteIsRefusedAndADamagedOneIsPassedOverByTheExport) {
    store->recordOne(learnerEvidence(1)).get();
    for (const double time :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        LearningEvidence timeless = learnerEvidence(2);
        timeless.recordedAt = {time};
        // The valid record 3 stands before the bad one in the batch, so the fetch below also shows
        // that nothing was stored ahead of the check.
        EXPECT_EQ(refusal(store->recordMany({learnerEvidence(3), timeless})), Case::invalidFormat) << time;
    }
    EXPECT_EQ(fetchedIDs(), std::vector{uuidNumber(1)});

    // Rows damaged outside the store: one without a time, one with an infinite one.
    plantRows(file(), [](SqliteConnection& db) {
        for (const unsigned n : {4u, 5u}) {
            StoredLearningEvidence row = StoredLearningEvidence::from(learnerEvidence(n));
            row.details.reset();
            // SQLite stores NaN as NULL, which makes row 4 the one without a time; infinity is
            // kept as a number in row 5.
            row.recordedAt = {n == 4 ? std::numeric_limits<double>::quiet_NaN()
                                     : std::numeric_limits<double>::infinity()};
            LearningStoreRows::insert(db, row);
        }
    });
    // The damaged rows are left out and counted instead of failing the export, so record 1 still
    // gets through.
    const ExportedRows exported = store->exportRows().get();
    EXPECT_EQ(exported.skippedRows, 2u);
    EXPECT_EQ(nlohmann::json::parse(exported.json).size(), 1u);
}

TEST_F(LearningStore, ImportsABackupOnceAndRefusesOneThatDoesNotFit) {
    const LearningBackup backup = backupOf({completeEvidence(1), learnerEvidence(2), engineeringEvidence(3)});
    // The result is the number of records added: 3 the first time, and 0 when the same backup
    // comes again and every ID matches an equal record.
    EXPECT_EQ(store->importBackup(backup).get(), 3);
    EXPECT_EQ(store->importBackup(backup).get(), 0);

    LearningEvidence changed = learnerEvidence(2);
    changed.assisted = true;
    EXPECT_EQ(refusal(store->importBackup(backupOf({learnerEvidence(4), changed}))), Case::duplicateEvidence);
    LearningBackup unlisted = backupOf({learnerEvidence(5)});
    // Both packs are removed, so record 5 refers to a pack the backup does not list.
    unlisted.packs.pop_back();
    unlisted.packs.pop_back();
    EXPECT_EQ(refusal(store->importBackup(unlisted)), Case::invalidReference);
    // Still the first three: record 4, valid in itself, was refused along with the changed record
    // 2.
    EXPECT_EQ(fetched().size(), 3u);
}

TEST_F(LearningStore, AFailedSaveLeavesTheStoreAsItWas) {
    store->recordOne(learnerEvidence(1)).get();
    // Cap the file at its current size, so the next batch cannot be written.
    store->withConnectionForTesting([](SqliteConnection& db) { db.execute("PRAGMA max_page_count = 3"); })
        .get();
    // 190 records, from 10 to 199, are too many for the space left in the existing pages.
    std::vector<LearningEvidence> batch;
    for (unsigned n = 10; n < 200; ++n)
        batch.push_back(completeEvidence(n));
    EXPECT_THROW(store->recordMany(batch).get(), StoreError);
    // The engine's words for a full disk, then the learner's: which disk, and what to do.
    try {
        store->importBackup(backupOf(batch)).get();
        ADD_FAILURE() << "a restore into a full store succeeded";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description(),
                  "The learning store could not read or write its records. (database or disk "
                  "is full) The disk that holds \u201c" +
                      file().string() + "\u201d is full: free some space on it and try again.");
    }
    EXPECT_EQ(fetchedIDs(), std::vector{uuidNumber(1)});

    store
        ->withConnectionForTesting(
            [](SqliteConnection& db) { db.execute("PRAGMA max_page_count = 1000000"); })
        .get();
    // The same batch now goes in on the same connection, so the failed attempts left neither rows
    // nor an open transaction behind: 1 + 190 = 191.
    store->recordMany(batch).get();
    EXPECT_EQ(fetched().size(), 191u);
}

TEST_F(LearningStore, RecordingWithACallbackReportsOnceOnTheWorkerWithTheOutcome) {
    struct Report {
        std::thread::id thread;
        std::optional<Case> refusal;
    };
    const auto record = [&](std::vector<LearningEvidence> batch) {
        // Shared with the callback, because the worker may still be inside set_value() when get()
        // returns here and this function drops its own pointer.
        auto promise = std::make_shared<std::promise<Report>>();
        store->recordMany(std::move(batch), [promise](std::exception_ptr failure) {
            // A second report would throw here, on the worker, and end the test program.
            promise->set_value({std::this_thread::get_id(), backupRefusal([&] {
                                    if (failure)
                                        std::rethrow_exception(failure);
                                })});
        });
        return promise->get_future().get();
    };

    const Report stored = record({learnerEvidence(1)});
    EXPECT_NE(stored.thread, std::this_thread::get_id());
    EXPECT_EQ(stored.refusal, std::nullopt);
    // A refusal reaches the callback as an exception pointer; a null pointer, as in the first
    // report, means the batch was stored.
    EXPECT_EQ(record({learnerEvidence(2), learnerEvidence(2)}).refusal, Case::duplicateEvidence);
    EXPECT_EQ(fetchedIDs(), std::vector{uuidNumber(1)});
}

TEST_F(LearningStore, AProcessKilledWhileRecordingLeavesAllOrNoneOfTheBatch) {
    store->recordOne(learnerEvidence(1)).get();
    store.reset(); // no connection may cross the fork

    constexpr unsigned batchSize = 400;
    std::vector<LearningEvidence> batch;
    for (unsigned n = 0; n < batchSize; ++n)
        batch.push_back(completeEvidence(1000 + n));

    // Killed after the k-th insert, before the commit; 0 means the batch runs to its end.
    for (const unsigned killAt : {1u, 150u, batchSize, 0u}) {
        // The child opens its own connection after the fork, and the parent waits for it to end,
        // so the two never use the file together.
        const int status = inChildProcess([&] {
            LocalLearningStore child(file());
            // A small page cache spills uncommitted pages into the log before the end.
            child.withConnectionForTesting([](SqliteConnection& db) { db.execute("PRAGMA cache_size = 8"); })
                .get();
            // Waiting here puts the observer in place before the batch starts. SIGKILL cannot be
            // caught, so the child gets no chance to roll back or close.
            child
                .setInsertObserverForTesting([killAt](std::size_t inserted) {
                    if (inserted == killAt)
                        std::raise(SIGKILL);
                })
                .get();
            child.recordMany(batch).get();
        });
        // Opening the file again has to discard whatever the dead child left uncommitted. This
        // store closes at the end of the loop body, before the next fork.
        LocalLearningStore reopened(file());
        const FetchedEvidence after = reopened.fetchAll().get();
        if (killAt != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << killAt;
            EXPECT_EQ(after.evidence.size(), 1u) << "killed after insert " << killAt;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(after.evidence.size(), batchSize + 1);
        }
        EXPECT_EQ(after.skippedRows, 0u);
        // The batch uses numbers from 1000 up and so has later times, which puts record 1 last in
        // the newest-first order.
        EXPECT_EQ(after.evidence.back(), learnerEvidence(1));
    }
}

TEST(StoredLearningEvidence, ReadsBackFromDetailsBeforeColumns) {
    StoredLearningEvidence row = StoredLearningEvidence::from(completeEvidence(1));
    // Both columns are spoiled while the details stay whole; the record must come back unchanged,
    // which shows that the details win.
    row.packID = "columns.are.ignored";
    row.mode = "nonsense";
    EXPECT_EQ(row.evidence(), completeEvidence(1));

    row.details.reset();
    // With the details gone, the unknown mode left in the column makes the row unreadable.
    EXPECT_EQ(row.evidence(), std::nullopt);
    row.mode = "perform";
    // Read from columns alone, the record takes their pack and mode, and has none of the optional
    // fields that completeEvidence adds.
    LearningEvidence expected = learnerEvidence(1);
    expected.packID = "columns.are.ignored";
    expected.mode = AssessmentMode::perform;
    EXPECT_EQ(row.evidence(), expected);
}

} // namespace
} // namespace tonemoor
