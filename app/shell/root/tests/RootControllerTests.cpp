#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/tests/OneLessonPack.h"
#include "app/shell/testing/ScriptedRootPractice.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/model/ContentClassification.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <thread>

namespace tonemoor {
namespace {

using testing::ScriptedRootPractice;
using testing::TemporaryFolder;
using Strings = std::vector<std::string>;

// The services hold pointers to the fixture's own members, so a test can change practice or
// profile after the controller exists and the next query sees the new values.
class RootControllerTest : public ::testing::Test {
protected:
    RootControllerTest() {
        profile.supportRoot = folder.path();
        services.rootPractice = &practice;
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
    }

    RootController& root() {
        // Building on first use leaves a test time to fill in services. Later calls return the
        // same controller, so state set through one call is still there in the next.
        if (!controller)
            controller = std::make_unique<RootController>(services);
        return *controller;
    }

    TemporaryFolder folder;
    RuntimeProfile profile;
    InMemoryPreferenceStore defaults;
    ManualClock clock;
    ScriptedRootPractice practice;
    RootServices services;
    // Declared last so that it is destroyed first, while the practice, clock, preferences and
    // profile above still exist.
    std::unique_ptr<RootController> controller;
};

TEST_F(RootControllerTest, ChangingTheDestinationStopsPracticeAndChoosingItAgainDoesNot) {
    int changes = 0;
    QObject::connect(&root().state(), &RootState::selectionChanged, [&changes] { ++changes; });
    EXPECT_EQ(root().state().selection, Destination::home);
    root().setSelection(Destination::home);
    // Home is already selected, so choosing it again must neither stop practice nor count as a
    // change.
    EXPECT_EQ(practice.calls, Strings{});
    root().setSelection(Destination::pieces);
    EXPECT_EQ(practice.calls, Strings{"stopPractice"});
    // A page action that chooses a destination stops practice the same way.
    root().openA50();
    root().openA50();
    EXPECT_EQ(practice.calls, (Strings{"stopPractice", "stopPractice"}));
    EXPECT_EQ(root().state().selection, Destination::keyboard);
    // No destination at all is a valid selection; the window title then falls back to "Learn".
    root().setSelection(std::nullopt);
    // Three real moves: home to pieces, pieces to keyboard, keyboard to none. The repeated home
    // and the second openA50 add nothing.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(root().navigationTitle(), "Learn");
}

TEST_F(RootControllerTest, HomePageActionsLandWhereTheySay) {
    root().openBackupTools();
    EXPECT_EQ(root().state().selection, Destination::learn);
    EXPECT_TRUE(root().state().learnPractice);
    EXPECT_TRUE(root().state().showingBackupTools);
    EXPECT_EQ(practice.calls, Strings{"stopPractice"});

    root().openJourney(); // already on Learn: no stop
    EXPECT_FALSE(root().state().learnPractice);
    root().openPracticeTab();
    EXPECT_TRUE(root().state().learnPractice);
    EXPECT_EQ(practice.calls, Strings{"stopPractice"});

    // Opening a piece sets both the piece and the destination, so the Pieces page has something to
    // show on arrival.
    root().openPiece("ode_to_joy");
    EXPECT_EQ(root().state().selectedPieceID, "ode_to_joy");
    EXPECT_EQ(root().state().selection, Destination::pieces);

    root().showContentLibrary();
    EXPECT_TRUE(root().state().showingContentLibrary);
    root().showProgramme();
    EXPECT_TRUE(root().state().showingProgramme);
    // Opening a lesson from the programme also closes the programme, which showProgramme left open
    // just above.
    root().openProgrammeLesson("a50.curriculum.pulse", "pulse_intro");
    EXPECT_FALSE(root().state().showingProgramme);
}

TEST_F(RootControllerTest, SwitchPromptFollowsThePendingLessonAndItsButtonsClearWhatTheySay) {
    EXPECT_EQ(root().lessonSwitchPrompt(), std::nullopt);
    practice.pendingLesson = "a50.curriculum.pulse:pulse_two@1.0.0";
    // The prompt is worked out afresh on each call: with canLeave false it offers two choices, and
    // with true a third appears.
    practice.canLeave = false;
    ASSERT_TRUE(root().lessonSwitchPrompt().has_value());
    EXPECT_EQ(root().lessonSwitchPrompt()->choices.size(), 2u);
    practice.canLeave = true;
    EXPECT_EQ(root().lessonSwitchPrompt()->choices.size(), 3u);

    // "Cancel" (keeping the current lesson): the Journey tab is no longer asked to open anything.
    root().state().requestedLessonID = "a50.curriculum.pulse:pulse_two@1.0.0";
    root().keepCurrentLesson();
    EXPECT_EQ(root().state().requestedLessonID, std::nullopt);
    EXPECT_EQ(practice.calls, Strings{"keepActiveLesson"});
    // The test never resets pendingLesson itself; the prompt disappears as a result of
    // keepCurrentLesson.
    EXPECT_EQ(root().lessonSwitchPrompt(), std::nullopt);

    // "End current and open selected": the switched-to lesson is requested.
    practice.calls.clear();
    practice.pendingLesson = "a50.curriculum.pulse:pulse_three@1.0.0";
    root().endCurrentAndOpenSelected();
    EXPECT_EQ(root().state().requestedLessonID, "a50.curriculum.pulse:pulse_three@1.0.0");
    // When the switch gives nothing back, nothing else changes.
    practice.pendingLesson = "a50.curriculum.pulse:pulse_four@1.0.0";
    // The earlier switch left switchResult alone and got the pending key back. Here an explicit
    // empty result is scripted, so the request must stay on pulse_three and not move to
    // pulse_four.
    practice.switchResult = std::optional<std::string>{};
    root().endCurrentAndOpenSelected();
    EXPECT_EQ(root().state().requestedLessonID, "a50.curriculum.pulse:pulse_three@1.0.0");

    // "Return to current lesson", even with nothing to return to, clears the request.
    root().returnToCurrentLesson();
    EXPECT_EQ(root().state().requestedLessonID, std::nullopt);
    root().dismissLessonSwitchPrompt();
    // The list was cleared after the first button, so it covers two switches, one return and one
    // dismissal. Dismissing the prompt counts as keeping the active lesson.
    EXPECT_EQ(practice.calls, (Strings{"switchToPendingLesson", "switchToPendingLesson",
                                       "returnToActiveLesson", "keepActiveLesson"}));
}

TEST_F(RootControllerTest, OnlyALostConnectionInterruptsTheLesson) {
    InMemoryPreferenceStore standard;
    SimulatedMidiBackend backend;
    MIDIService midi(LocalSettingsStore{&standard}, backend, clock);
    services.midi = &midi;
    // Called only to build the controller, after services.midi is set and before the first
    // announcement, so that it is there to see the connection come and go.
    root();
    const auto announce = [&backend] {
        // The notification comes from another thread. Joining first means that whatever it posted
        // is already queued when sendPostedEvents delivers it on the test's thread.
        std::thread([&backend] { backend.notify(); }).join();
        QCoreApplication::sendPostedEvents();
    };
    backend.setSources({MidiSourceInfo{7, "A50:Port", "A50", true, "Yamaha Corporation", std::nullopt}});
    announce();
    // An assertion that ends the test: without a real connection first, the disconnect check below
    // would prove nothing.
    ASSERT_TRUE(midi.isConnected());
    EXPECT_EQ(practice.calls, Strings{}); // connecting does nothing
    backend.setSources({});
    announce();
    ASSERT_FALSE(midi.isConnected());
    EXPECT_EQ(practice.calls, Strings{"interruptLessonForDisconnect"});
}

TEST_F(RootControllerTest, EvidenceReloadKeepsTheLearnersRecordsOrSaysWhyItCannot) {
    services.learningStorageIssue = "Scored learning history is unavailable on this computer.";
    // One blank record serves as a marker: if the failed reload replaced the evidence, the size
    // would no longer be 1.
    root().state().learningEvidence.resize(1);
    // The revision raised by a saved lesson result starts the reload.
    emit practice.lessonEvidenceRevisionChanged();
    // No events are processed after the signal, so this path has to finish inside the emit itself.
    EXPECT_EQ(root().state().learningIssue, "Scored learning history is unavailable on this computer.");
    EXPECT_EQ(root().state().learningEvidence.size(), 1u); // the old evidence stays
}

TEST_F(RootControllerTest, EvidenceReloadReadsTheStoreAndLeavesEngineeringEvidenceOut) {
    LocalLearningStore store(folder.path() / "learning.store");
    LearningEvidence learner{};
    learner.id = Uuid::generate();
    learner.packID = "a50.curriculum.beginning";
    learner.packVersion = "1.0.0";
    learner.skillID = "first_note";
    learner.lessonID = "welcome";
    learner.mode = AssessmentMode::practice;
    learner.passed = true;
    LearningEvidence engineering = learner;
    engineering.id = Uuid::generate();
    // The copy takes its pack ID from the engineering set, which must not be empty for begin() to
    // be dereferenced.
    engineering.packID = *ContentClassification::engineeringPackIDs().begin();
    engineering.skillID = "other";
    // Waits for the write to finish, so both records are in the store before the reload reads it.
    store.recordMany({learner, engineering}).get();

    services.learningStore = &store;
    root().state().learningIssue = "an earlier backup result";
    // Runs the event loop until the reload task completes; checking sooner could see the old
    // state.
    QCoro::waitFor(root().reloadLearningEvidence());
    EXPECT_EQ(root().state().learningEvidence, std::vector{learner});
    EXPECT_EQ(root().state().learningIssue, "an earlier backup result"); // a success clears nothing
}

TEST_F(RootControllerTest, WindowFactsComeFromPracticeAndTheInstalledPacks) {
    EXPECT_EQ(root().detailContent(), RootWindowModel::DetailContent::checkingLibrary);
    practice.problem = "The journal is damaged.";
    EXPECT_EQ(root().detailContent(), RootWindowModel::DetailContent::libraryNeedsRecovery);
    // The problem text is still set here, so this also shows that being ready takes precedence
    // over a reported problem.
    practice.ready = true;
    EXPECT_EQ(root().detailContent(), RootWindowModel::DetailContent::pages);

    root().state().installedPacks = {testing::oneLessonPack()};
    // Gives the window an ordinary destination, so the checks below can tell a lesson's title from
    // the fallback "Pieces".
    root().setSelection(Destination::pieces);

    practice.focusedLesson = testing::oneLessonKey;
    EXPECT_FALSE(root().showsSidebar());
    EXPECT_EQ(root().navigationTitle(), "Welcome to your A50");
    EXPECT_TRUE(root().detailLayers().lesson);
    // Pieces is still the selected destination, but its layer must not take input while the lesson
    // covers it.
    EXPECT_FALSE(root().detailLayers().pieces.takesInput);
    // A focused key whose pack is no longer installed: the destination's title, no lesson layer.
    practice.focusedLesson = "a50.curriculum.gone:welcome@1.0.0";
    EXPECT_EQ(root().navigationTitle(), "Pieces");
    EXPECT_FALSE(root().detailLayers().lesson);
    // Cleared first so that the import alone is in focus; a focused lesson would hide the sidebar.
    practice.focusedLesson.reset();
    practice.focusedImport = "import:play";
    EXPECT_TRUE(root().showsSidebar()) << "an imported piece is practised in a sheet over the window";

    EXPECT_FALSE(root().showsProgrammeButton());
    // An empty programme is enough: the button depends on an installed pack having one, not on
    // what it contains.
    root().state().installedPacks[0].pack.programme.emplace();
    EXPECT_TRUE(root().showsProgrammeButton());

    EXPECT_FALSE(root().showsTestProfileBanner());
    // Set after the controller was built, so the banner has to read the profile at the time of the
    // call.
    profile.testRoot = folder.path();
    EXPECT_TRUE(root().showsTestProfileBanner());

    EXPECT_FALSE(root().showEngineeringContent());
    // The choice goes to the preference store, not just to the controller, which is why the check
    // reads defaults directly.
    root().setShowEngineeringContent(true);
    EXPECT_EQ(defaults.boolean("showEngineeringContent"), true);
}

} // namespace
} // namespace tonemoor
