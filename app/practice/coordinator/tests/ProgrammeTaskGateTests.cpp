/*
 * Checks when the coordinator opens a programme task and when it stores the report of one. The
 * fixture supplies a programme, its packs and a ready library; the tests take one thing away at a
 * time and look at the answer, so a case fails for a single reason. Reports go through a coroutine
 * into a real store in a temporary folder, and the event loop has to run until the save ends.
 * Saves in flight and library operations exclude each other, which is why the tests check the
 * reservation count as well as the outcome.
 */
#include "app/practice/coordinator/tests/CoordinatorFixture.h"

#include "app/practice/lesson/InstalledLessonState.h"
#include "app/stores/LocalLearningStore.h"
#include "app/stores/Sqlite.h"
#include "core/base/Calendar.h"
#include "core/content/ProgrammeFluency.h"
#include "core/content/tests/ProgrammeFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace tonemoor {
namespace {

using testing::ProgrammeFixture;
using Evidence = std::vector<LearningEvidence>;

// The gate gives this one text for all its refusals, so a test can tell them from an error raised
// by the store itself.
constexpr const char* refusalText =
    "Complete the function’s guided application first and finish any pending save.";
const std::string route = ProgrammeFixture::packID;
const Instant earlier{699'999'000}; // before the fixture clock's wall time

// A passed confirmation of a lesson step, as the lesson records it.
LearningEvidence stepConfirmation(const std::string& stepID) {
    LearningEvidence e;
    e.id = Uuid::generate();
    e.packID = route;
    e.packVersion = "1.2.0";
    e.skillID = "operate";
    e.lessonID = "operations";
    e.recordedAt = earlier;
    e.passed = true;
    e.kind = LearningEvidenceKind::hardwareConfirmed;
    e.stepID = stepID;
    e.source = LearningEvidenceSource::manualConfirmation;
    return e;
}

// An unassisted passed take crediting the playing lesson's skill.
LearningEvidence performTake() {
    // Pack, version, time and the passed flag come from the confirmation. The liveNote kind
    // answers the "live-note" requirement that the fixture puts on the second skill.
    LearningEvidence e = stepConfirmation("perform");
    e.skillID = "perform-skill";
    e.lessonID = "performance";
    e.kind = LearningEvidenceKind::liveNote;
    e.mode = AssessmentMode::perform;
    e.source = LearningEvidenceSource::timedPerformance;
    return e;
}

// The operating report of an independent task that every check admits.
LearningEvidence report(const std::string& taskID) {
    // The task's id appears three times, as skill, step and programme task, and the source pack
    // and version repeat the pack's own. The refusal cases below break these agreements one by
    // one.
    LearningEvidence e;
    e.id = Uuid::generate();
    e.packID = route;
    e.packVersion = "1.2.0";
    e.skillID = taskID;
    e.lessonID = "operations";
    e.recordedAt = earlier;
    e.mode = AssessmentMode::perform;
    e.passed = true;
    e.kind = LearningEvidenceKind::hardwareConfirmed;
    e.stepID = taskID;
    e.passID = Uuid::generate();
    e.partID = "both";
    e.sourcePackID = route;
    e.sourcePackVersion = "1.2.0";
    e.completed = true;
    e.source = LearningEvidenceSource::programmeOperation;
    e.programmeTaskID = taskID;
    e.timeZoneIdentifier = "Europe/Berlin";
    // The day is derived from the same instant and zone that the record carries. Changing the zone
    // alone leaves a day that no longer belongs to it.
    e.localDay = ProgrammeFluency::localDay(earlier, *Calendar::named("Europe/Berlin"));
    return e;
}

class ProgrammeTaskGate : public ::testing::Test, public testing::CoordinatorFixture {
public:
    ProgrammeFixture f = ProgrammeFixture::make();
    // Members are initialised in the order they are declared: the function id needs the programme,
    // and the two members below are built from the id. Keep this order.
    std::string function = f.programme.functions.front().id;
    std::string operating = function + "-independent";
    Evidence applied{stepConfirmation(function + "-apply")};

    ProgrammeTaskGate() {
        // Tests that rebuild the programme lose this requirement and must set it again.
        f.pack().skills[1].evidenceRequirements = {"live-note"};
        coordinator->markLibraryReady();
    }
    bool unlocked(const ProgrammeTaskDefinition& task, const Evidence& evidence) {
        return coordinator->isProgrammeTaskUnlocked(task, f.programme, evidence, f.packs);
    }

    // What saving the report ended with: "saved", or the error's text.
    std::string save(const LearningEvidence& record, LocalLearningStore& store) {
        // An empty outcome means the save is still running, so both ways out of the coroutine
        // store a text.
        std::string outcome;
        // The coroutine reaches its captures through this lambda object, so the lambda must
        // outlive it. Keeping it in a named variable and waiting below before returning ensures
        // that.
        const auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await coordinator->saveProgrammeReport(record, f.task(operating), f.programme, applied,
                                                          f.packs, store);
                outcome = "saved";
            } catch (const std::exception& error) {
                outcome = error.what();
            }
        };
        auto task = run();
        testing::runEventsUntil([&] { return !outcome.empty(); });
        return outcome;
    }
};

