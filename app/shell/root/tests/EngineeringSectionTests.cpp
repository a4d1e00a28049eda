// The content library's engineering section in a program built with the engineering tools:
// the compiled-in example decoded at start, the sheet's toggle and group over the real
// coordinator, stores and a simulated A50, and the learner's pages and retirement around it.

#include "app/home/DashboardSnapshot.h"
#include "app/library/ContentLibrarySheet.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/settings/EngineeringExerciseView.h"
#include "app/settings/EngineeringLessonCard.h"
#include "app/shell/learn/LearnDestinationView.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/LibraryBootstrapFixture.h"
#include "app/shell/root/tests/RootFixture.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/Placeholder.h"
#include "core/content/ContentPackLoader.h"
#include "core/model/A50RuntimeCompatibility.h"
#include "core/model/ContentClassification.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using bootstrap_fixture::finish;

// Three rounds, because handling one event can post another: a click may queue a change whose
// handler queues a repaint. This only drains the GUI thread's own queue. Work on other threads is
// not waited for, so saves and loads need runEventsUntil or qWaitFor instead.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

TEST(EngineeringExample, OnlyAProgramWithTheToolsDecodesItAndAFailureKeepsTheLoadersWords) {
    // Without the tools nothing is read, not even bytes that would fail.
    home_fixture::RootFixture without(false);
    finish(without.root->installBundledEngineeringExample());
    EXPECT_FALSE(without.root->state().acceptancePreview);
    EXPECT_FALSE(without.root->state().previewError);

    // No bytes are given here, so the compiled-in example is what gets decoded. The broken
    // fixtures below pass their own bytes in its place.
    home_fixture::RootFixture with(true);
    finish(with.root->installBundledEngineeringExample());
    ASSERT_TRUE(with.root->state().acceptancePreview) << with.root->state().previewError.value_or("");
    const ContentPack& example = *with.root->state().acceptancePreview;
    EXPECT_TRUE(ContentClassification::engineeringPackIDs().contains(example.manifest.id));
    EXPECT_EQ(example.kind(), ContentPackKind::engineering);
    EXPECT_FALSE(with.root->state().previewError);
    // Decoded, not installed: the library holds nothing of it.
    EXPECT_TRUE(with.root->state().installedPacks.empty());
    // The check on disk backs up the one on state: decoding must leave no pack folder behind that
    // a later start could pick up as installed.
    EXPECT_FALSE(fs::exists(with.supportRoot() / "Packs"));

    // Two ways to fail: "{}" is well-formed JSON with none of a pack's fields, and "not a pack" is
    // not JSON at all. The expected words come from calling the loader directly, so rewording its
    // errors does not break this test. What is checked is that the root hands them on unchanged.
    for (const std::string bytes : {"{}", "not a pack"}) {
        std::string expected;
        try {
            ContentPackLoader::decodeWithoutDirectory(bytes, "pack.json",
                                                      A50RuntimeCompatibility::appVersion(),
                                                      A50RuntimeCompatibility::supportedCapabilities());
        } catch (const std::exception& error) {
            expected = error.what();
        }
        // An empty text would mean the loader threw nothing for these bytes, and the comparison
        // with previewError below would then prove nothing.
        ASSERT_FALSE(expected.empty()) << bytes;
        home_fixture::RootFixture broken(true, bytes);
        broken.root->state().acceptancePreview = example; // what an earlier load left
        finish(broken.root->installBundledEngineeringExample());
        // The example put in place above must be gone after the failure, so that the state never
        // holds an old preview beside a new error.
        EXPECT_FALSE(broken.root->state().acceptancePreview) << bytes;
        EXPECT_EQ(broken.root->state().previewError, expected) << bytes;
    }
}

