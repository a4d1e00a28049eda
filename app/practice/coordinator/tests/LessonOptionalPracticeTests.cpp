// Leaving a step's optional play-along returns the step to wait mode over the practice scope
// that still fits its track.

#include "app/practice/coordinator/tests/LessonHarness.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using Pitches = std::vector<std::int64_t>;

// Puts each test inside a started find-chords step with play-along set as its optional practice
// track, the state from which leave() has something to end.
class LeavingOptionalPractice : public ::testing::Test {
protected:
    void SetUp() override {
        // startRun() makes fatal assertions of its own, and without this wrapper SetUp would carry
        // on after one had failed.
        ASSERT_NO_FATAL_FAILURE(lesson.startRun());
        std::optional<LessonRun> run =
            LessonRun::restore(lesson.lesson(), {"find-chords", 1, LessonRunState::ready, 0, {}, {}});
        ASSERT_TRUE(run && run->start());
        state().setRun(run);
        state().setOptionalPracticeTrackID("play-along");
    }

    bool leave() {
        return lesson.controller.endOptionalPractice(lesson.key, lesson.state, lesson.lesson(), lesson.pack,
                                                     lesson.store.get(), lesson.registry);
    }

    InstalledLessonState& state() { return *lesson.state; }

    // Declared before the harness, which is built from its path and must be destroyed before the
    // folder.
    TemporaryFolder root;
    LessonHarness lesson{root.path()};
};

TEST_F(LeavingOptionalPractice, WaitsOnTheChosenSectionOfTheStepsTrack) {
    state().setSelectedSectionID("second");
    state().setSelectedPart(PracticePart::left); // the track has no left-hand part
    EXPECT_TRUE(leave());
    EXPECT_EQ(state().optionalPracticeTrackID(), std::nullopt);
    EXPECT_EQ(state().selectedPart(), PracticePart::both);
    EXPECT_EQ(state().selectedSectionID(), "second");
    ASSERT_TRUE(state().waitSession());
    EXPECT_EQ(state().waitSession()->groups.size(), 1u);
    // The section holds the second of the track's two chords, so one group is left and the wait
    // starts at 60, 65, 69 instead of 60, 64, 67.
    EXPECT_EQ(state().waitSession()->missingPitches(), (Pitches{60, 65, 69}));
    EXPECT_EQ(state().waitFeedback(), "Find C4, F4, A4. The music waits for you.");
    EXPECT_TRUE(lesson.controller.lessonWaitContexts().contains(lesson.key));
}

TEST_F(LeavingOptionalPractice, ASectionTheTrackNoLongerHasIsDroppedWithItsStartBeat) {
    state().setSelectedSectionID("bridge");
    state().setSelectedStartBeat(4.0);
    EXPECT_TRUE(leave());
    // An unknown section widens the scope to the whole track. Beat 4.0 has to go with it, or the
    // wait would not begin at the first chord.
    EXPECT_EQ(state().selectedSectionID(), std::nullopt);
    EXPECT_EQ(state().selectedStartBeat(), std::nullopt);
    ASSERT_TRUE(state().waitSession());
    EXPECT_EQ(state().waitSession()->groups.size(), 2u);
    EXPECT_EQ(state().waitSession()->missingPitches(), (Pitches{60, 64, 67}));
}

TEST_F(LeavingOptionalPractice, WithoutOptionalPracticeNothingChangesAndTheComputerPlaysOn) {
    state().setOptionalPracticeTrackID(std::nullopt);
    MetronomeAudioCheck& audio = lesson.controller.audio();
    // Playback runs before leave() is called, so the test can tell a call that does nothing from
    // one that stops the audio on its way to returning false.
    audio.start(lesson.byID(lesson.pack.tracks, "melody"), std::nullopt, true, false, false, {}, 1.0);
    ASSERT_TRUE(audio.isRunning());
    EXPECT_FALSE(leave());
    EXPECT_TRUE(audio.isRunning());
    EXPECT_EQ(state().waitSession(), std::nullopt);
    EXPECT_FALSE(lesson.controller.lessonWaitContexts().contains(lesson.key));
}

} // namespace
} // namespace tonemoor
