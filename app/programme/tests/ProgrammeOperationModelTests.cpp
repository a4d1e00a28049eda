// The operating report over the shipped programme: the record it builds, the gate, and a
// failed save that keeps its identity until it is saved or discarded.

#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/programme/ProgrammeOperationModel.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/stores/LocalLearningStore.h"
#include "core/content/ProgrammeFluency.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using Model = ProgrammeOperationModel;
const Instant earlier{699'999'000}; // before the fixture clock's time
// Compared word for word after the model's failure prefix, so the curly apostrophe and the full
// stop matter.
constexpr const char* refusal = "Complete the function’s guided application first and finish any pending save.";

// The members build on each other in declaration order: packs, programme, function, task, then the
// applied evidence. Moving one above something it reads would use it before it exists. Each test
// gets a fresh fixture, and with it an empty store and a zero count.
class OperatingReport : public ::testing::Test, public testing::CoordinatorFixture {
public:
    std::vector<ContentPack> packs = testing::loadShipped();
    const ProgrammeDefinition programme = *testing::programmeCarrier(packs).programme;
    // Takes the first function whose independent task is not played, because a played brief is
    // proved by a take and not by an operating report.
    const A50FunctionCoverage function = [this] {
        for (const auto& f : programme.functions)
            if (testing::programmeTask(programme, f.independentTaskID).kind != LearningEvidenceKind::liveNote)
                return f;
        throw std::runtime_error("no operating function");
    }();
    const ProgrammeTaskDefinition task = testing::programmeTask(programme, function.independentTaskID);
    std::vector<LearningEvidence> applied{testing::stepPass(packs, function.application, earlier)};
    // Declared before the store so that the folder exists when the store opens its file and is
    // removed only after the store is destroyed.
    testing::TemporaryFolder storeFolder;
    LocalLearningStore store{storeFolder / "learning.store"};
    int saved = 0;

    OperatingReport() { coordinator->markLibraryReady(); }

    std::unique_ptr<Model> make(std::vector<LearningEvidence> evidence, LocalLearningStore* into) {
        return std::make_unique<Model>(task, programme, packs, std::move(evidence), into, *coordinator,
                                       [this] { ++saved; });
    }
    // Saving is asynchronous, so the event loop runs until the model is no longer saving. That
    // happens on failure too: callers must check the message or the pending report to learn which
    // it was.
    void confirm(Model& model) {
        model.save();
        testing::runEventsUntil([&] { return !model.saving(); });
    }
    // Reads the store afresh on each call and blocks until the result is there, so the checks see
    // what was written and not what the model remembers.
    std::vector<LearningEvidence> stored() { return store.fetchAll().get().evidence; }
};

TEST_F(OperatingReport, AnUnguidedAndAGuidedReportAreSavedAsTheGateDemands) {
    auto model = make(applied, &store);
    EXPECT_TRUE(model->unlocked());
    EXPECT_FALSE(model->showsLockedText());
    EXPECT_EQ(model->primaryLabel(), "I completed this specific brief");
    EXPECT_TRUE(model->instructions().empty());
    confirm(*model);
    EXPECT_EQ(model->message(), std::optional<std::string>("Saved as self-confirmed operating confidence. A "
                                                           "distinct later-day return is needed for retained status."));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(model->pending(), std::nullopt);
    ASSERT_EQ(stored().size(), 1u);
    const LearningEvidence plain = stored().front();
    EXPECT_FALSE(plain.assisted);
    // An empty list is expected here, not a missing one: the report states that no help was used.
    EXPECT_EQ(plain.assistanceReasons, std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    // A report stands alone, so its own id also serves as its run and its pass, and the
    // idempotency key is built from the same id.
    EXPECT_EQ(plain.runID, plain.id);
    EXPECT_EQ(plain.passID, plain.id);
    EXPECT_EQ(plain.idempotencyKey, "programme:" + task.id + ":" + plain.id.text());
    EXPECT_EQ(plain.recordedAt, clock.now());
    EXPECT_EQ(plain.stepID, task.id);
    EXPECT_EQ(plain.skillID, task.id);
    EXPECT_EQ(plain.programmeTaskID, task.id);
    EXPECT_EQ(plain.partID, "both");
    EXPECT_EQ(plain.kind, task.kind);
    EXPECT_EQ(plain.source, LearningEvidenceSource::programmeOperation);
    EXPECT_EQ(plain.sectionID, std::nullopt);
    EXPECT_EQ(plain.noteAccuracy, std::nullopt);
    EXPECT_TRUE(ProgrammeFluency::isLocalDayConsistent(plain));
    // It counts: the function is now independent.
    std::vector<LearningEvidence> after = applied;
    // The status is worked out from the application evidence and the report together, as they
    // would stand in the learner's history.
    after.push_back(plain);
    EXPECT_EQ(ProgrammeFluency::functionStatus(function, programme, after, packs, clock.now()),
              ProgrammeStatus::independent);

    // The instructions mark the next report guided, for the rest of the sheet's life.
    model->showInstructions();
    EXPECT_EQ(model->primaryLabel(), "I tried this with guidance");
    ASSERT_FALSE(model->instructions().empty());
    EXPECT_EQ(model->instructions().back(), "Recovery: " + task.recovery);
    clock.advance(std::chrono::seconds(5));
    confirm(*model);
    EXPECT_EQ(model->message(), std::optional<std::string>("Saved as guided operating practice. You can return "
                                                           "without the instructions."));
    ASSERT_EQ(stored().size(), 2u);
    // Picks the second record by its id, so the test does not depend on the order in which the
    // store returns records.
    const LearningEvidence guided = stored().front().id == plain.id ? stored().back() : stored().front();
    EXPECT_NE(guided.id, plain.id);
    EXPECT_TRUE(guided.assisted);
    EXPECT_EQ(guided.assistanceReasons, std::optional<std::vector<std::string>>({"operating-reference"}));
    EXPECT_TRUE(model->usedHelp());
}

TEST_F(OperatingReport, AFailedSaveKeepsTheReportAndItsRetryStoresItOnce) {
    auto model = make(applied, &store);
    // A running library operation makes the coordinator refuse the save, which gives a failure
    // without damaging the store.
    ASSERT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    model->save(); // pressed just as the backup began
    testing::runEventsUntil([&] { return !model->saving(); });
    EXPECT_EQ(model->message(), std::optional<std::string>(std::string(Model::failurePrefix) + refusal));
    ASSERT_TRUE(model->pending());
    // A copy, because the pending report is cleared once the retry succeeds and the stored record
    // is compared with it afterwards.
    const LearningEvidence first = *model->pending();
    EXPECT_EQ(model->primaryLabel(), "Retry saving this report");
    EXPECT_TRUE(model->showsDiscard());
    EXPECT_FALSE(model->canDismiss());
    EXPECT_FALSE(model->instructionsEnabled());
    // Busy means locked: the button waits, the explanation shows.
    EXPECT_FALSE(model->primaryEnabled());
    EXPECT_TRUE(model->showsLockedText());
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(stored().empty());

    coordinator->endLibraryOperation();
    // Moves the clock so that a report rebuilt on retry would carry a later time. Equality with
    // the first attempt then proves that the pending record itself was sent again.
    clock.advance(std::chrono::minutes(3));
    EXPECT_TRUE(model->primaryEnabled());
    confirm(*model);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(model->canDismiss());
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front(), first); // same identity, key, time and day as the first attempt
    EXPECT_LT(first.recordedAt, clock.now());
}

