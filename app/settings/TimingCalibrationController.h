#pragma once

// Runs the timing calibration on an engine of its own: plays the click run, takes the taps the
// MIDI service delivers, and saves or resets the calibration in the preference store. Lives on
// the GUI thread; the settings window shows what section() says.

#include "app/settings/TimingCalibrationSession.h"
#include "core/base/Clock.h"
#include "core/base/PreferenceStore.h"

#include <QObject>

#include <functional>

namespace tonemoor {

class MetronomeAudioCheck;

class TimingCalibrationController final : public QObject {
    Q_OBJECT

public:
    // The engine, the store and the clock must outlive the controller.
    TimingCalibrationController(MetronomeAudioCheck& engine, PreferenceStore& store, Clock& clock,
                                QObject* parent = nullptr);

    const TimingCalibrationSession& session() const { return session_; }
    const std::optional<std::string>& currentRouteID() const { return currentRouteID_; }

    // The form came on screen: the saved calibration is read again, and the output route.
    void load();
    // Asks the system for the output route now. Asking takes a round trip to the sound
    // server, so taps compare with the route last asked for.
    void refreshRoute();

    void play();
    void stop();
    void save();
    void reset();
    // One input event from the MIDI service; true when it was taken as a tap.
    bool handleInput(const MIDIInputEvent& event);

    CalibrationSectionModel section(bool connected, double metronomeGain) const;

signals:
    // The session, the route or the saved calibration changed.
    void changed();

private:
    // Runs a write of the store; false, with the store's reason and `failure` shown, when it
    // was refused.
    bool keep(const std::function<void()>& write, const char* failure);

    MetronomeAudioCheck& engine_;
    PreferenceStore& store_;
    Clock& clock_;
    TimingCalibrationSession session_;
    std::optional<std::string> currentRouteID_;
};

} // namespace tonemoor