TEST_F(ProgrammeTaskGate, APlayingTaskOpensOnceItsLessonsSkillsAreReadyAndTheLibraryIsIdle) {
    // A copy, because the loop below replaces the whole programme fixture while still using this
    // task.
    const ProgrammeTaskDefinition task = f.task("play-piece");
    EXPECT_FALSE(unlocked(task, {}));
    EXPECT_TRUE(unlocked(task, {performTake()}));

    struct Case {
        const char* name;
        bool unlocks;
        // A change may touch the coordinator and the packs through the fixture, or just the task,
        // which is the loop's own copy.
        std::function<void(ProgrammeTaskGate&, ProgrammeTaskDefinition&)> change;
    };
    const Case cases[] = {
        {"the library is not ready", false,
         [](ProgrammeTaskGate& g, auto&) { g.coordinator->reportLibraryProblem("Packs are missing."); }},
        {"a backup runs", false,
         [](ProgrammeTaskGate& g, auto&) {
             g.coordinator->beginLibraryOperation("Preparing complete backup…");
         }},
        {"the packs form no registry", false,
         [](ProgrammeTaskGate& g, auto&) {
             // The dependency names a pack that is not among the packs, so they cannot be resolved
             // together.
             g.f.pack().manifest.dependencies = std::vector<PackDependency>{{"a50.missing", "1.0.0"}};
         }},
        {"the task's pack is not installed", false,
         [](auto&, ProgrammeTaskDefinition& t) { t.packID = "a50.other"; }},
        {"the task's lesson is missing", false,
         [](auto&, ProgrammeTaskDefinition& t) { t.lessonID = "missing"; }},
        {"its step plays no part", true, [](auto&, ProgrammeTaskDefinition& t) { t.stepID = "missing"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have altered the packs or left a library operation running, so both
        // the programme and the coordinator start anew. The requirement is set again because the
        // new fixture does not carry it.
        f = ProgrammeFixture::make();
        f.pack().skills[1].evidenceRequirements = {"live-note"};
        restart();
        coordinator->markLibraryReady();
        ProgrammeTaskDefinition changed = task;
        c.change(*this, changed);
        EXPECT_EQ(unlocked(changed, {performTake()}), c.unlocks);
    }

    // A lesson without outcome skills needs no evidence.
    f.lesson("performance").outcomeSkills.clear();
    // This relies on the last case having changed nothing but its copy of the task: the library is
    // still ready and the packs still resolve.
    EXPECT_TRUE(unlocked(task, {}));
}

TEST_F(ProgrammeTaskGate, AnOperatingTaskNeedsTheApplicationOfEveryFunctionThatNamesIt) {
    EXPECT_FALSE(unlocked(f.task(operating), {}));
    EXPECT_TRUE(unlocked(f.task(operating), applied));
    // Recall tasks are named by no function as their independent task.
    EXPECT_FALSE(unlocked(f.task(function + "-recall"), applied));

    A50FunctionCoverage& second = f.programme.functions[1];
    // Now two functions name the same independent task. The first function's confirmation, enough
    // a moment ago, covers one of the two, and the task stays locked until the second is added.
    second.independentTaskID = operating;
    EXPECT_FALSE(unlocked(f.task(operating), applied));
    Evidence both = applied;
    both.push_back(stepConfirmation(second.id + "-apply"));
    EXPECT_TRUE(unlocked(f.task(operating), both));
}

TEST_F(ProgrammeTaskGate, AReportIsAdmittedOnlyWhenItIsExactlyThisTasksOperatingPass) {
    using Change = std::function<void(LearningEvidence&)>;
    // Each change is applied to a fresh report that would otherwise be accepted. The time case
    // uses 700'000'001, whereas the untouched report is dated 699'999'000.
    const std::pair<const char*, Change> refusals[] = {
        {"another task", [](auto& e) { e.programmeTaskID = "other"; }},
        {"no task", [](auto& e) { e.programmeTaskID.reset(); }},
        {"another source", [](auto& e) { e.source = LearningEvidenceSource::manualConfirmation; }},
        {"another step", [](auto& e) { e.stepID = "other"; }},
        {"no kind", [](auto& e) { e.kind.reset(); }},
        {"another kind", [](auto& e) { e.kind = LearningEvidenceKind::selfConfirmed; }},
        {"another pack", [](auto& e) { e.packID = "a50.other"; }},
        {"another skill", [](auto& e) { e.skillID = "operate"; }},
        {"another lesson", [](auto& e) { e.lessonID = "performance"; }},
        {"practice mode", [](auto& e) { e.mode = AssessmentMode::practice; }},
        {"not completed", [](auto& e) { e.completed.reset(); }},
        {"no pass", [](auto& e) { e.passID.reset(); }},
        {"no part", [](auto& e) { e.partID.reset(); }},
        {"one hand", [](auto& e) { e.partID = "left"; }},
        {"a section", [](auto& e) { e.sectionID = "verse"; }},
        {"recorded a second from now", [](auto& e) { e.recordedAt = Instant{700'000'001}; }},
        {"a version that does not count",
         [](auto& e) {
             // Both versions move together, so they still agree and the refusal can come only from
             // the version being too old to count. The case of another source version tests the
             // disagreement.
             e.packVersion = "0.9.0";
             e.sourcePackVersion = "0.9.0";
         }},
        {"no source pack", [](auto& e) { e.sourcePackID.reset(); }},
        {"another source version", [](auto& e) { e.sourcePackVersion = "1.1.0"; }},
        {"a local day of another zone", [](auto& e) { e.timeZoneIdentifier = "Pacific/Kiritimati"; }},
    };
    testing::TemporaryFolder storeFolder;
    // Declared after its folder, so the store is destroyed before the folder is.
    LocalLearningStore store(storeFolder / "learning.store");
    for (const auto& [name, change] : refusals) {
        SCOPED_TRACE(name);
        LearningEvidence record = report(operating);
        change(record);
        EXPECT_EQ(save(record, store), refusalText);
        EXPECT_EQ(coordinator->evidenceSavesInFlight(), 0);
    }
    EXPECT_TRUE(store.fetchAll().get().evidence.empty());

    // An older compatible version counts.
    LearningEvidence older = report(operating);
    // Again both versions change, to keep pack and source pack equal. This save makes the first
    // row of the two counted below.
    older.packVersion = "1.1.0";
    older.sourcePackVersion = "1.1.0";
    EXPECT_EQ(save(older, store), "saved");

    // The reservation is held while the store writes, so no backup can start meanwhile.
    const LearningEvidence accepted = report(operating);
    std::string outcome;
    const auto run = [&]() -> QCoro::Task<void> {
        co_await coordinator->saveProgrammeReport(accepted, f.task(operating), f.programme, applied, f.packs,
                                                  store);
        outcome = "saved";
    };
    // The store takes the report only when the test lets it: its worker may otherwise have
    // written it before the save is looked at, on a starved machine.
    std::promise<void> letStoreGo;
    // The callback blocks the store's connection until the promise is fulfilled. The shared future
    // keeps the lambda copyable, which one holding a plain future would not be.
    auto storeHeld = store.withConnectionForTesting(
        [goes = letStoreGo.get_future().share()](SqliteConnection&) { goes.wait(); });
    auto task = run();
    // The coroutine has run up to its first suspension by now, so the reservation must already
    // have been taken before the store is awaited.
    EXPECT_EQ(coordinator->evidenceSavesInFlight(), 1);
    EXPECT_FALSE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    // The promise has to be fulfilled before waiting on the held callback; the other way round,
    // the two would wait for each other.
    letStoreGo.set_value();
    storeHeld.get();
    testing::runEventsUntil([&] { return !outcome.empty(); });
    EXPECT_EQ(coordinator->evidenceSavesInFlight(), 0);
    EXPECT_EQ(store.fetchAll().get().evidence.size(), 2u);

    // A retry of the same report is accepted without a second row; a changed one is the
    // store's own refusal, and the reservation is released either way.
    EXPECT_EQ(save(accepted, store), "saved");
    // The copy keeps the accepted report's id but differs in content, so it can be neither a new
    // row nor a plain retry.
    LearningEvidence altered = accepted;
    altered.noteAccuracy = 0.5;
    const std::string refused = save(altered, store);
    EXPECT_NE(refused, "saved");
    // The text must also differ from the gate's, which shows that the report passed the gate and
    // was turned down further on.
    EXPECT_NE(refused, refusalText);
    EXPECT_EQ(coordinator->evidenceSavesInFlight(), 0);
    EXPECT_EQ(store.fetchAll().get().evidence.size(), 2u);

    // While the library is busy nothing is admitted.
    ASSERT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    EXPECT_EQ(save(report(operating), store), refusalText);
}

TEST_F(ProgrammeTaskGate, OnlyAPlayingTaskOpensItsLessonAtTheStep) {
    // The evidence passed here does unlock this task, as an earlier test shows, so the refusal is
    // due to the kind of task and not to a lock.
    EXPECT_FALSE(coordinator->openProgrammeTaskStep(f.task(operating), f.programme, applied, f.packs));
    EXPECT_FALSE(
        coordinator->openProgrammeTaskStep(f.task("play-piece"), f.programme, {}, f.packs)); // locked
    EXPECT_TRUE(coordinator->lessonStates().empty());
}

} // namespace
} // namespace tonemoor
