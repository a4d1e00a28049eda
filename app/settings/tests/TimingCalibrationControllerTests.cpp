/*
 * Runs the calibration controller without a window, against an engine whose time, route and
 * rendering the tests control. A run goes from play() through taps passed to handleInput() to
 * save() or reset(), and the outcome is read from the session, from the section the window would
 * show, and from the preference store. Taps count while the clicks run and the output route is the
 * one the run began on. The saved result then feeds the engine's next scored take, which the first
 * test follows to its assessment.
 */
#include "app/practice/engine/SavedTimingCalibration.h"
#include "app/practice/engine/tests/EngineFixtures.h"
#include "app/settings/TimingCalibrationController.h"
#include "app/settings/tests/SettingsFixtures.h"
#include "core/base/FilePreferenceStore.h"
#include "core/base/tests/FullFolder.h"
#include "core/base/tests/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using enginefixtures::EngineFixture;
using settingsfixtures::key;

// `controller` refers to the engine, preferences and clock inside `fixture`, so `fixture` has to
// be declared first.
class CalibrationRun : public ::testing::Test {
protected:
    // The click run is longer than what the engine renders at once: its render is run here.
    void play() {
        controller.play();
        fixture.finishRenders();
    }
    // Taps answering clicks 0 to count − 1, `late` seconds after each.
    void tapClicks(int count, double late, std::uint8_t pitch = 60) {
        tapClicks(controller, count, late, pitch);
    }
    // Clicks are half a second apart, so the tap for click k falls at 0.5 * k + late. A negative
    // `late` puts the tap ahead of its click. The target is a parameter because one test uses a
    // controller of its own.
    void tapClicks(TimingCalibrationController& target, int count, double late, std::uint8_t pitch = 60) {
        for (int k = 0; k < count; ++k)
            target.handleInput(key(true, pitch, fixture.afterBeatZero(0.5 * k + late)));
    }

    EngineFixture fixture;
    TimingCalibrationController controller{*fixture.engine, fixture.preferences, fixture.clock};
};

TEST_F(CalibrationRun, TapsFortyMillisecondsLateSaveFortyForThisRouteAndTheNextTakeIsJudgedWithIt) {
    controller.load();
    EXPECT_EQ(controller.session().savedCalibration, std::nullopt);
    play();
    ASSERT_TRUE(fixture.engine->isRunning()) << fixture.engine->status();
    // The run remembers the route it was started on; the calibration is saved for that route.
    EXPECT_EQ(controller.session().calibrationRouteID, "speakers");
    // Taps in the count-in are no answers.
    EXPECT_FALSE(controller.handleInput(key(true, 60, fixture.afterBeatZero(-0.5))));
    tapClicks(8, 0.04);
    EXPECT_EQ(controller.session().calibrationTaps.size(), 8u);
    const auto section = controller.section(true, 1.0);
    EXPECT_EQ(section.estimateText, "Estimated offset 40 ms · variation 0 ms");

    controller.save();
    EXPECT_FALSE(fixture.engine->isRunning()) << "saving stops the clicks";
    const auto saved = SavedTimingCalibration::load(fixture.preferences);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->audioRouteID(), "speakers");
    EXPECT_NEAR(saved->combinedOffsetSeconds(), 0.04, 1e-6);
    EXPECT_EQ(saved->sampleCount(), 8);
    EXPECT_EQ(controller.section(true, 1.0).savedText, "Saved adjustment for the current computer output: 40 ms.");
    EXPECT_EQ(controller.section(true, 1.0).estimateText, section.estimateText) << "the run's taps stay";

    // The next scored take on this output, played 40 ms late, is judged on time.
    fixture.startScored(enginefixtures::twoBars());
    // One key per beat at two beats per second, pitches 60 to 67, each 40 ms late.
    for (int beat = 0; beat < 8; ++beat)
        fixture.engine->receive(
            enginefixtures::key(true, static_cast<std::uint8_t>(60 + beat), fixture.afterBeatZero(beat / 2.0 + 0.04)));
    // The last key is at 3.54 s, so a tick at 5 s lies past it and lets the take end with its
    // assessment.
    fixture.tickAt(fixture.afterBeatZero(5));
    const auto& assessment = fixture.engine->assessment();
    ASSERT_TRUE(assessment);
    EXPECT_TRUE(assessment->calibrationApplied);
    // 40 ms is 0.08 beats at this tempo; the saved offset removes it and leaves 0.
    EXPECT_NEAR(*assessment->meanAbsoluteOnsetErrorBeats, 0.08, 1e-6);
    EXPECT_NEAR(*assessment->adjustedMeanAbsoluteOnsetErrorBeats, 0, 1e-6);
}

TEST_F(CalibrationRun, ResetForgetsTheSavedCalibrationAndAnotherRouteShowsItAsForeign) {
    play();
    // Tapping 20 ms early puts the first of twelve taps at -0.02 s, before beat zero, where it is
    // refused. The eleven left are still enough to save.
    tapClicks(12, -0.02);
    controller.save();
    // load() runs after the route change, so the calibration saved for the speakers is compared
    // with the headphones.
    fixture.route->set("headphones");
    controller.load();
    EXPECT_EQ(controller.section(true, 1.0).savedText,
              "A saved adjustment exists for a different computer output and is not applied here.");
    controller.reset();
    EXPECT_EQ(controller.section(true, 1.0).savedText, std::nullopt);
    EXPECT_FALSE(fixture.preferences.has(SavedTimingCalibration::preferenceKey));
    // The run's taps are untouched by the reset: eleven, as the first came before beat zero.
    EXPECT_EQ(controller.session().calibrationTaps.size(), 11u);
}

