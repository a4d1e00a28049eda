// The content library and the backup panel over the root window, end to end: the real
// coordinator, stores and pack library on a temporary support root, the shipped course
// installed from the build's resources, and file panels answered as the learner would.

#include "app/home/DashboardSnapshot.h"
#include "app/library/LibraryOperations.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/shell/library/RootLibrary.h"
#include "app/shell/root/RootController.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/CourseFixtures.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "core/base/ContentHash.h"
#include "core/base/InMemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;

// Every file below the folder, by path, with the digest of its contents.
std::map<std::string, std::string> digests(const fs::path& folder) {
    std::map<std::string, std::string> result;
    if (!fs::exists(folder))
        return result;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            result[fs::relative(entry.path(), folder).string()] = ContentHash::sha256Hex(bytes);
        }
    return result;
}

class RootLibraryEndToEnd : public ::testing::Test, public testing::CoordinatorFixture {
public:
    void SetUp() override {
        ASSERT_TRUE(resources.has_value()) << "the build has no share/tonemoor";
        profile.supportRoot = supportRoot;
        fs::create_directories(supportRoot);
        openStores();
        makeRoot();
        finish(root->prepareLibrary(false));
        ASSERT_TRUE(coordinator->libraryReady());
    }

    void openStores() {
        learningStore = std::make_unique<LocalLearningStore>(supportRoot / "learning.store");
        attemptStore = std::make_unique<LocalAttemptStore>(supportRoot / "attempts.store");
    }

    void makeRoot() {
        root.reset();
        RootServices services;
        services.practice = coordinator.get();
        services.learningStore = learningStore.get();
        services.attemptStore = attemptStore.get();
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
        services.resourcesFolder = resources;
        root = std::make_unique<RootController>(std::move(services));
        operations().setPanels(panels);
    }

    // The next start of the program with an empty learning store.
    void nextStartWithWipedStore() {
        root.reset();
        learningStore.reset();
        attemptStore.reset();
        fs::remove(supportRoot / "learning.store");
        restart();
        openStores();
        makeRoot();
        finish(root->prepareLibrary(false));
    }

    static void finish(QCoro::Task<> task) { ASSERT_TRUE(testing::runTaskToEnd(std::move(task))); }

    LibraryOperations& operations() { return RootLibrary::of(*root).operations(); }
    void settle() {
        testing::runEventsUntil([this] { return operations().runningTasks() == 0; });
    }
    RootState& state() { return root->state(); }

    // Passed takes on the first pack's first skills.
    void practise(std::uint32_t count) {
        const ContentPack& pack = state().installedPacks.front().pack;
        std::vector<LearningEvidence> records;
        for (std::uint32_t n = 0; n < count; ++n)
            records.push_back(course_fixture::take(
                n + 1, pack.manifest.id, pack.skills[n % pack.skills.size()].id, pack.lessons.front().id,
                Instant{699'000'000.0 + n * 3600}, pack.manifest.version));
        learningStore->recordMany(records).get();
        finish(root->reloadLearningEvidence());
        root->refreshDashboard();
    }

    RuntimeProfile profile;
    InMemoryPreferenceStore defaults;
    std::unique_ptr<LocalLearningStore> learningStore;
    std::unique_ptr<LocalAttemptStore> attemptStore;
    std::optional<fs::path> resources = ShippedResources::folder();
    std::unique_ptr<RootController> root;
    FakeFilePanels panels;
};

TEST_F(RootLibraryEndToEnd, ProgressBackupBringsTheSameHomePageBackAfterTheStoreIsWiped) {
    practise(6);
    ASSERT_NE(state().dashboard, nullptr);
    const DashboardSnapshot before = *state().dashboard;
    EXPECT_EQ(state().learningEvidence.size(), 6U);

    operations().exportProgressBackup();
    settle();
    ASSERT_NE(panels.waiting(), nullptr);
    panels.choose(folder / "a50-progress-backup.json");
    ASSERT_EQ(panels.saved.size(), 1U);
    const std::string backup = panels.saved[0].second;

    nextStartWithWipedStore();
    EXPECT_TRUE(state().learningEvidence.empty());
    EXPECT_NE(*state().dashboard, before);

    operations().restoreProgressBackup();
    panels.choose(folder / "a50-progress-backup.json", backup);
    settle();
    EXPECT_EQ(state().learningIssue, "Restored 6 learning records.");
    root->refreshDashboard();
    EXPECT_EQ(*state().dashboard, before);
}

TEST_F(RootLibraryEndToEnd, CompleteBackupPutsTheDataRootBackAsExported) {
    practise(3);
    fs::create_directories(supportRoot / "ImportedMIDI");
    std::ofstream(supportRoot / "ImportedMIDI" / "evening.mid", std::ios::binary) << "MThd-evening";
    defaults.setBoolean("keyboardEveryOctave", true);

    operations().exportCompleteBackup();
    // The gate is the coordinator's, and practice was stopped.
    EXPECT_EQ(coordinator->libraryOperation(), "Preparing complete backup…");
    settle();
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
    ASSERT_NE(panels.waiting(), nullptr);
    panels.choose(folder / "a50-complete-backup.json");
    const std::string backup = panels.saved.at(0).second;
    const auto packs = digests(supportRoot / "Packs");
    const auto music = digests(supportRoot / "ImportedMIDI");
    ASSERT_FALSE(packs.empty());

    // Lose the library files, the evidence and a preference.
    fs::remove_all(supportRoot / "Packs");
    fs::remove_all(supportRoot / "ImportedMIDI");
    defaults.setBoolean("keyboardEveryOctave", false);
    nextStartWithWipedStore();
    ASSERT_TRUE(state().learningEvidence.empty());

    operations().restoreCompleteBackup();
    // Named, not read by the panel: the backup is read from its file as it is decoded.
    std::ofstream(folder / "a50-complete-backup.json", std::ios::binary) << backup;
    panels.choose(folder / "a50-complete-backup.json");
    settle();
    ASSERT_TRUE(state().pendingFullBackup) << state().learningIssue.value_or("");
    operations().restoreReviewedBackup();
    EXPECT_EQ(coordinator->libraryOperation(), "Restoring learning library…");
    EXPECT_EQ(state().learningIssue, "Restoring reviewed backup…");
    settle();
    EXPECT_EQ(state().learningIssue,
              "Complete backup restored. Installed lessons and saved MIDI are available.");
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
    EXPECT_EQ(digests(supportRoot / "Packs"), packs);
    EXPECT_EQ(digests(supportRoot / "ImportedMIDI"), music);
    EXPECT_EQ(state().learningEvidence.size(), 3U);
    EXPECT_EQ(defaults.boolean("keyboardEveryOctave"), true);
}

TEST_F(RootLibraryEndToEnd, BackupToolsCloseTheSheetAndOpenThePracticeTab) {
    root->showContentLibrary();
    RootLibrary::of(*root).host().openBackupTools();
    EXPECT_FALSE(state().showingContentLibrary);
    EXPECT_EQ(state().selection, Destination::learn);
    EXPECT_TRUE(state().learnPractice);
    EXPECT_TRUE(state().showingBackupTools);
}

} // namespace
} // namespace tonemoor
