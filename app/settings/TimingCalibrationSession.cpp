/*
 * Matches taps to clicks and turns the result into the section's texts. acceptTap() filters an
 * event, finds its click and stores the click's time beside the tap's; estimate() works from those
 * pairs, and buildCalibrationSection() reads the session without changing it. beginRun() must come
 * first, since it sets the route that taps and estimates depend on.
 */
#include "app/settings/TimingCalibrationSession.h"

#include "app/settings/SettingsTexts.h"
#include "app/settings/SettingsValues.h"

#include <cmath>

namespace tonemoor {

std::optional<std::int64_t> answeredCalibrationClick(std::optional<double> seconds) {
    using Session = TimingCalibrationSession;
    // NaN and infinity must go before the cast below, which is undefined for values an integer
    // cannot hold.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 ||
        *seconds >= Session::clickCount * Session::clickSpacingSeconds)
        return std::nullopt;
    // A tap at 1.3 s gives 2.6, so click 3 at 1.5 s, and passes at 0.2 s early. One at 1.25 s also
    // rounds to 3 but is 0.25 s off and is refused.
    const auto click = static_cast<std::int64_t>(std::round(*seconds / Session::clickSpacingSeconds));
    // Clicks count from 0 to 11: a tap at 5.8 s is inside the run but rounds to 12.
    if (click > Session::clickCount - 1)
        return std::nullopt;
    if (std::fabs(*seconds - Session::clickSpacingSeconds * static_cast<double>(click)) > Session::tapWindowSeconds)
        return std::nullopt;
    return click;
}

TrackDefinition calibrationClickTrack() {
    TrackDefinition track;
    track.id = "calibration-clicks";
    // 120 bpm makes a beat 60 / 120 = 0.5 s. This must agree with clickSpacingSeconds, which taps
    // are measured against.
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    track.sections = {{"clicks", 0, static_cast<double>(TimingCalibrationSession::clickCount)}};
    return track;
}

void TimingCalibrationSession::beginRun(std::string routeID) {
    calibrationRouteID = std::move(routeID);
    calibrationTaps.clear();
    seenCalibrationBeats.clear();
}

bool TimingCalibrationSession::acceptTap(const MIDIInputEvent& event, const TapContext& context) {
    if (!context.isRunning || context.currentRouteID != calibrationRouteID)
        return false;
    if (event.origin != MIDIInputOrigin::hardware || event.stream != MIDIStream::liveKeys ||
        event.message.kind != MIDIMessageKind::noteOn)
        return false;
    const std::optional<std::int64_t> click = answeredCalibrationClick(context.secondsSinceBeatZero);
    // The insert comes after the other checks, so a refused event does not use up a click. The
    // first tap on a click counts and later ones are dropped.
    if (!click || !seenCalibrationBeats.insert(*click).second)
        return false;
    calibrationTaps.push_back({clickSpacingSeconds * static_cast<double>(*click), *context.secondsSinceBeatZero});
    return true;
}

std::optional<TimingCalibration> TimingCalibrationSession::estimate(Instant now) const {
    if (!calibrationRouteID)
        return std::nullopt;
    return TimingCalibration::make(*calibrationRouteID, calibrationTaps, now);
}

namespace {

std::string milliseconds(double seconds) {
    const auto value = SettingsValues::wholeMilliseconds(seconds);
    return value ? std::to_string(*value) : "—";
}

} // namespace

CalibrationSectionModel buildCalibrationSection(const TimingCalibrationSession& session,
                                                const CalibrationSectionInputs& inputs) {
    namespace T = SettingsTexts;
    CalibrationSectionModel model;
    // Preparing is tested before running, so its label wins if both are set.
    model.playLabel = inputs.isPreparing ? T::preparingClicks : inputs.isRunning ? T::clicksPlaying : T::playClicks;
    model.playEnabled = inputs.connected && inputs.currentRouteID && inputs.metronomeGain != 0 &&
                        !inputs.isRunning && !inputs.isPreparing;
    model.stopVisible = inputs.isRunning || inputs.isPreparing;
    model.countText = std::to_string(session.calibrationTaps.size()) + T::tapCountSuffix;
    // The route warning waits until an input is connected, so at most one of the two shows.
    if (!inputs.connected)
        model.connectionNote = T::connectToTap;
    else if (!inputs.currentRouteID)
        model.routeWarning = T::routeUnknown();
    if (const auto estimate = session.estimate(inputs.now))
        model.estimateText = "Estimated offset " + milliseconds(estimate->combinedOffsetSeconds()) + " ms · variation " +
                             milliseconds(estimate->tapVariabilitySeconds()) + " ms";
    if (const auto& saved = session.savedCalibration) {
        // A calibration saved for another route, or with no route known now, is mentioned without
        // its offset.
        if (inputs.currentRouteID && *inputs.currentRouteID == saved->audioRouteID())
            model.savedText = T::savedForCurrent() + milliseconds(saved->combinedOffsetSeconds()) + " ms.";
        else
            model.savedText = T::savedForOther();
    }
    model.storeIssue = session.storeIssue;
    if (inputs.metronomeGain == 0)
        model.volumeWarning = T::raiseVolume();
    return model;
}

} // namespace tonemoor
