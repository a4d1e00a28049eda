/*
 * Drives the engineering views as a user would, by finding named widgets, clicking them and
 * tapping keys on the simulated A50. Time comes from a manual clock and sound goes to an offline
 * output tied to it, so a take lasts as long as the test says. Saving is the exception: it
 * finishes on its own, and the tests wait for it. Between a click or a connection change and the
 * checks, the event queue is emptied so that the views have caught up.
 */
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/settings/EngineeringLessonCard.h"
#include "app/settings/EngineeringExerciseView.h"
#include "app/settings/EngineeringTimingView.h"
#include "app/settings/tests/SettingsFixtures.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace settingsfixtures;

class EngineeringViews : public ::testing::Test {
protected:
    // Handling one event can post another, so a single pass may leave work behind. Three passes
    // cover such chains without waiting for an empty queue.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // A missing name is reported here with the name itself. It can't be an ASSERT, which returns
    // nothing and so doesn't compile in a function with a result.
    template <class T> static T* find(QWidget& root, const char* name) {
        auto* widget = root.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Shows the check for the second step of the pack's first lesson. A null store is allowed, and
    // the issue is then the text shown in its place.
    std::unique_ptr<EngineeringExerciseView> exercise(LocalAttemptStore* store,
                                                      std::optional<std::string> issue = std::nullopt) {
        const ContentPack pack = engineeringPack();
        auto view = std::make_unique<EngineeringExerciseView>(*midi.midi, midi.clock, pack.lessons[0].steps[1],
                                                              pack.tracks[0], pack.manifest.id, pack.manifest.version,
                                                              "live-path", store, std::move(issue));
        view->show();
        settle();
        return view;
    }

    MidiFixture midi;
    // Must come before the display settings, which are built on it: members are created in this
    // order and destroyed in reverse.
    InMemoryPreferenceStore displayStore;
    DisplaySettings display{displayStore};
    AccessibilityPreferences accessibility;
    testing::TemporaryFolder folder;
};

TEST_F(EngineeringViews, TheThreeNoteCheckSavesADiagnosticAttemptAndCountsIt) {
    LocalAttemptStore store(folder / "attempts.store");
    auto view = exercise(&store);
    auto* start = find<QPushButton>(*view, "engineering-exercise-start");
    EXPECT_EQ(start->text(), "Start three-note check");
    start->click();
    // The wrong 63 is included to show that a mistake on the way neither ends the attempt nor
    // keeps it from being saved.
    for (std::uint8_t pitch : {60, 63, 62, 64})
        midi.tap(pitch, midi.clock.hostTime());
    EXPECT_EQ(view->state().feedback, "Three live notes received in order. Engineering check complete.");
    // The feedback is ready right after the last key, but the count arrives only when the save has
    // finished. The wait runs the event loop meanwhile and gives up after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().savedDiagnosticCount == 1; }, 10'000));
    EXPECT_EQ(find<QLabel>(*view, "engineering-exercise-count")->text(), "Diagnostic checks saved locally: 1");
    EXPECT_EQ(find<QLabel>(*view, "engineering-exercise-store")->text(), "Saved locally as an engineering check.");

    // A new view of the same step reads the count again.
    auto again = exercise(&store);
    // Nothing was played in this view yet, so the 1 can only have come from the store. It also
    // shows that the first check was saved once, not once per key.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->state().savedDiagnosticCount == 1; }, 10'000));
    // Wrong keys never complete it.
    find<QPushButton>(*again, "engineering-exercise-start")->click();
    // The first target is 60 and none of these match it, so the expected note stays the same
    // however many wrong keys follow.
    for (std::uint8_t pitch : {61, 63, 65})
        midi.tap(pitch, midi.clock.hostTime());
    EXPECT_EQ(again->state().feedback, "MIDI 65 received. Play MIDI 60 to continue.");
    EXPECT_EQ(again->state().attempt->acceptedCount, 0);
}

TEST_F(EngineeringViews, WithoutAStoreTheCheckWorksAndSaysWhy) {
    auto view = exercise(nullptr, "Local diagnostic history is unavailable on this computer.");
    EXPECT_EQ(find<QLabel>(*view, "engineering-exercise-store")->text(),
              "Local diagnostic history is unavailable on this computer.");
    EXPECT_FALSE(find<QLabel>(*view, "engineering-exercise-count")->isVisible());
    find<QPushButton>(*view, "engineering-exercise-start")->click();
    for (std::uint8_t pitch : {60, 62, 64})
        midi.tap(pitch, midi.clock.hostTime());
    // Completion doesn't depend on the store: the attempt counts as complete with nowhere to save
    // it.
    EXPECT_TRUE(view->state().attempt->isComplete());
    // Changing the channel or unplugging ends the shown attempt.
    midi.midi->setKeyboardChannel(2);
    // The channel change is checked after the queue has run, since the view may hear of it through
    // a posted event.
    settle();
    EXPECT_EQ(view->state().feedback, "The MIDI channel changed. Start again with the new setting.");
    EXPECT_EQ(find<QPushButton>(*view, "engineering-exercise-start")->text(), "Restart check");
    midi.plug(false);
    settle();
    // Unplugging disables the button but keeps the interrupted state, which is why the
    // reconnection text further down says Restart check and not Start.
    EXPECT_FALSE(find<QPushButton>(*view, "engineering-exercise-start")->isEnabled());
    midi.plug(true);
    settle();
    EXPECT_EQ(view->state().feedback, "The A50 reconnected. Press Restart check to begin a new attempt.");
}

TEST_F(EngineeringViews, TheTimingCheckPlaysItsOwnEngineAndFeedsTheFlowPreview) {
    auto output = std::make_unique<OfflineOutput>(AudioFormat{});
    // Ties the output's first frame to the manual clock, so that beat zero and the tapped keys are
    // measured on the same time line. Without it the offsets below would mean nothing.
    output->setFirstFrameHostTime(midi.clock.hostTime());
    const ContentPack pack = engineeringPack();
    EngineeringTimingView view(PracticeEnvironment{*midi.midi, display, accessibility, midi.clock},
                               std::move(output), nullptr, pack.tracks[0], {}, pack.assessmentProfiles[0],
                               pack.lessons[0]);
    view.show();
    settle();
    // This pack's track has no backing to switch, so both boxes are disabled. The media box still
    // shows its checked default, so disabled must not be read as off.
    EXPECT_FALSE(find<QCheckBox>(view, "engineering-timing-backing")->isEnabled());
    EXPECT_TRUE(find<QCheckBox>(view, "engineering-timing-media")->isChecked());
    EXPECT_FALSE(find<QCheckBox>(view, "engineering-timing-media")->isEnabled());
    find<QPushButton>(view, "engineering-flow-begin")->click();
    find<QPushButton>(view, "engineering-flow-action")->click(); // Continue past the instruction
    EXPECT_EQ(find<QLabel>(view, "engineering-flow-heading")->text(), "Lesson flow preview · attempting");

    find<QPushButton>(view, "engineering-timing-play")->click();
    settle();
    ASSERT_TRUE(view.audio().isRunning());
    EXPECT_FALSE(find<QPushButton>(view, "engineering-timing-play")->isEnabled());
    // The host time of beat zero is optional and is read here only after the take is known to be
    // running.
    const HostTime zero = *view.audio().beatZeroHostTime();
    // Beats are 500 ms apart, so the keys are 60 at beat 0, 62 at beat 1 and 64 at beat 2, which
    // is one second after zero. They carry their own times, and the clock itself hasn't moved yet.
    for (int beat = 0; beat < 3; ++beat)
        midi.tap(static_cast<std::uint8_t>(60 + 2 * beat), zero + static_cast<HostTime>(beat) * 500'000'000);
    EXPECT_EQ(find<QLabel>(view, "engineering-timing-last-key")->text(), "Last live A50 key: MIDI 64 at beat 2.00");
    // Three seconds after zero lies beyond the last note. The clock has to move first, because the
    // tick judges the take by the time it finds there.
    midi.clock.advanceTo(zero + 3'000'000'000);
    view.audio().tick();
    settle();
    ASSERT_TRUE(view.audio().assessment());
    EXPECT_EQ(find<QLabel>(view, "engineering-timing-result")->text(), "Preview result: matched");
    // One assessment serves both parts of the view: it gives the result line, and as the attempted
    // step was the lesson's last, a match completes the run.
    EXPECT_EQ(find<QLabel>(view, "engineering-flow-heading")->text(), "Lesson flow preview · completed");

    // A disconnection stops a take without a result and interrupts the run.
    find<QPushButton>(view, "engineering-flow-action")->click(); // Restart lesson preview
    // Restarting goes back to the instruction, so a second click is needed to be attempting again
    // before the take begins.
    find<QPushButton>(view, "engineering-flow-action")->click();
    find<QPushButton>(view, "engineering-timing-play")->click();
    settle();
    midi.plug(false);
    settle();
    // The unplugged take has to end by itself, with no click on stop, and the run is interrupted
    // by the same event.
    EXPECT_FALSE(view.audio().isRunning());
    EXPECT_EQ(find<QLabel>(view, "engineering-flow-heading")->text(), "Lesson flow preview · interrupted");
    EXPECT_FALSE(find<QPushButton>(view, "engineering-flow-action")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(view, "engineering-timing-play")->isEnabled());
}

TEST_F(EngineeringViews, TheFocusedKeyboardSharesTheEngineAndDoneStopsIt) {
    auto output = std::make_unique<OfflineOutput>(AudioFormat{});
    output->setFirstFrameHostTime(midi.clock.hostTime());
    const ContentPack pack = engineeringPack();
    EngineeringTimingView view(PracticeEnvironment{*midi.midi, display, accessibility, midi.clock},
                               std::move(output), nullptr, pack.tracks[0], {}, pack.assessmentProfiles[0],
                               pack.lessons[0]);
    view.show();
    find<QPushButton>(view, "engineering-timing-focused")->click();
    settle();
    // The sheet is a window of its own, so its buttons are looked up from it and not from the
    // view.
    QDialog* sheet = view.focusedSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(view.state().showingFocusedPractice);
    EXPECT_GE(sheet->minimumWidth(), 860);
    find<QPushButton>(*sheet, "engineering-focused-play")->click();
    settle();
    // The take was started in the sheet, yet it is the view's own engine that runs, which is why
    // the play button behind the sheet is disabled as well.
    EXPECT_TRUE(view.audio().isRunning());
    EXPECT_TRUE(find<QPushButton>(*sheet, "engineering-focused-stop")->isVisible());
    EXPECT_FALSE(find<QPushButton>(view, "engineering-timing-play")->isEnabled()) << "one engine, both rows";
    // Done has two effects that must go together: it closes the focused practice and stops the
    // take. If the engine ran on, the take would later be judged with its sheet gone.
    find<QPushButton>(*sheet, "engineering-focused-done")->click();
    settle();
    EXPECT_FALSE(view.audio().isRunning());
    EXPECT_FALSE(view.state().showingFocusedPractice);
    EXPECT_EQ(view.audio().assessment(), std::nullopt) << "a stopped take is never judged";
}

TEST_F(EngineeringViews, TheWorldBlocksShowOneLessonCardPerCoreLessonOfEachWorld) {
    // The services carry a function that makes an output, not an output, because a timing view
    // takes ownership of the one it gets. The same services can therefore build two sets of blocks
    // below. The function uses this fixture's clock, so the fixture must outlive them.
    EngineeringCheckServices services{PracticeEnvironment{*midi.midi, display, accessibility, midi.clock},
                                      nullptr,
                                      [this] {
                                          auto output = std::make_unique<OfflineOutput>(AudioFormat{});
                                          output->setFirstFrameHostTime(midi.clock.hostTime());
                                          return output;
                                      },
                                      nullptr, std::nullopt};
    EngineeringWorldBlocks card(services, engineeringPack());
    EXPECT_NE(card.findChild<QWidget*>("engineering-world-checks"), nullptr);
    EXPECT_EQ(card.findChildren<EngineeringLessonCard*>().size(), 1u) << "a lesson ID naming no lesson shows nothing";
    EXPECT_EQ(card.findChildren<EngineeringExerciseView*>().size(), 1u);
    EXPECT_EQ(card.findChildren<EngineeringTimingView*>().size(), 1u);

    ContentPack broken = engineeringPack();
    // Without a profile there is nothing to judge a take by, so the lesson has no check target.
    // Its card is still shown, but with neither of the checks inside: one card and no exercise
    // view.
    broken.assessmentProfiles.clear();
    EXPECT_EQ(engineeringCheckTarget(broken, broken.lessons[0]), std::nullopt);
    EngineeringWorldBlocks without(services, broken);
    EXPECT_EQ(without.findChildren<EngineeringLessonCard*>().size(), 1u);
    EXPECT_EQ(without.findChildren<EngineeringExerciseView*>().size(), 0u);
}

} // namespace
} // namespace tonemoor