// Runs the root over the base fixture's coordinator and stores with a simulated A50 attached. Its
// helpers use ASSERT, which only returns from the helper itself, so the tests wrap those calls in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class EngineeringSection : public bootstrap_fixture::LibraryBootstrap {
public:
    // Declared before the service that is built on it: members are destroyed in reverse order, so
    // the service goes first.
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midiService;
    QWidget window;

    void SetUp() override {
        // The keyboard is listed before the service is built, so it is there from the start. Its
        // id, 1, is the one tap() delivers on.
        backend.setSources(
            {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        midiService = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
        coordinator->attachMIDI(*midiService);
        // The service and the tools flag are set before the base's SetUp runs, so that what it
        // builds can take them up. Setting them afterwards would be too late for anything read
        // there.
        midi = midiService.get();
        engineeringTools = true;
        LibraryBootstrap::SetUp();
        window.resize(1280, 860);
    }
    // The root belongs to the base class, whose members outlive this class's. Without the reset it
    // would still exist after midiService and backend were destroyed.
    void TearDown() override { root.reset(); }

    // A press and release of a key of the A50, once the input thread has passed it on.
    void tap(std::uint8_t pitch) {
        // Both messages carry the same time, so the note has no length. For pitch 60 the bytes are
        // 90 3C 64, note on at velocity 100, then 80 3C 00, note off.
        const HostTime at = clock.hostTime();
        for (const std::vector<std::uint8_t>& bytes :
             {std::vector<std::uint8_t>{0x90, pitch, 100}, std::vector<std::uint8_t>{0x80, pitch, 0}}) {
            backend.deliver(1, {{at, bytes}});
            // The empty job is a barrier: waiting for it lets the input thread get through what
            // was delivered before it. Only then can settle() bring the results to the view.
            midiService->runOnInputThread([] {}).wait();
            settle();
        }
    }
    std::int64_t savedChecks() {
        // Counts every attempt in the store, whatever its kind, and blocks until the export is
        // done. A count of 1 therefore means the check's attempt is the only one saved.
        auto exported = attemptStore->exportJSON().get();
        return static_cast<std::int64_t>(exported.ids.size());
    }
    // The window's start, which reads the example beside the library's preparation.
    void startUp() {
        root->startUp();
        // The library and the example become ready independently, in either order, so both are
        // waited for. The two assertions after it tell which one failed, and why.
        testing::runEventsUntil(
            [&] { return coordinator->libraryReady() && root->state().acceptancePreview.has_value(); });
        ASSERT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
        ASSERT_TRUE(root->state().acceptancePreview) << root->state().previewError.value_or("");
    }
    // Searches the sheet on each call and gives null while the card or its exercise does not
    // exist. Call it again after the section is toggled rather than keeping the earlier pointer.
    static EngineeringExerciseView* threeNoteCheck(const ContentLibrarySheet& sheet) {
        auto* card = sheet.findChild<EngineeringLessonCard*>("engineering-lesson-e_three_notes");
        return card ? card->findChild<EngineeringExerciseView*>() : nullptr;
    }
    // The check started with its button and played on the A50 to its end, and saved.
    void completeThreeNoteCheck(EngineeringExerciseView& exercise) {
        auto* start = exercise.findChild<QAbstractButton*>("engineering-exercise-start");
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(start->isEnabled()) << "the simulated A50 is plugged in";
        start->click();
        for (const std::uint8_t pitch : {60, 62, 64, 67})
            tap(pitch);
        EXPECT_EQ(exercise.state().feedback,
                  "Three live notes received in order. Engineering check complete.");
        // The feedback is there as soon as the last note is handled, but the count rises only once
        // the attempt is saved, so it is polled. The minute is a ceiling; the wait ends as soon as
        // the count is 1.
        ASSERT_TRUE(QTest::qWaitFor([&] { return exercise.state().savedDiagnosticCount == 1; }, 60'000));
    }
};

TEST_F(EngineeringSection, TheToggleShowsTheExampleWhoseCheckSavesADiagnosticAndTheLearnerSeesNoneOfIt) {
    ASSERT_NO_FATAL_FAILURE(startUp());
    RootSheets sheets(*root, &window);
    root->showContentLibrary();
    settle();
    auto* sheet = qobject_cast<ContentLibrarySheet*>(sheets.contentLibrary());
    ASSERT_NE(sheet, nullptr);
    auto* toggle = sheet->findChild<QAbstractButton*>("content-library-engineering-toggle");
    ASSERT_NE(toggle, nullptr);
    // isVisibleTo asks whether the widget would show if the sheet did, so the answer does not
    // depend on the parent window, which is never shown here.
    ASSERT_TRUE(toggle->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->engineeringPreview()->isVisibleTo(sheet));

    toggle->click();
    settle();
    EXPECT_EQ(defaults.boolean(RootController::showEngineeringContentKey), true);
    Disclosure* group = sheet->engineeringPreview();
    ASSERT_TRUE(group->isVisibleTo(sheet));
    // A second click is needed: the first switch reveals the group, but it appears collapsed, and
    // this is the group's own button.
    group->toggle()->click();
    ASSERT_TRUE(group->isExpanded());
    // One world block, a card for each core lesson: the three-note phrase and the count-in.
    const auto blocks = sheet->findChildren<EngineeringWorldBlocks*>();
    ASSERT_EQ(blocks.size(), 1U);
    const ContentPack& example = *root->state().acceptancePreview;
    ASSERT_EQ(example.worlds.size(), 1U);
    EXPECT_EQ(sheet->findChildren<EngineeringLessonCard*>().size(),
              example.worlds.front().coreLessonIDs.size());
    EXPECT_EQ(sheet->findChildren<EngineeringExerciseView*>().size(), 2U);

    EngineeringExerciseView* exercise = threeNoteCheck(*sheet);
    ASSERT_NE(exercise, nullptr);
    ASSERT_NO_FATAL_FAILURE(completeThreeNoteCheck(*exercise));
    EXPECT_EQ(savedChecks(), 1);

    // The learner's pages know nothing of it.
    root->refreshDashboard();
    ASSERT_TRUE(root->state().dashboard);
    for (const auto& installed : root->state().installedPacks)
        EXPECT_TRUE(RootController::isLearnerPack(installed.pack)) << installed.pack.manifest.id;
    EXPECT_FALSE(ContentClassification::isLearnerPack(example.manifest));
    LearnDestinationView learn(*root);
    learn.resize(1000, 800);
    // The view is really shown, because isVisible() below is false for any child of a hidden
    // parent and would pass without proving anything.
    learn.show();
    settle();
    for (const QLabel* label : learn.findChildren<QLabel*>())
        for (const WorldDefinition& world : example.worlds)
            EXPECT_NE(label->text().toStdString(), world.title);
    // With the empty state absent, the page has something to list, so the missing world titles are
    // not just the result of a blank page.
    EXPECT_FALSE(learn.findChild<QWidget*>("journey-empty-state")->isVisible());

    // The retirement takes the diagnostic attempt away with every other engineering trace, and
    // the example, never installed, stays the sheet's alone.
    sheet->reject();
    settle();
    finish(root->retireLearnerContent());
    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    EXPECT_EQ(savedChecks(), 0);
    EXPECT_TRUE(root->state().acceptancePreview);
    for (const auto& installed : root->state().installedPacks)
        EXPECT_NE(installed.pack.manifest.id, example.manifest.id);
}

TEST_F(EngineeringSection, HiddenAndShownAgainTheSectionStartsCollapsedWithChecksThatHaveRunNothing) {
    ASSERT_NO_FATAL_FAILURE(startUp());
    // Stored before the sheet is made, so the section is visible as soon as it opens and only the
    // group needs expanding.
    defaults.setBoolean(RootController::showEngineeringContentKey, true);
    RootSheets sheets(*root, &window);
    root->showContentLibrary();
    settle();
    auto* sheet = qobject_cast<ContentLibrarySheet*>(sheets.contentLibrary());
    ASSERT_NE(sheet, nullptr);
    auto* toggle = sheet->findChild<QAbstractButton*>("content-library-engineering-toggle");
    Disclosure* group = sheet->engineeringPreview();
    group->toggle()->click();
    ASSERT_TRUE(group->isExpanded());
    ASSERT_NE(threeNoteCheck(*sheet), nullptr);
    ASSERT_NO_FATAL_FAILURE(completeThreeNoteCheck(*threeNoteCheck(*sheet)));

    // Off and on again, as the learner turns "Show engineering examples".
    toggle->click();
    settle();
    ASSERT_FALSE(group->isVisibleTo(sheet));
    toggle->click();
    settle();
    ASSERT_TRUE(group->isVisibleTo(sheet));
    EXPECT_FALSE(group->isExpanded());
    EngineeringExerciseView* fresh = threeNoteCheck(*sheet);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->state().feedback, "Press Start to begin.");
    // Looks through the whole sheet, not just the new view, for words left by the finished run:
    // "Engineering check complete." would be caught by the first test.
    for (const QLabel* label : sheet->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("check complete")) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains("completed")) << label->text().toStdString();
    }
    // The saved check is the store's, not the view's: opened, the new view counts it again.
    group->toggle()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh->state().savedDiagnosticCount == 1; }, 60'000));
}

