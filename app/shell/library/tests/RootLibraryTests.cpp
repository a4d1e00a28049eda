// The content library and the backup panel over the root window, end to end: the real
// coordinator, stores and pack library on a temporary support root, the shipped course
// installed from the build's resources, preferences in a settings file of their own, and file
// panels answered as the learner would.

#include "app/home/DashboardSnapshot.h"
#include "app/learn/PracticePageView.h"
#include "app/library/LearningBackupAssembly.h"
#include "app/library/LibraryOperations.h"
#include "app/library/LibraryTexts.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/shell/MainWindow.h"
#include "app/shell/library/RootLibrary.h"
#include "app/shell/root/RootController.h"
#include "app/state/RootLookups.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "app/testing/CourseFixtures.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "core/backup/FullLearningBackup.h"
#include "core/base/ContentHash.h"
#include "core/base/FilePreferenceStore.h"
#include "core/base/Files.h"
#include "core/base/tests/FullFolder.h"
#include "core/content/ContentPackLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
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

    // The version of the first world this release ships, installed at the start.
    const std::string shipped = testing::shippedVersion("a50.curriculum.beginning");
    // The settings folder of the program, apart from its data.
    fs::path configFolder() const { return folder / "config"; }
    // A pack folder the learner chooses: the first world at another version, edited.
    fs::path chosenFolder(const std::string& version, const std::function<void(nlohmann::json&)>& edit = {}) {
        const fs::path chosen = folder / ("chosen-" + version);
        fs::copy(*resources / "Packs" / "World01", chosen, fs::copy_options::recursive);
        nlohmann::json pack = nlohmann::json::parse(std::ifstream(chosen / "pack.json"));
        pack["manifest"]["version"] = version;
        if (edit)
            edit(pack);
        std::ofstream(chosen / "pack.json", std::ios::trunc) << pack.dump(2);
        return chosen;
    }
    // The folder chosen in the content library and its preview read.
    void preview(const fs::path& chosen) {
        operations().choosePackFolder(panels);
        panels.choose(chosen);
        settle();
        ASSERT_TRUE(state().pendingPack) << state().libraryIssue.value_or("");
    }
    void expectNothingPending() {
        EXPECT_FALSE(state().pendingPack.has_value());
        EXPECT_FALSE(state().pendingPackURL.has_value());
        EXPECT_FALSE(state().pendingPackHasScope);
    }
    std::string activeVersion() { return state().installedPacks.front().pack.manifest.version; }
    // A complete backup exported now, and its file.
    fs::path exportComplete() {
        operations().exportCompleteBackup();
        settle();
        const fs::path file = folder / "a50-complete-backup.json";
        if (!panels.waiting())
            return file;
        panels.choose(file);
        std::ofstream(file, std::ios::binary) << panels.saved.back().second;
        return file;
    }
    void review(const fs::path& file) {
        operations().restoreCompleteBackup();
        panels.choose(file);
        settle();
        ASSERT_TRUE(state().pendingFullBackup) << state().learningIssue.value_or("");
    }

    RuntimeProfile profile;
    FilePreferenceStore defaults{configFolder() / "tonemoor.json"};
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

// A complete backup as a release before the course changed a lesson's words at the same
// version made it: that release's first pack (its pack.json as it shipped), active, with the
// learner's takes on it, a piece of their own with the speed they chose, and a preference.
class EarlierReleaseBackup : public RootLibraryEndToEnd {
public:
    static constexpr const char* course = "a50.curriculum.beginning";

    static fs::path earlierCoursePack() {
        const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
        return fs::path(source ? source : "") / "app/shell/tests/earlier-course/World01/pack.json";
    }
    fs::path installedCoursePack() const { return supportRoot / "Packs" / course / "1.0.0" / "pack.json"; }

