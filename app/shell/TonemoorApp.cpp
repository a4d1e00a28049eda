#include "app/shell/TonemoorApp.h"

#include "app/shell/AcceptanceWindowSizer.h"

namespace tonemoor {

TonemoorApp::TonemoorApp(const RuntimeProfile& profile, PreferenceStore& defaults, LocalStoreOpener* stores)
    : profile_(profile), defaults_(defaults) {
    // Preferences are migrated from a development domain only into the application's own
    // named domain; an installed Linux program has none, so there is nothing to migrate.
    storeIssues_ = LocalStoreOpening::open(profile_, stores);
}

std::string TonemoorApp::appearanceMode() const {
    return defaults_.text(appearanceModeKey).value_or("system");
}

MIDIService& TonemoorApp::midi() {
    if (!midi_)
        midi_ = std::make_unique<MIDIService>(LocalSettingsStore{&AppRuntimeProfile::standardDefaults()},
                                              midiBackend_, clock_);
    return *midi_;
}

MainWindow& TonemoorApp::mainWindow() {
    if (!mainWindow_) {
        midi(); // the window's scene needs it from the start
        mainWindow_ = std::make_unique<MainWindow>(profile_.isIsolated(), storeIssues_);
        if (profile_.testWindowSize)
            AcceptanceWindowSizer::attach(*mainWindow_, *profile_.testWindowSize);
    }
    return *mainWindow_;
}

} // namespace tonemoor