TEST_F(EngineeringSection, WithTheSectionOpenBeforeTheExampleArrivesTheGroupWaitsThenShowsIt) {
    // startUp() is not called in this test, so no example has been decoded when the sheet opens
    // and the group has only its loading label to show.
    defaults.setBoolean(RootController::showEngineeringContentKey, true);
    RootSheets sheets(*root, &window);
    root->showContentLibrary();
    settle();
    auto* sheet = qobject_cast<ContentLibrarySheet*>(sheets.contentLibrary());
    ASSERT_NE(sheet, nullptr);
    Disclosure* group = sheet->engineeringPreview();
    group->setExpanded(true);
    const auto* loading = sheet->findChild<QLabel*>("content-library-engineering-loading");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text(), "Loading example…");
    EXPECT_TRUE(loading->isVisibleTo(sheet));

    finish(root->installBundledEngineeringExample());
    settle();
    EXPECT_EQ(sheet->findChild<QLabel*>("content-library-engineering-loading"), nullptr);
    EXPECT_EQ(sheet->findChildren<EngineeringExerciseView*>().size(), 2U);
    EXPECT_TRUE(group->isExpanded());
}

// The shipped program: no tools, though a complete restore may have stored the switch on.
class WithoutEngineeringTools : public bootstrap_fixture::LibraryBootstrap {};

