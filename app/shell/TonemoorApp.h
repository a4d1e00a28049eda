#pragma once

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/midi/AlsaMidiBackend.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedA50.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/GuiClock.h"
#include "app/platform/LocalStoreOpening.h"
#include "app/shell/MainWindow.h"
#include "app/shell/root/RootController.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"

#include <memory>

namespace tonemoor {

// The application: owns the local stores through their opener, which the main window's
// start-up opens them with, and the main window for the life of the process.
class TonemoorApp {
public:
    static constexpr const char* appearanceModeKey = "appearanceMode";

    // `defaults` is the profile's preference store; `stores` may be absent in a build
    // without the local stores, which then show as unavailable.
    TonemoorApp(const RuntimeProfile& profile, PreferenceStore& defaults, LocalStoreOpener* stores);

    // The stored appearance, "system" when none is stored. Both windows stay light whatever it says.
    std::string appearanceMode() const;
    const LocalStoreIssues& storeIssues() const { return storeIssues_; }

    // The one MIDI service, made on first use over the standard preferences, which keep the
    // keyboard's channel in every profile. A computer without a MIDI system still gets one.
    MIDIService& midi();

    // The one practice coordinator, made on first use, playing through `output` (the default
    // ALSA output when none is given before first use).
    PracticeSessionController& practice();
    void setAudioOutput(std::unique_ptr<OutputBackend> output) { output_ = std::move(output); }
    // The root window's state and operations, made with the main window.
    RootController& root();

    // The one main window, made on first use; under a test window size it is placed at that size.
    MainWindow& mainWindow();
    void showMainWindow() { mainWindow().show(); }
    // Brings the main window in front of the others, as when the learner starts Tonemoor again.
    void raiseMainWindow();
    // Ends the main window and its root controller, keeping the services they used.
    void closeMainWindow();

    // Reduced motion and increased contrast as the desktop asks; the design kit follows them.
    const AccessibilityPreferences& accessibility() const { return accessibility_; }

private:
    const RuntimeProfile& profile_;
    PreferenceStore& defaults_;
    LocalStoreOpener* stores_;
    LocalStoreIssues storeIssues_;
    AccessibilityPreferences accessibility_;
    // The service is declared after what it uses, so it goes first.
    GuiClock clock_;
    // The A50 a test root may ask for in place of the computer's MIDI system.
    std::unique_ptr<SimulatedA50> simulatedA50_;
    AlsaMidiBackend alsaBackend_;
    std::unique_ptr<MIDIService> midi_;
    std::unique_ptr<OutputBackend> output_;
    std::unique_ptr<PracticeSessionController> practice_;
    std::unique_ptr<RootController> root_;
    std::unique_ptr<MainWindow> mainWindow_;
};

} // namespace tonemoor
