// The retirement over the real stores, killed in a child process at every point where it
// changes something, and finished by the next start in a fresh process.

#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "app/stores/tests/StoreFixtures.h"
#include "core/backup/LearnerContentRetirement.h"
#include "core/backup/tests/RetirementFixtures.h"
#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace LearnerContentRetirement;
namespace fs = std::filesystem;

AttemptRecord attempt(unsigned n, const std::string& packID) {
    return {uuidNumber(n),
            Instant{static_cast<double>(n)},
            packID,
            "1.0.0",
            "check",
            "play",
            "evaluator-1",
            AttemptRecord::Purpose::diagnostic,
            AttemptRecord::Outcome::completed,
            3,
            4};
}

// Everything a retirement leaves behind that a second run must reproduce.
struct Outcome {
    std::map<std::string, std::string> root; // without the archives, the receipt and the stores
    std::map<std::string, std::string> archive;
    std::vector<LearningEvidence> evidence;
    std::string attempts;
    RetirementReceipt receipt; // without its time and archive folder
};

// The test kills processes, not the machine, so flushing to disk proves nothing here; where
// the system offers a folder in memory, the data root lies there, and hundreds of runs do not
// wait on the disk.
std::optional<std::string> inMemoryFolder() {
    return fs::is_directory("/dev/shm") ? std::optional<std::string>("/dev/shm") : std::nullopt;
}

class RetirementEndToEnd : public ::testing::Test {
protected:
    EnvironmentScope inMemory{"TONEMOOR_TEST_ROOT", inMemoryFolder()};
    TemporaryFolder folder;
    TemporaryDirectoryScope temporary{folder / "tmp"};
    fs::path root = Files::canonical(folder.path()) / "root";
    fs::path pristine = folder / "pristine";
    FullLearningBackup backup;
    Inputs inputs;
    Outcome reference;
    std::size_t mutations = 0;

    void SetUp() override {
        buildRetirementRoot(root);
        {
            LocalLearningStore learning(root / LocalLearningStore::fileName);
            LocalAttemptStore attempts(root / LocalAttemptStore::fileName);
            learning.recordMany(retirementProgress().evidence).get();
            attempts.record(attempt(900, acceptancePack)).get();
            attempts.record(attempt(901, beginningPack)).get();

            // What the application hands the retirement.
            LearningBackup progress = retirementProgress();
            progress.evidence = learning.fetchAll().get().evidence;
            backup = FullLearningBackup::build(root, progress, {{"metronomeGain", "0.25"}}, Instant{5});
            const AttemptExport exported = attempts.exportJSON().get();
            InMemoryPreferenceStore preferences;
            preferences.setNumber("metronomeGain", 0.25);
            preferences.setBoolean("showTargets", true);
            inputs = {exported.ids,
                      encodedDiagnosticStore(exported.json, learning.exportRows().get()),
                      preferencesPropertyList(preferences), retirementAppVersion, retirementCapabilities};
        }
        // Every stored attempt goes, a learner pack's as well: the export keeps them all.
        ASSERT_EQ(inputs.diagnosticIDs, (std::vector<Uuid>{uuidNumber(900), uuidNumber(901)}));
        Files::copyTree(root, pristine);

        {
            Files::FaultHookScope counter([&](FileOperation operation, const fs::path&) {
                mutations += isMutation(operation) ? 1 : 0;
                return 0;
            });
            startUp(true);
        }
        reference = outcome();
        ASSERT_EQ(reference.evidence.size(), 2u);
        ASSERT_GT(mutations, 40u);
        RecordProperty("mutations", static_cast<int>(mutations));
    }

    void reset() {
        fs::remove_all(root);
        fs::remove_all(folder / "tmp");
        fs::create_directories(folder / "tmp");
        fs::copy(pristine, root, fs::copy_options::recursive);
    }