TEST_F(WithoutEngineeringTools, NothingOfTheSectionAppearsAndNoExampleIsRead) {
    defaults.setBoolean(RootController::showEngineeringContentKey, true);
    root->startUp();
    // Waits for the library alone. The other fixture's condition also needs a preview, which never
    // comes here.
    testing::runEventsUntil([&] { return coordinator->libraryReady(); });
    ASSERT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    // Asked for directly as well, and run to its end, so that the missing preview cannot be put
    // down to a load still under way.
    finish(root->installBundledEngineeringExample());
    EXPECT_FALSE(root->state().acceptancePreview);
    EXPECT_FALSE(root->state().previewError);

    QWidget window;
    RootSheets sheets(*root, &window);
    root->showContentLibrary();
    settle();
    auto* sheet = qobject_cast<ContentLibrarySheet*>(sheets.contentLibrary());
    ASSERT_NE(sheet, nullptr);
    // The toggle is still created without the tools and is only hidden, so it can be found by
    // name. The stored switch, set to on above, must not bring it back.
    EXPECT_FALSE(
        sheet->findChild<QAbstractButton*>("content-library-engineering-toggle")->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->engineeringPreview()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->findChildren<EngineeringLessonCard*>().empty());
}

} // namespace
} // namespace tonemoor
