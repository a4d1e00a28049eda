/*
 * Tests the attempts store against a real file in a temporary folder: what it counts, what it
 * exports and what it deletes. Records go in through record(), or straight into the file through
 * plantRows(), and come back as counts, IDs and JSON text. Store calls return futures, so a step
 * calls get() before the next one relies on its effect.
 */
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/tests/StoreFixtures.h"
#include "core/backup/LearningBackup.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// Builds a completed diagnostic whose ID and time both come from n, so a test changes just the
// fields it is about.
AttemptRecord attempt(unsigned n, std::string packID = "a50.acceptance") {
    return {uuidNumber(n),
            Instant{static_cast<double>(n)},
            std::move(packID),
            "1.0.0",
            "count-in",
            "play-phrase",
            "evaluator-3",
            AttemptRecord::Purpose::diagnostic,
            AttemptRecord::Outcome::completed,
            5,
            6};
}

class AttemptStore : public ::testing::Test {
protected:
    std::int64_t count(const std::string& evaluatorVersion = "evaluator-3") {
        return store->countCompletedDiagnostics("a50.acceptance", "1.0.0", "play-phrase", evaluatorVersion)
            .get();
    }

    // Declared before the store, so the folder exists when the store opens and the store closes
    // before the folder goes.
    TemporaryFolder folder;
    std::unique_ptr<LocalAttemptStore> store = std::make_unique<LocalAttemptStore>(folder / "attempts.store");
};

TEST_F(AttemptStore, CountsCompletedDiagnosticsOfAStepAcrossLessons) {
    EXPECT_EQ(store->record(attempt(1)).get(), 1);
    // A second recording of the same ID changes nothing, even with other fields.
    AttemptRecord again = attempt(1);
    again.outcome = AttemptRecord::Outcome::interrupted;
    EXPECT_EQ(store->record(again).get(), 1);

    AttemptRecord otherLesson = attempt(2);
    otherLesson.lessonID = "another-lesson";
    AttemptRecord interrupted = attempt(3);
    interrupted.outcome = AttemptRecord::Outcome::interrupted;
    AttemptRecord learning = attempt(4);
    learning.purpose = AttemptRecord::Purpose::learning;
    AttemptRecord otherEvaluator = attempt(5);
    otherEvaluator.evaluatorVersion = "evaluator-4";
    // The other lesson shares pack, version, step and evaluator with the first attempt, so it
    // makes 2. The interrupted and the learning attempt leave it at 2. The last one is counted
    // under evaluator-4, where it is the first.
    EXPECT_EQ(store->record(otherLesson).get(), 2);
    EXPECT_EQ(store->record(interrupted).get(), 2);
    EXPECT_EQ(store->record(learning).get(), 2);
    EXPECT_EQ(store->record(otherEvaluator).get(), 1);

    // The new store opens before the assignment closes the old one. Its counts have to come from
    // the file.
    store = std::make_unique<LocalAttemptStore>(folder / "attempts.store");
    EXPECT_EQ(count(), 2);
    // Evaluator versions match by exact case.
    EXPECT_EQ(count("Evaluator-3"), 0);
}

TEST_F(AttemptStore, ExportsEveryRowWithTheIDsOfAllStoredAttempts) {
    const AttemptExport empty = store->exportJSON().get();
    EXPECT_EQ(empty.json, "[]");
    EXPECT_TRUE(empty.ids.empty());

    AttemptRecord first = attempt(1);
    first.recordedAt = {0.25};
    store->record(first).get();
    store->record(attempt(2, "a50.curriculum.beginning")).get();
    plantRows(folder / "attempts.store", [](SqliteConnection& db) {
        StoredAttempt row = StoredAttempt::from(attempt(3));
        row.outcome = "abandoned";
        AttemptStoreRows::insert(db, row);
        AttemptStoreRows::insert(db, StoredAttempt::from(attempt(4, "a50.execution.worldone")));
    });

    const AttemptExport exported = store->exportJSON().get();
    // A learner pack's attempt and one with an unknown outcome are stored attempts too.
    EXPECT_EQ(exported.ids, (std::vector{uuidNumber(1), uuidNumber(2), uuidNumber(3), uuidNumber(4)}));
    const nlohmann::json rows = nlohmann::json::parse(exported.json);
    // Stops here on a wrong size, because rows[2] below would read past the end.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2]["outcome"], "abandoned");
    const std::string firstRow = R"([
  {
    "acceptedNotes" : 5,
    "evaluatorVersion" : "evaluator-3",
    "id" : "00000000-0000-4000-8000-000000000001",
    "lessonID" : "count-in",
    "outcome" : "completed",
    "packID" : "a50.acceptance",
    "packVersion" : "1.0.0",
    "purpose" : "diagnostic",
    "recordedAt" : 978307200.25,
    "stepID" : "play-phrase",
    "targetNotes" : 6
  },)";
    // Comparing the text through the first comma pins key order, spacing and the time: 0.25
    // becomes 978307200.25, the offset to Unix time.
    EXPECT_EQ(exported.json.substr(0, firstRow.size()), firstRow);
}

TEST_F(AttemptStore, DeletesTheGivenAttemptsWhateverTheirPack) {
    AttemptRecord learning = attempt(2);
    learning.purpose = AttemptRecord::Purpose::learning;
    for (const AttemptRecord& a : {attempt(1), learning, attempt(3, "a50.curriculum.beginning")})
        store->record(a).get();

    store->deleteIDs({uuidNumber(99)}).get(); // no such attempt: nothing happens
    EXPECT_EQ(store->exportJSON().get().ids.size(), 3u);

    // Purpose, outcome and pack are not examined when deleting.
    store->deleteIDs({uuidNumber(1), uuidNumber(3), uuidNumber(3)}).get();
    // Naming an ID twice in one call does no harm: 1 and 3 go, 2 stays.
    EXPECT_EQ(store->exportJSON().get().ids, std::vector{uuidNumber(2)});
    EXPECT_EQ(nlohmann::json::parse(store->exportJSON().get().json).size(), 1u);
}

} // namespace
} // namespace tonemoor