TEST_F(CalibrationRun, ASettingsFileThatCannotBeWrittenIsSaidBelowTheButtonsAndKeepsWhatWasSaved) {
    testing::TemporaryFolder folder;
    FilePreferenceStore file(folder / "config" / "tonemoor.json");
    // A second controller on the same engine, this one with a file store; the fixture's own
    // controller stays idle in this test.
    TimingCalibrationController onFile{*fixture.engine, file, fixture.clock};
    onFile.load();
    onFile.play();
    fixture.finishRenders();
    tapClicks(onFile, 8, 0.04);

    {
        const testing::FullFolder full(folder / "config");
        onFile.save();
    }
    auto section = onFile.section(true, 1.0);
    ASSERT_TRUE(section.storeIssue);
    EXPECT_TRUE(section.storeIssue->starts_with("The adjustment could not be saved. "))
        << *section.storeIssue;
    // A refused save must not be shown as saved, and the file store must not hold the key either.
    EXPECT_EQ(section.savedText, std::nullopt);
    EXPECT_FALSE(file.has(SavedTimingCalibration::preferenceKey));

    // The refused save kept the run's taps, so trying again needs no new run. Success also clears
    // the message.
    onFile.save();
    section = onFile.section(true, 1.0);
    EXPECT_EQ(section.storeIssue, std::nullopt);
    EXPECT_EQ(section.savedText, "Saved adjustment for the current computer output: 40 ms.");

    {
        const testing::FullFolder full(folder / "config");
        onFile.reset();
    }
    section = onFile.section(true, 1.0);
    ASSERT_TRUE(section.storeIssue);
    EXPECT_TRUE(section.storeIssue->starts_with("The saved adjustment could not be reset. "))
        << *section.storeIssue;
    // When the reset is refused, the old adjustment still applies, so it has to stay visible
    // beside the message.
    EXPECT_EQ(section.savedText, "Saved adjustment for the current computer output: 40 ms.");
    EXPECT_TRUE(file.has(SavedTimingCalibration::preferenceKey));
    // The session and the file must agree after the failure, or the window would show a different
    // state after the next load.
    EXPECT_EQ(SavedTimingCalibration::load(file), onFile.session().savedCalibration);
}

TEST_F(CalibrationRun, TapsAreIgnoredWhileTheOutputRouteDiffersAndANewRunStartsAfresh) {
    play();
    tapClicks(4, 0.03);
    fixture.route->set("headphones");
    controller.refreshRoute();
    // Clicks 4 to 7 are answered on the wrong route and refused, which leaves the count at four.
    for (int k = 4; k < 8; ++k)
        EXPECT_FALSE(controller.handleInput(key(true, 60, fixture.afterBeatZero(0.5 * k + 0.03))));
    fixture.route->set("speakers");
    controller.refreshRoute();
    // The same stamps are accepted once the first route is back, so the refusals left no trace.
    // Four and four make the eight taps an estimate needs.
    for (int k = 4; k < 8; ++k)
        EXPECT_TRUE(controller.handleInput(key(true, 60, fixture.afterBeatZero(0.5 * k + 0.03))));
    EXPECT_TRUE(controller.section(true, 1.0).estimateText);

    // Stopping keeps the taps; pressing play again clears them.
    controller.stop();
    EXPECT_FALSE(fixture.engine->isRunning());
    // A tap after stop() is refused, so the count below stays at eight.
    EXPECT_FALSE(controller.handleInput(key(true, 60, fixture.afterBeatZero(4.5))));
    EXPECT_EQ(controller.session().calibrationTaps.size(), 8u);
    play();
    EXPECT_TRUE(controller.session().calibrationTaps.empty());
    EXPECT_EQ(controller.section(true, 1.0).estimateText, std::nullopt);
}

TEST_F(CalibrationRun, WithoutAnIdentifiedOutputNothingPlays) {
    fixture.route->set(std::nullopt);
    // With no route ID a result could not be tied to an output, so play() has to leave the engine
    // stopped.
    play();
    EXPECT_FALSE(fixture.engine->isRunning());
    EXPECT_EQ(controller.session().calibrationRouteID, std::nullopt);
    EXPECT_FALSE(controller.section(true, 1.0).playEnabled);
}

TEST_F(CalibrationRun, AStoredCalibrationThatCannotBeReadCountsAsNone) {
    // The JSON breaks off after its first key. Loading treats it like an empty store, with no
    // saved calibration and no text for one.
    fixture.preferences.setText(SavedTimingCalibration::preferenceKey, "{\"audioRouteID\":");
    controller.load();
    EXPECT_EQ(controller.session().savedCalibration, std::nullopt);
    EXPECT_EQ(controller.section(true, 1.0).savedText, std::nullopt);
}

} // namespace
} // namespace tonemoor
