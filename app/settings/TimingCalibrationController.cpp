/*
 * Joins the click engine, the tap session and the preference store. play() opens a run in the
 * session and then starts the engine; handleInput() places an event's host time on the engine's
 * beat-zero scale and lets the session judge it; save() and reset() write the store first and
 * touch the session after. Runs, taps and the section share one cached route, which refreshRoute()
 * updates.
 */
#include "app/settings/TimingCalibrationController.h"

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/SavedTimingCalibration.h"
#include "app/settings/SettingsTexts.h"

namespace tonemoor {

TimingCalibrationController::TimingCalibrationController(MetronomeAudioCheck& engine, PreferenceStore& store,
                                                         Clock& clock, QObject* parent)
    : QObject(parent), engine_(engine), store_(store), clock_(clock) {}

void TimingCalibrationController::load() {
    session_.savedCalibration = SavedTimingCalibration::load(store_);
    session_.storeIssue.reset();
    refreshRoute();
    // refreshRoute() signals only a changed route, so the reloaded calibration needs its own
    // signal.
    emit changed();
}

void TimingCalibrationController::refreshRoute() {
    auto route = engine_.currentAudioRouteID();
    if (route != currentRouteID_) {
        currentRouteID_ = std::move(route);
        emit changed();
    }
}

void TimingCalibrationController::play() {
    refreshRoute();
    if (!currentRouteID_)
        return;
    // The session is emptied and bound to the route before the engine starts, so the new run's
    // first tap finds no old ones.
    session_.beginRun(*currentRouteID_);
    engine_.start(calibrationClickTrack(), std::nullopt, false, false, false, {}, 1.0, 0);
    emit changed();
}

void TimingCalibrationController::stop() {
    engine_.stop(false);
}

void TimingCalibrationController::save() {
    const auto estimate = session_.estimate(clock_.now());
    if (!estimate)
        return;
    // A refused write returns here with the saved calibration and the engine left as they were.
    if (!keep([&] { SavedTimingCalibration::save(store_, *estimate); }, SettingsTexts::couldNotSave))
        return;
    session_.savedCalibration = estimate;
    engine_.stop(false);
    emit changed();
}

void TimingCalibrationController::reset() {
    if (!keep([&] { SavedTimingCalibration::clear(store_); }, SettingsTexts::couldNotReset))
        return;
    session_.savedCalibration.reset();
    emit changed();
}

bool TimingCalibrationController::keep(const std::function<void()>& write, const char* failure) {
    // A settings file that cannot be written (a full disk) is said here, not thrown into the
    // button's event.
    try {
        write();
    } catch (const std::exception& error) {
        session_.storeIssue = failure + std::string(error.what());
        emit changed();
        return false;
    }
    // Success clears an earlier failure. The caller emits changed() once it has updated the
    // session too.
    session_.storeIssue.reset();
    return true;
}

bool TimingCalibrationController::handleInput(const MIDIInputEvent& event) {
    if (!engine_.isRunning())
        return false;
    // The route is the cached one: if refreshRoute() finds another output mid-run, the session
    // refuses taps while the two differ.
    const TimingCalibrationSession::TapContext context{true, currentRouteID_,
                                                       engine_.secondsSinceBeatZero(event.hostTime)};
    if (!session_.acceptTap(event, context))
        return false;
    emit changed();
    return true;
}

CalibrationSectionModel TimingCalibrationController::section(bool connected, double metronomeGain) const {
    return buildCalibrationSection(session_, {connected, currentRouteID_, metronomeGain, engine_.isRunning(),
                                              engine_.isPreparing(), clock_.now()});
}

} // namespace tonemoor