    fs::path writeEarlierBackup() {
        const fs::path earlier = folder / "earlier";
        fs::create_directories(earlier / "Packs" / course / "1.0.0");
        fs::copy_file(earlierCoursePack(), earlier / "Packs" / course / "1.0.0" / "pack.json");
        Files::writeAtomically(earlier / "Packs" / "active.json",
                               encodeJson(ActivePackIndex{{course, "1.0.0"}}));
        const auto packs = ContentPackLibrary(earlier / "Packs", A50RuntimeCompatibility::appVersion(),
                                              A50RuntimeCompatibility::supportedCapabilities())
                               .activePacks();
        const ContentPack& pack = packs.at(0).pack;
        std::vector<LearningEvidence> takes;
        for (std::uint32_t n = 0; n < 3; ++n)
            takes.push_back(course_fixture::take(n + 1, course, pack.skills.at(n).id, pack.lessons.front().id,
                                                 Instant{699'000'000.0 + n * 3600}, "1.0.0"));
        const ImportedMIDILibrary pieces(earlier / "ImportedMIDI");
        piece = pieces.importFile(testing::twoHandPiece(0), "Evening.mid", clock.now()).id;
        pieces.savePracticeSettings(std::nullopt, std::nullopt, 0.75, PracticePart::both,
                                    AssessmentMode::practice, piece);
        const fs::path file = folder / "earlier-complete-backup.json";
        std::ofstream(file, std::ios::binary)
            << FullLearningBackup::build(
                   earlier, LearningBackupAssembly::makeLearningBackup(takes, packs, clock.now()),
                   {{"keyboardEveryOctave", "1"}}, clock.now())
                   .encodedData();
        return file;
    }

    void startOnAnEmptyRoot() {
        root.reset();
        learningStore.reset();
        attemptStore.reset();
        fs::remove_all(supportRoot);
        fs::create_directories(supportRoot);
        restart();
        openStores();
        makeRoot();
        finish(root->prepareLibrary(false));
        ASSERT_TRUE(coordinator->libraryReady());
    }

    std::string piece;
};

// Restored into a fresh data root and into one that installed the course's version 1.0.0 with
// today's words, the learner's records, piece and preference come back; a copy of the course
// installed here at the backup's version stays as it is, and the outcome says so.
TEST_F(EarlierReleaseBackup, RestoresTheLearnersDataAndKeepsTheCourseCopyInstalledHere) {
    ASSERT_TRUE(fs::exists(earlierCoursePack())) << "TONEMOOR_SOURCE_DIR names no source tree";
    const fs::path bundled = *resources / "Packs" / "World01" / "pack.json";
    const auto shipped = decodeJson<ContentPack>(testing::contentsOf(bundled));
    ASSERT_EQ(shipped.manifest.id, course);

    for (const bool upgraded : {false, true}) {
        SCOPED_TRACE(upgraded ? "upgraded root" : "fresh root");
        if (upgraded) {
            // As a release that shipped today's words at 1.0.0 left the course installed; a
            // release that raised the version keeps that copy beside its own.
            startOnAnEmptyRoot();
            if (shipped.manifest.version != "1.0.0") {
                std::string today = testing::contentsOf(bundled);
                const std::string shippedVersion = "\"version\" : \"" + shipped.manifest.version + "\"";
                ASSERT_NE(today.find(shippedVersion), std::string::npos);
                today.replace(today.find(shippedVersion), shippedVersion.size(), "\"version\" : \"1.0.0\"");
                testing::writeFile(installedCoursePack(), today);
            }
            ASSERT_NE(testing::contentsOf(installedCoursePack()), testing::contentsOf(earlierCoursePack()));
        }
        const std::optional<std::string> installedBefore =
            fs::exists(installedCoursePack()) ? std::optional(testing::contentsOf(installedCoursePack()))
                                              : std::nullopt;
        defaults.setBoolean("keyboardEveryOctave", false);

        review(writeEarlierBackup());
        operations().restoreReviewedBackup();
        settle();

        const bool keptHere = installedBefore && *installedBefore != testing::contentsOf(earlierCoursePack());
        EXPECT_EQ(state().learningIssue,
                  keptHere ? std::string(LibraryTexts::restoreSucceeded) + " The installed copy of \u201c" +
                                 RootLookups::packTitle(shipped, "") +
                                 "\u201d version 1.0.0 was kept: the backup's copy of that version differs."
                           : std::string(LibraryTexts::restoreSucceeded));
        EXPECT_EQ(testing::contentsOf(installedCoursePack()),
                  keptHere ? *installedBefore : testing::contentsOf(earlierCoursePack()));
        EXPECT_EQ(state().learningEvidence.size(), 3U);
        const StoredMIDIFile restored = library().metadata(piece);
        EXPECT_EQ(restored.originalName, "Evening.mid");
        EXPECT_EQ(restored.practiceSpeed, 0.75);
        EXPECT_EQ(defaults.boolean("keyboardEveryOctave"), true);
        EXPECT_TRUE(coordinator->libraryReady());
        fs::remove_all(folder / "earlier");
    }
}