    // The application's start with retirement asked for: a pending journal is finished
    // first; otherwise, when asked, the retirement runs.
    RetirementReceipt startUp(bool retireContent, const std::function<void(Boundary)>& boundaryReached = {}) {
        LocalLearningStore learning(root / LocalLearningStore::fileName);
        LocalAttemptStore attempts(root / LocalAttemptStore::fileName);
        const Operations operations{[&](const std::vector<Uuid>& ids) { learning.deleteIDs(ids).get(); },
                                    [&](const std::vector<Uuid>& ids) { attempts.deleteIDs(ids).get(); },
                                    [&] { return learning.fetchAll().get().evidence; }, boundaryReached};
        if (hasPendingJournal(root))
            return resume(root, operations);
        if (!retireContent)
            throw std::logic_error("nothing to finish");
        return retire(root, backup, inputs, operations);
    }

    Outcome outcome() const {
        Outcome result;
        result.root = rootContent(root);
        std::erase_if(result.root,
                      [](const auto& item) { return item.first.find(".store") != std::string::npos; });
        const auto receipt = readReceipt(root);
        if (!receipt)
            return result;
        for (const char* name :
             {"complete-backup.json", "support-files.json", "diagnostic-store.json", "preferences.plist"})
            result.archive[name] = snapshot(receipt->archivePath).at(name);
        result.archive["receipt.json"] = snapshot(receipt->archivePath).at("receipt.json") ==
                                                 snapshot(root).at("learner-retirement-v1-receipt.json")
                                             ? "same as the root's"
                                             : "different";
        result.receipt = timeless(*receipt);
        result.receipt.archivePath.clear();
        LocalLearningStore learning(root / LocalLearningStore::fileName);
        LocalAttemptStore attempts(root / LocalAttemptStore::fileName);
        result.evidence = learning.fetchAll().get().evidence;
        result.attempts = attempts.exportJSON().get().json;
        return result;
    }

    // Runs the retirement in a child that ends itself where `arrange` says, then starts
    // again here, as the next launch of the application would.
    void dieInChildThenStartAgain(const std::function<void()>& arrange, const std::string& where) {
        ASSERT_EQ(exitStatusOfDyingChild(arrange), 0) << where; // it died where it was told
        EXPECT_NO_THROW(startUp(true)) << where;
        EXPECT_FALSE(hasPendingJournal(root)) << where;
        const Outcome now = outcome();
        EXPECT_EQ(now.root, reference.root) << where;
        EXPECT_EQ(now.archive, reference.archive) << where;
        EXPECT_EQ(now.evidence, reference.evidence) << where;
        EXPECT_EQ(now.attempts, reference.attempts) << where;
        EXPECT_EQ(now.receipt, reference.receipt) << where;
    }
};

TEST_F(RetirementEndToEnd, ADeathAtEachBoundaryIsFinishedByTheNextStart) {
    for (Boundary boundary : allCases<Boundary>()) {
        reset();
        dieInChildThenStartAgain(
            [&] {
                startUp(true, [&](Boundary reached) {
                    if (reached == boundary)
                        ::_exit(0);
                });
            },
            std::string(toRaw(boundary)));
    }
}

TEST_F(RetirementEndToEnd, ADeathBeforeEachFileChangeIsFinishedByTheNextStart) {
    for (std::size_t k = 1; k <= mutations; ++k) {
        reset();
        dieInChildThenStartAgain(
            [&] {
                std::size_t seen = 0;
                Files::FaultHookScope crash([&](FileOperation operation, const fs::path&) {
                    if (isMutation(operation) && ++seen == k)
                        ::_exit(0);
                    return 0;
                });
                startUp(true);
            },
            "death before file change " + std::to_string(k));
    }
}

TEST_F(RetirementEndToEnd, AFinishedRetirementIsNotRepeated) {
    const auto before = snapshot(root);
    const RetirementReceipt receipt = startUp(true);
    EXPECT_EQ(timeless(receipt), timeless(*readReceipt(root)));
    EXPECT_EQ(snapshot(root), before);
    EXPECT_EQ(reference.receipt.removedDiagnosticIDs, (std::vector<Uuid>{uuidNumber(900), uuidNumber(901)}));
    EXPECT_EQ(reference.archive.at("receipt.json"), "same as the root's");
}

} // namespace
} // namespace tonemoor
