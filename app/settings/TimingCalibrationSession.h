#pragma once

// The timing calibration without widgets: one run of twelve clicks, the taps that answer them,
// the saved calibration, and what the section shows from them.

#include "core/base/Instant.h"
#include "core/engine/assessment/TimingCalibration.h"
#include "core/engine/midi/MIDIInputEvent.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// The click that a tap `seconds` after beat zero answers, or none: before beat zero, from
// 6 s on, nearest to a click past the twelfth, or more than 0.22 s from its click.
std::optional<std::int64_t> answeredCalibrationClick(std::optional<double> seconds);

// The clicks of one run: a count-in bar, then twelve clicks half a second apart at 120 bpm.
TrackDefinition calibrationClickTrack();

struct TimingCalibrationSession {
    static constexpr std::int64_t clickCount = 12;
    static constexpr double clickSpacingSeconds = 0.5;
    static constexpr double tapWindowSeconds = 0.22;

    std::optional<std::string> calibrationRouteID;
    std::vector<CalibrationTap> calibrationTaps;
    std::set<std::int64_t> seenCalibrationBeats;
    std::optional<TimingCalibration> savedCalibration;
    // Why the last save or reset did not reach the preference store; the saved calibration
    // is then what it was.
    std::optional<std::string> storeIssue;

    // A new run on `routeID`: the previous run's taps go.
    void beginRun(std::string routeID);

    // What the engine and the computer say when a tap arrives.
    struct TapContext {
        bool isRunning = false;
        std::optional<std::string> currentRouteID;
        std::optional<double> secondsSinceBeatZero; // of the event's host time
    };
    // Takes the event as a tap when the run plays on its own route, the event is a hardware
    // live-key press and it answers a click not answered yet; true then.
    bool acceptTap(const MIDIInputEvent& event, const TapContext& context);

    // The estimate of the run's taps, dated `now`; none without a run or with too few taps.
    std::optional<TimingCalibration> estimate(Instant now) const;
};

// Everything the calibration section shows.
struct CalibrationSectionModel {
    std::string playLabel;
    bool playEnabled = false;
    bool stopVisible = false;
    std::string countText;
    std::optional<std::string> connectionNote; // secondary ink
    std::optional<std::string> routeWarning;   // warning ink
    std::optional<std::string> estimateText;   // with the Save button
    std::optional<std::string> savedText;      // with the Reset button
    std::optional<std::string> storeIssue;     // warning ink, below Save and Reset
    std::optional<std::string> volumeWarning;

    bool operator==(const CalibrationSectionModel&) const = default;
};

struct CalibrationSectionInputs {
    bool connected = false;
    std::optional<std::string> currentRouteID;
    double metronomeGain = 1;
    bool isRunning = false;
    bool isPreparing = false;
    Instant now;
};

CalibrationSectionModel buildCalibrationSection(const TimingCalibrationSession& session,
                                                const CalibrationSectionInputs& inputs);

} // namespace tonemoor