TEST_F(RootLibraryEndToEnd, BackupToolsCloseTheSheetAndOpenThePracticeTab) {
    root->showContentLibrary();
    RootLibrary::of(*root).host().openBackupTools();
    EXPECT_FALSE(state().showingContentLibrary);
    EXPECT_EQ(state().selection, Destination::learn);
    EXPECT_TRUE(state().learnPractice);
    EXPECT_TRUE(state().showingBackupTools);
}

TEST_F(RootLibraryEndToEnd, InstallingAValidPackActivatesItAndEndsThePendingState) {
    preview(chosenFolder("1.1.0"));
    operations().installPendingPack();
    EXPECT_EQ(coordinator->libraryOperation(), LibraryTexts::installingLabel);
    settle();
    expectNothingPending();
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
    EXPECT_EQ(state().libraryIssue, std::nullopt);
    EXPECT_EQ(activeVersion(), "1.1.0");
    EXPECT_EQ(state().packVersions.at("a50.curriculum.beginning"),
              (std::vector<std::string>{shipped, "1.1.0"}));
}

TEST_F(RootLibraryEndToEnd, APackThatCannotBeInstalledSaysWhyAndChangesNothing) {
    struct Case {
        std::string name;
        std::function<fs::path()> folder;
        std::string issue; // a part of the library's sentence
    };
    const std::vector<Case> cases{
        {"an unknown skill",
         [&] {
             return chosenFolder("1.2.0", [](nlohmann::json& pack) {
                 pack["lessons"][0]["outcomeSkills"] = nlohmann::json::array({"no-such-skill"});
             });
         },
         "no-such-skill"},
        {"the installed version", [&] { return chosenFolder(shipped); },
         ContentPackLibraryError::alreadyInstalled("a50.curriculum.beginning", shipped).description()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path chosen = c.folder();
        const auto before = digests(supportRoot / "Packs");
        // Chosen past the preview, as a folder that changed after it was read.
        state().pendingPack = state().installedPacks.front().pack;
        state().pendingPackURL = chosen;
        operations().installPendingPack();
        settle();
        expectNothingPending();
        ASSERT_TRUE(state().libraryIssue.has_value());
        EXPECT_NE(state().libraryIssue->find(c.issue), std::string::npos) << *state().libraryIssue;
        EXPECT_EQ(digests(supportRoot / "Packs"), before);
        EXPECT_EQ(activeVersion(), shipped);
        EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
        fs::remove_all(chosen);
    }
}

TEST_F(RootLibraryEndToEnd, AnInstallAndABackupOrRestoreNeverOverlap) {
    const fs::path backup = exportComplete();
    review(backup);
    preview(chosenFolder("1.1.0"));

    // While the install runs, a restore and an export are refused and the review stays.
    operations().installPendingPack();
    operations().restoreReviewedBackup();
    EXPECT_EQ(state().learningIssue, LibraryTexts::restoreGateRefused);
    EXPECT_TRUE(state().pendingFullBackup);
    operations().exportCompleteBackup();
    EXPECT_EQ(state().learningIssue, LibraryTexts::exportGateRefused);
    settle();
    EXPECT_EQ(state().libraryIssue, std::nullopt);
    EXPECT_EQ(activeVersion(), "1.1.0");

    // While the restore runs, neither an install nor a version change starts.
    preview(chosenFolder("1.2.0"));
    operations().restoreReviewedBackup();
    ASSERT_EQ(coordinator->libraryOperation(), LibraryTexts::restoringLabel);
    operations().installPendingPack();
    operations().activatePackVersion("a50.curriculum.beginning", shipped);
    settle();
    EXPECT_EQ(state().learningIssue, LibraryTexts::restoreSucceeded);
    EXPECT_TRUE(state().pendingPack) << "the install waits for the learner to try again";
    EXPECT_EQ(root->packLibrary().installedVersions("a50.curriculum.beginning"),
              (std::vector<std::string>{shipped, "1.1.0"}));
    EXPECT_EQ(activeVersion(), "1.1.0");

    // A version change holds the gate too.
    operations().activatePackVersion("a50.curriculum.beginning", shipped);
    EXPECT_EQ(coordinator->libraryOperation(), LibraryTexts::switchingLabel);
    operations().exportCompleteBackup();
    EXPECT_EQ(state().learningIssue, LibraryTexts::exportGateRefused);
    settle();
    EXPECT_EQ(activeVersion(), shipped);
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);

    operations().cancelPendingPack();
    expectNothingPending();
}