TEST_F(OperatingReport, DiscardingStartsANewIdentityAndALockedTaskStillDiscards) {
    auto model = make(applied, &store);
    ASSERT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    confirm(*model);
    // Taken before discarding, which empties the pending report. The next save must use another id
    // and therefore another idempotency key.
    const Uuid first = model->pending()->id;
    model->discardPending();
    EXPECT_EQ(model->pending(), std::nullopt);
    EXPECT_EQ(model->message(), std::nullopt);
    EXPECT_TRUE(model->canDismiss());
    coordinator->endLibraryOperation();
    confirm(*model);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_NE(stored().front().id, first);
    EXPECT_NE(stored().front().idempotencyKey, "programme:" + task.id + ":" + first.text());

    // Without application evidence the task is locked and nothing can be confirmed.
    auto locked = make({}, &store);
    EXPECT_FALSE(locked->unlocked());
    EXPECT_FALSE(locked->primaryEnabled());
    EXPECT_TRUE(locked->showsLockedText());
    EXPECT_EQ(std::string(Model::lockedText),
              "Complete this function’s guided application first. Its link is on the previous page.");

    // Without a store the button is disabled and a press does nothing.
    auto storeless = make(applied, nullptr);
    // The evidence is the same that unlocks the other models, so the null store alone disables the
    // button.
    EXPECT_FALSE(storeless->primaryEnabled());
    storeless->save();
    // No event loop is needed before these checks: the press must leave neither a save under way
    // nor a pending report.
    EXPECT_FALSE(storeless->saving());
    EXPECT_EQ(storeless->pending(), std::nullopt);
}

// Calls the coordinator directly, because the report must be built with a chosen earlier time
// while the gate judges it at the clock's later one.
TEST_F(OperatingReport, APendingReportBuiltBeforeMidnightPassesTheGateAfterIt) {
    const ContentPack& pack = *std::find_if(packs.begin(), packs.end(),
                                            [&](const ContentPack& p) { return p.manifest.id == task.packID; });
    const Instant beforeMidnight{700'000'000};
    const LearningEvidence report = Model::buildReport(task, pack, false, beforeMidnight, Uuid::generate());
    // 86,400 seconds is 24 hours, which moves the clock to the next date without working out where
    // midnight falls in the machine's zone.
    clock.setNow(Instant{700'000'000 + 86'400});
    std::string outcome;
    // The lambda has a name because its captures live in the lambda object and not in the
    // coroutine, so it must still exist when the coroutine resumes after the save.
    const auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await coordinator->saveProgrammeReport(report, task, programme, applied, packs, store);
            outcome = "saved";
        } catch (const std::exception& error) {
            // A refusal is turned into text, so the wait below ends either way and a failing
            // comparison shows the reason.
            outcome = error.what();
        }
    };
    auto saving = run();
    testing::runEventsUntil([&] { return !outcome.empty(); });
    EXPECT_EQ(outcome, "saved");
    // The record keeps the day on which it was built, not the day on which it was saved.
    EXPECT_EQ(stored().front().localDay, report.localDay);
}

} // namespace
} // namespace tonemoor
