// The calibration and the timing check on the real audio output (a null sink of a sound server
// started for the test) with keys from a simulated A50. Skipped where no sound server can run.

#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/SavedTimingCalibration.h"
#include "app/settings/EngineeringTimingView.h"
#include "app/settings/SettingsView.h"
#include "app/settings/tests/SettingsFixtures.h"
#include "app/testing/NullAudioSink.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/SystemClock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace settingsfixtures;

// The fixture starts the null sink before a test body runs and supplies what the tests have in
// common. The views and the engine under test run on the system clock, while the MIDI service
// inside `midi` keeps its own manual clock. Key events therefore carry explicit host times counted
// from beat zero of the running take.
class RealOutputChecks : public ::testing::Test {
protected:
    // A reported problem skips the test: GTEST_SKIP in SetUp keeps the body from running, so a
    // machine without a sound server doesn't count as a failure.
    void SetUp() override {
        if (const auto problem = testing::startNullAudioSink())
            GTEST_SKIP() << *problem;
    }
    // Host times count nanoseconds, so 0.04 s becomes 40,000,000 added to `zero`. Rounding rather
    // than truncating keeps a binary fraction just below the intended value from losing a
    // nanosecond.
    static HostTime at(HostTime zero, double seconds) {
        return zero + static_cast<HostTime>(std::llround(seconds * 1e9));
    }
    // Ticks the engine as its view's timer would, until the take has ended; the limit only
    // ends a hang, also on a machine several times oversubscribed.
    static bool waitForEnd(MetronomeAudioCheck& engine) {
        // qWaitFor processes events between calls of the predicate and returns false at the limit,
        // which is why callers wrap this in ASSERT_TRUE.
        return QTest::qWaitFor(
            [&] {
                engine.tick();
                return !engine.isRunning();
            },
            120'000);
    }
    // Opening the output and preparing a take on a loaded machine take their time.
    static constexpr int startLimit = 60'000;

    SystemClock clock;
    MidiFixture midi;
};

TEST_F(RealOutputChecks, ACalibrationFortyMillisecondsLateIsSavedForThisOutputAndUsedByTheNextTake) {
    // Checked before anything is opened, so a test that would reach some other output stops here.
    const auto route = MacOutputRoute().currentID();
    ASSERT_EQ(route, "tonemoor_null");
    SettingsView settings(*midi.midi, midi.defaults, clock, std::make_unique<AlsaOutput>());
    settings.show();
    auto* play = settings.findChild<QPushButton*>("settings-calibration-play");
    // Clicking a disabled QPushButton does nothing, so the button has to be enabled first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return play->isEnabled(); }, startLimit));
    play->click();
    MetronomeAudioCheck& clicks = settings.calibrationAudio();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicks.isRunning(); }, startLimit)) << clicks.status();
    const HostTime zero = *clicks.beatZeroHostTime();
    // Ten taps stamped 0.04, 0.54 and so on up to 4.54 s after beat zero. The loop doesn't wait
    // for those moments; the stamps alone decide the offset, and equal lateness gives a variation
    // of 0 ms.
    for (int k = 0; k < 10; ++k)
        midi.tap(60, at(zero, 0.5 * k + 0.04));
    EXPECT_EQ(settings.findChild<QLabel*>("settings-calibration-estimate")->text(),
              "Estimated offset 40 ms · variation 0 ms");
    settings.findChild<QPushButton*>("settings-calibration-save")->click();
    EXPECT_FALSE(clicks.isRunning());
    const auto saved = SavedTimingCalibration::load(midi.defaults);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->audioRouteID(), *route);
    EXPECT_NEAR(saved->combinedOffsetSeconds(), 0.04, 1e-6);
    EXPECT_EQ(saved->sampleCount(), 10);

    // The next scored take on the same output, as the practice coordinator's engine plays it.
    MetronomeAudioCheck practice(clock, std::make_unique<AlsaOutput>(), &midi.defaults);
    // This engine reads the same preference store the view has just saved to and plays through the
    // same kind of output, so the saved route ID matches.
    practice.start(threeNotes(), judge(), false, false, false, {}, 1.0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return practice.isRunning(); }, startLimit)) << practice.status();
    const HostTime takeZero = *practice.beatZeroHostTime();
    // The keys are 60, 62 and 64, the pitches of threeNotes(). At 120 bpm a beat lasts half a
    // second, hence `beat / 2.0`, plus the same 40 ms of lateness.
    for (int beat = 0; beat < 3; ++beat)
        practice.receive(key(true, static_cast<std::uint8_t>(60 + 2 * beat), at(takeZero, beat / 2.0 + 0.04)));
    ASSERT_TRUE(waitForEnd(practice));
    const auto& assessment = practice.assessment();
    ASSERT_TRUE(assessment);
    EXPECT_TRUE(assessment->calibrationApplied);
    // 0.04 s at two beats per second is 0.08 beats. Taking off the saved 0.04 s leaves 0.
    EXPECT_NEAR(*assessment->meanAbsoluteOnsetErrorBeats, 0.08, 1e-6);
    EXPECT_NEAR(*assessment->adjustedMeanAbsoluteOnsetErrorBeats, 0, 1e-6);
}

TEST_F(RealOutputChecks, TheTimingCheckPassesWithTheRightKeysAndFailsWithWrongOnes) {
    InMemoryPreferenceStore displayStore;
    DisplaySettings display(displayStore);
    AccessibilityPreferences accessibility;
    const ContentPack pack = engineeringPack();
    EngineeringTimingView view(PracticeEnvironment{*midi.midi, display, accessibility, clock},
                               std::make_unique<AlsaOutput>(), &midi.defaults, pack.tracks[0], {},
                               pack.assessmentProfiles[0], pack.lessons[0]);
    view.show();
    auto* play = view.findChild<QPushButton*>("engineering-timing-play");
    auto* result = view.findChild<QLabel*>("engineering-timing-result");
    // The first row holds the track's own pitches; in the second, each pitch is a semitone higher,
    // at the same times.
    const std::pair<std::vector<std::uint8_t>, const char*> takes[] = {
        {{60, 62, 64}, "Preview result: matched"},
        {{61, 63, 65}, "Preview result: try again"},
    };
    for (const auto& [keys, expected] : takes) {
        play->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.audio().isRunning(); }, startLimit))
            << view.audio().status();
        // Both takes run in one view, so beat zero is read afresh once the new take is running; a
        // value kept from the first would misplace the second take's keys.
        const HostTime zero = *view.audio().beatZeroHostTime();
        for (std::size_t i = 0; i < keys.size(); ++i)
            midi.tap(keys[i], at(zero, 0.5 * static_cast<double>(i)));
        ASSERT_TRUE(waitForEnd(view.audio()));
        // The wait ends as soon as the engine stops, so events still queued are delivered before
        // the label is read.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(result->text(), expected);
    }
}

} // namespace
} // namespace tonemoor