TEST_F(RootLibraryEndToEnd, PreferencesThatCannotBeWrittenLeaveTheRestoreToItsRecovery) {
    defaults.setBoolean("keyboardEveryOctave", true);
    defaults.setNumber("metronomeGain", 0.25);
    const fs::path backup = exportComplete();
    defaults.setBoolean("keyboardEveryOctave", false);
    review(backup);
    {
        const testing::FullFolder full(configFolder());
        operations().restoreReviewedBackup();
        settle();
    }
    const std::string problem = "A restore needs recovery before content can open. Retained files: ";
    ASSERT_TRUE(state().learningIssue);
    EXPECT_TRUE(state().learningIssue->starts_with(problem)) << *state().learningIssue;
    EXPECT_EQ(state().libraryIssue, state().learningIssue) << "the content library offers the retry";
    EXPECT_FALSE(coordinator->libraryReady());
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
    EXPECT_EQ(defaults.boolean("keyboardEveryOctave"), false);

    // Once the settings can be written, the retry finishes the restore.
    finish(root->retryLibraryPreparation());
    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    EXPECT_EQ(state().libraryIssue, std::nullopt);
    EXPECT_EQ(state().learningIssue, "An interrupted backup restore was completed safely.");
    EXPECT_EQ(defaults.boolean("keyboardEveryOctave"), true);
    for (const auto& entry : fs::directory_iterator(supportRoot))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".restore-")) << entry.path();
}

// Whether the whole of `widget` lies in the part of the scroll area's page on screen.
bool inView(const QScrollArea& scroll, const QWidget* widget) {
    const QRect shown(widget->mapTo(scroll.viewport(), QPoint()), widget->size());
    return widget->isVisible() && scroll.viewport()->rect().contains(shown);
}

// Each outcome of the backup panel is brought into view on the Practice page, however far the
// learner had scrolled and whatever the page's height does after it, at both window sizes.
TEST_F(RootLibraryEndToEnd, TheReviewAndEveryOutcomeComeIntoViewAtEveryWindowSize) {
    practise(12);
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        // A start of the program for each size: a window of its own over the same library,
        // which the program's own start-up prepares before anything can be pressed.
        root.reset();
        restart();
        makeRoot();
        MainWindow window(*root);
        window.resize(size);
        window.show();
        root->startUp(); // as the window's first frame does; offscreen it never paints
        testing::runEventsUntil([&] { return coordinator->libraryReady(); });
        ASSERT_TRUE(coordinator->libraryReady()) << state().libraryIssue.value_or("");
        const fs::path backup = exportComplete();
        RootLibrary::of(*root).host().openBackupTools();
        testing::runEventsUntil([&] {
            auto* shown = window.findChild<QWidget*>("backup-recovery-panel");
            return shown && shown->isVisible();
        });
        auto* page = window.findChild<PracticePageView*>("learn-practice-tab");
        ASSERT_NE(page, nullptr);
        QScrollArea& scroll = *page->frame()->scrollArea();
        auto* status = window.findChild<QLabel*>("backup-status");
        auto* reviewCard = window.findChild<QWidget*>("backup-review");
        ASSERT_TRUE(status && reviewCard);
        testing::runEventsUntil(
            [&] { return page->isVisible() && scroll.verticalScrollBar()->maximum() > 0; });
        ASSERT_GT(scroll.verticalScrollBar()->maximum(), 0)
            << "the page must scroll for the test to mean anything";
        // The learner scrolls back to the top before each press.
        const auto scrollToTop = [&] {
            scroll.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            QApplication::processEvents();
            ASSERT_FALSE(inView(scroll, reviewCard));
            ASSERT_FALSE(inView(scroll, status));
        };
        // A library that closes puts the window's status page in place of every page: said at
        // once, with why, rather than as an outcome out of view.
        const auto libraryOpen = [&] {
            EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
            return coordinator->libraryReady();
        };
        const auto shows = [&](const QWidget* widget) {
            testing::runEventsUntil([&] { return inView(scroll, widget) || !coordinator->libraryReady(); });
            return libraryOpen() && inView(scroll, widget);
        };
        // The status says `text` and shows it in view.
        const auto says = [&](const std::string& text) {
            testing::runEventsUntil([&] {
                return (status->text().toStdString() == text && inView(scroll, status)) ||
                       !coordinator->libraryReady();
            });
            EXPECT_EQ(status->text().toStdString(), text);
            return libraryOpen() && inView(scroll, status);
        };

        scrollToTop();
        review(backup);
        EXPECT_TRUE(shows(reviewCard));
        const QPushButton* restore = window.findChild<QPushButton*>("backup-restore-reviewed");
        EXPECT_TRUE(inView(scroll, restore));

        // The restore's status, and its outcome after the page has grown with the restored
        // history, while the learner waits.
        scrollToTop();
        operations().restoreReviewedBackup();
        EXPECT_TRUE(shows(status));
        settle();
        EXPECT_TRUE(says(LibraryTexts::restoreSucceeded));

        // A failed save of an export says so in view too.
        scrollToTop();
        operations().exportProgressBackup();
        settle();
        ASSERT_NE(panels.waiting(), nullptr);
        panels.fail(folder / "a50-progress-backup.json", "The file could not be written.");
        EXPECT_TRUE(says("The file could not be written."));

        const fs::path pictures = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "RootLibrary";
        fs::create_directories(pictures);
        window.grab().save(
            QString::fromStdString((pictures / ("backup-outcome-" + std::to_string(size.width()) + "x" +
                                                std::to_string(size.height()) + ".png"))
                                       .string()));
    }
}

