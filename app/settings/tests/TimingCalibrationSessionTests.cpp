/*
 * Checks tap calibration from a single key press up to the text of the settings section. Presses
 * go in through beginRun and acceptTap, estimate turns the recorded taps into an offset, and
 * buildCalibrationSection turns the session and the current inputs into labels and notes. The
 * clicks are 0.5 s apart, so click k is due at 0.5 * k seconds. The estimate and section tests get
 * their recorded taps from the helper tapped, which begins a run before it taps.
 */
#include "app/settings/TimingCalibrationSession.h"
#include "app/settings/tests/SettingsFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tonemoor {
namespace {

using settingsfixtures::key;
using Context = TimingCalibrationSession::TapContext;

TEST(CalibrationTaps, EachTapAnswersTheNearestOfTheTwelveClicksWithinItsWindow) {
    // The pairs at 1.71 and 1.73 put the edge of the window between 0.21 and 0.23 s. That is less
    // than half the spacing, so a tap can fall between two clicks and answer neither. At -0.01 the
    // tap is only 10 ms from click 0, yet being before beat zero rules it out.
    const std::pair<std::optional<double>, std::optional<std::int64_t>> cases[] = {
        {1.71, 3},          // 0.21 s after click 3
        {1.73, std::nullopt}, // 0.23 s after click 3, 0.27 s before click 4
        {0.0, 0},
        {-0.01, std::nullopt}, // the count-in
        {5.7, 11},
        {5.8, std::nullopt}, // nearest to a thirteenth click
        {6.0, std::nullopt},
        {1.29, 3},   // 0.21 s early
        {std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    // A missing time is shown as -1 in a failure message, since an empty optional has no value to
    // print.
    for (const auto& [seconds, click] : cases)
        EXPECT_EQ(answeredCalibrationClick(seconds), click) << seconds.value_or(-1);
}

TEST(CalibrationTaps, OnlyFirstLiveHardwarePressesPerClickOnTheRunsRouteAreTaken) {
    TimingCalibrationSession session;
    session.beginRun("speakers");
    const Context onTime{true, "speakers", 1.54};
    EXPECT_TRUE(session.acceptTap(key(true, 60), onTime));
    // A recorded tap pairs the time its click was due with the time it was played: 1.54 is nearest
    // to click 3, due at 3 * 0.5 = 1.5.
    EXPECT_EQ(session.calibrationTaps, (std::vector<CalibrationTap>{{1.5, 1.54}}));

    struct Case {
        const char* name;
        MIDIInputEvent event;
        Context context;
    };
    // Each case spoils one thing about a tap that would otherwise count. The time 2.0 is exactly
    // click 4, which nobody has answered, so the timing cannot be what refuses it. The second tap
    // at 1.6 is within the window of click 3 and uses another key, which shows that the click
    // decides, not the note.
    const Case ignored[] = {
        {"a second tap on the same click", key(true, 62), {true, "speakers", 1.6}},
        {"a release", key(false, 60), {true, "speakers", 2.0}},
        {"arpeggio notes", key(true, 60, 1, MIDIInputOrigin::hardware, MIDIStream::arpeggio), {true, "speakers", 2.0}},
        {"recorded notes", key(true, 60, 1, MIDIInputOrigin::hardware, MIDIStream::recordedKeys), {true, "speakers", 2.0}},
        {"simulated keys", key(true, 60, 1, MIDIInputOrigin::simulation), {true, "speakers", 2.0}},
        {"a note-on of velocity 0", key(true, 60, 1, MIDIInputOrigin::hardware, MIDIStream::liveKeys, 0),
         {true, "speakers", 2.0}},
        {"an engine that is not playing", key(true, 60), {false, "speakers", 2.0}},
        {"another output route", key(true, 60), {true, "headphones", 2.0}},
        {"no route now", key(true, 60), {true, std::nullopt, 2.0}},
        {"a tap the engine cannot place", key(true, 60), {true, "speakers", std::nullopt}},
    };
    for (const Case& c : ignored) {
        EXPECT_FALSE(session.acceptTap(c.event, c.context)) << c.name;
        // The count stays at the one good tap, so a refused press must leave no trace in the list.
        EXPECT_EQ(session.calibrationTaps.size(), 1u) << c.name;
    }
    // A new run forgets the taps of the last.
    session.beginRun("speakers");
    EXPECT_TRUE(session.calibrationTaps.empty());
    // The same tap on click 3 is taken again, which would fail if the new run still held that
    // click as answered.
    EXPECT_TRUE(session.acceptTap(key(true, 60), onTime));
}

// Taps answering clicks 0, 1, …, late by the given offsets.
TimingCalibrationSession tapped(const std::vector<double>& offsets) {
    TimingCalibrationSession session;
    session.beginRun("speakers");
    // The result of acceptTap is left unchecked on purpose of the cases: a refused tap simply
    // drops out, so a session can hold fewer taps than there are offsets.
    for (std::size_t k = 0; k < offsets.size(); ++k)
        session.acceptTap(key(true, 60), {true, "speakers", 0.5 * static_cast<double>(k) + offsets[k]});
    return session;
}

TEST(CalibrationEstimate, IsTheMedianOfAgreeingTapsOrNothing) {
    struct Case {
        const char* name;
        std::vector<double> offsets;
        // Empty when no estimate is expected; variation and samples are then not compared.
        std::optional<double> offset;
        double variation;
        std::int64_t samples;
    };
    // The wild offsets of 0.2, -0.2 and 0.21 s still lie within the tap window, so they are
    // recorded and it is the estimate that has to drop them. Dropping one of nine leaves the eight
    // that are needed, dropping three of eight leaves too few. For the twelve scattered taps, the
    // distances from the median 0.04 are four of 0, six of 0.01 and two of 0.02, whose median is
    // the expected 0.01.
    const Case cases[] = {
        {"eight taps 40 ms late", std::vector<double>(8, 0.04), 0.04, 0, 8},
        {"seven taps are too few", std::vector<double>(7, 0.04), std::nullopt, 0, 0},
        {"twelve scattered taps", {0.03, 0.05, 0.04, 0.02, 0.06, 0.04, 0.03, 0.05, 0.04, 0.04, 0.05, 0.03}, 0.04, 0.01,
         12},
        {"one wild tap among nine is dropped", {0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.04, 0.2}, 0.04, 0, 8},
        {"three wild taps among eight leave five", {0.04, 0.04, 0.04, 0.04, 0.04, 0.21, -0.2, 0.2}, std::nullopt, 0,
         0},
        {"early taps give a negative offset; the first, before beat zero, is no answer", std::vector<double>(10, -0.03),
         -0.03, 0, 9},
    };
    for (const Case& c : cases) {
        const auto estimate = tapped(c.offsets).estimate(Instant{1000});
        // This has to stop the test on a mismatch: past it, an estimate that exists guarantees
        // that c.offset can be dereferenced below.
        ASSERT_EQ(estimate.has_value(), c.offset.has_value()) << c.name;
        if (!estimate)
            continue;
        EXPECT_NEAR(estimate->combinedOffsetSeconds(), *c.offset, 1e-9) << c.name;
        EXPECT_NEAR(estimate->tapVariabilitySeconds(), c.variation, 1e-9) << c.name;
        EXPECT_EQ(estimate->sampleCount(), c.samples) << c.name;
        EXPECT_EQ(estimate->audioRouteID(), "speakers");
        EXPECT_EQ(estimate->recordedAt(), Instant{1000});
    }
    EXPECT_EQ(TimingCalibrationSession{}.estimate(Instant{}), std::nullopt) << "no run yet";
}

TEST(CalibrationSection, RowsFollowTheConnectionTheRouteTheVolumeAndTheEngine) {
    TimingCalibrationSession session;
    // The baseline in which playing is possible; the cases below change a copy of it.
    CalibrationSectionInputs inputs{true, "speakers", 1.0, false, false, Instant{1000}};
    CalibrationSectionModel idle = buildCalibrationSection(session, inputs);
    EXPECT_EQ(idle.playLabel, "Play calibration clicks");
    EXPECT_TRUE(idle.playEnabled);
    EXPECT_FALSE(idle.stopVisible);
    EXPECT_EQ(idle.countText, "0 of at least 8 distinct clicks recorded");
    EXPECT_EQ(idle.connectionNote, std::nullopt);
    EXPECT_EQ(idle.estimateText, std::nullopt);
    EXPECT_EQ(idle.savedText, std::nullopt);
    EXPECT_EQ(idle.volumeWarning, std::nullopt);

    struct Case {
        const char* name;
        std::function<void(CalibrationSectionInputs&)> change;
        std::string label;
        bool enabled;
        bool stop;
    };
    // Only preparing and running change the label and show the stop button. The other three
    // disable the play button and leave its label as it was.
    const Case cases[] = {
        {"preparing", [](auto& i) { i.isPreparing = true; }, "Preparing clicks…", false, true},
        {"running", [](auto& i) { i.isRunning = true; }, "Clicks playing…", false, true},
        {"disconnected", [](auto& i) { i.connected = false; }, "Play calibration clicks", false, false},
        {"no route", [](auto& i) { i.currentRouteID.reset(); }, "Play calibration clicks", false, false},
        {"silent metronome", [](auto& i) { i.metronomeGain = 0; }, "Play calibration clicks", false, false},
    };
    for (const Case& c : cases) {
        CalibrationSectionInputs changed = inputs;
        c.change(changed);
        const auto model = buildCalibrationSection(session, changed);
        EXPECT_EQ(model.playLabel, c.label) << c.name;
        EXPECT_EQ(model.playEnabled, c.enabled) << c.name;
        EXPECT_EQ(model.stopVisible, c.stop) << c.name;
    }
    // With the connection and the route both gone, only the connection is reported. Reconnecting
    // the same inputs then brings out the route warning.
    CalibrationSectionInputs off = inputs;
    off.connected = false;
    off.currentRouteID.reset();
    EXPECT_EQ(buildCalibrationSection(session, off).connectionNote,
              "Connect the A50 to record taps. Calibration is optional.");
    EXPECT_EQ(buildCalibrationSection(session, off).routeWarning, std::nullopt) << "one status line at most";
    off.connected = true;
    EXPECT_EQ(buildCalibrationSection(session, off).routeWarning,
              "The current computer audio output could not be identified, so an adjustment cannot be saved safely.");
    CalibrationSectionInputs silent = inputs;
    silent.metronomeGain = 0;
    EXPECT_EQ(buildCalibrationSection(session, silent).volumeWarning,
              "Raise the computer metronome volume to hear calibration clicks.");

    // Sorted, the middle two offsets are both 0.04, giving 40 ms. The distances from it are three
    // of 0, one of 0.0025 and four of 0.01, so their median is (0.0025 + 0.01) / 2 = 0.00625,
    // shown as 6 ms.
    session = tapped({0.04, 0.05, 0.03, 0.04, 0.05, 0.04, 0.03, 0.0425});
    EXPECT_EQ(buildCalibrationSection(session, inputs).countText, "8 of at least 8 distinct clicks recorded");
    EXPECT_EQ(buildCalibrationSection(session, inputs).estimateText, "Estimated offset 40 ms · variation 6 ms");
    // The estimate carries the route of its run, "speakers", which is what the section compares
    // with the current output.
    session.savedCalibration = session.estimate(Instant{1000});
    EXPECT_EQ(buildCalibrationSection(session, inputs).savedText,
              "Saved adjustment for the current computer output: 40 ms.");
    inputs.currentRouteID = "headphones";
    EXPECT_EQ(buildCalibrationSection(session, inputs).savedText,
              "A saved adjustment exists for a different computer output and is not applied here.");
}

} // namespace
} // namespace tonemoor
