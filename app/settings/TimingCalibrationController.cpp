#include "app/settings/TimingCalibrationController.h"

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/SavedTimingCalibration.h"

namespace tonemoor {

TimingCalibrationController::TimingCalibrationController(MetronomeAudioCheck& engine, PreferenceStore& store,
                                                         Clock& clock, QObject* parent)
    : QObject(parent), engine_(engine), store_(store), clock_(clock) {}

void TimingCalibrationController::load() {
    session_.savedCalibration = SavedTimingCalibration::load(store_);
    refreshRoute();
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
    SavedTimingCalibration::save(store_, *estimate);
    session_.savedCalibration = estimate;
    engine_.stop(false);
    emit changed();
}

void TimingCalibrationController::reset() {
    SavedTimingCalibration::clear(store_);
    session_.savedCalibration.reset();
    emit changed();
}

bool TimingCalibrationController::handleInput(const MIDIInputEvent& event) {
    if (!engine_.isRunning())
        return false;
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