// A restore held on its worker at one step until released; released at the latest when the
// test ends, so that a failed check never leaves the worker waiting.
class HeldRestore {
public:
    HeldRestore(LibraryOperations& operations, std::string step) : operations_(operations) {
        operations.setRestoreStepObserverForTesting(
            [this, step = std::move(step),
             released = release_.get_future().share()](const std::string& passed) {
                if (passed != step)
                    return;
                held_ = true;
                released.wait();
            });
    }
    ~HeldRestore() {
        release();
        operations_.setRestoreStepObserverForTesting({});
    }
    bool held() const { return held_; }
    void release() {
        if (!released_)
            release_.set_value();
        released_ = true;
    }

private:
    LibraryOperations& operations_;
    std::promise<void> release_;
    std::atomic<bool> held_ = false;
    bool released_ = false;
};

// A start-up that finds the library open (a window shown over a library prepared before it)
// and comes while a restore has the old packs moved out and the restored ones not yet in: the
// library stays open, and the restore's outcome comes into view.
TEST_F(RootLibraryEndToEnd, AStartUpInTheMiddleOfARestoreLeavesTheLibraryOpenAndTheOutcomeInView) {
    practise(12);
    const fs::path backup = exportComplete();
    MainWindow window(*root);
    window.resize(1280, 860);
    window.show();
    RootLibrary::of(*root).host().openBackupTools();
    testing::runEventsUntil([&] { return window.findChild<PracticePageView*>("learn-practice-tab"); });
    auto* page = window.findChild<PracticePageView*>("learn-practice-tab");
    ASSERT_NE(page, nullptr);
    QScrollArea& scroll = *page->frame()->scrollArea();
    testing::runEventsUntil([&] { return page->isVisible() && scroll.verticalScrollBar()->maximum() > 0; });
    review(backup);
    scroll.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    auto* status = window.findChild<QLabel*>("backup-status");
    ASSERT_NE(status, nullptr);

    HeldRestore restore(operations(), "Packs-old-moved");
    operations().restoreReviewedBackup();
    testing::runEventsUntil([&] { return restore.held(); });
    ASSERT_TRUE(restore.held());
    finish(root->startUpTask());
    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    restore.release();
    testing::runEventsUntil([&] {
        return (status->text().toStdString() == LibraryTexts::restoreSucceeded && inView(scroll, status)) ||
               !coordinator->libraryReady();
    });
    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    EXPECT_EQ(status->text().toStdString(), LibraryTexts::restoreSucceeded);
    EXPECT_TRUE(inView(scroll, status));
}

} // namespace
} // namespace tonemoor
