#include "app/shell/TonemoorApp.h"

#include "app/platform/AcceptanceWindowSizer.h"
#include "app/platform/MidiLog.h"
#include "app/platform/ShippedResources.h"
#include "app/ui/toolkit/AccessibleLook.h"

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/AlsaOutput.h"
#include "app/shell/root/RootWindow.h"

namespace tonemoor {

namespace {

// The build's engineering tools (a CMake option, off in the shipped configuration). Only this
// constant reads it: everything else is handed the value, so tests run either way.
#ifdef TONEMOOR_ENGINEERING_TOOLS
constexpr bool engineeringTools = true;
#else
constexpr bool engineeringTools = false;
#endif

} // namespace

TonemoorApp::TonemoorApp(const RuntimeProfile& profile, PreferenceStore& defaults, LocalStoreOpener* stores)
    : profile_(profile), defaults_(defaults), stores_(stores) {
    // Preferences are migrated from a development domain only into the application's own
    // named domain; an installed Linux program has none, so there is nothing to migrate.
    // Without an opener the stores' issues are known at once; with one, the window's start-up
    // opens them off the GUI thread, after the first frame.
    if (!stores_)
        storeIssues_ = LocalStoreOpening::open(profile_, nullptr);
    AccessibleLook::follow(accessibility_);
    // Joining the session bus is a round trip (and, without a bus, an attempt to launch one):
    // the desktop's answers come later anyway, so the window appears first.
    QMetaObject::invokeMethod(
        &accessibility_, [this] { accessibility_.followDesktop(); }, Qt::QueuedConnection);
    if (profile_.simulatedA50) {
        if (profile_.isIsolated())
            simulatedA50_ = std::make_unique<SimulatedA50>(SimulatedA50::parseSetup(*profile_.simulatedA50));
        else
            qCWarning(midiLog, "TONEMOOR_SIMULATED_A50 is ignored outside a test profile");
    }
}

std::string TonemoorApp::appearanceMode() const {
    return defaults_.text(appearanceModeKey).value_or("system");
}

MIDIService& TonemoorApp::midi() {
    if (!midi_) {
        MidiBackend& backend =
            simulatedA50_ ? simulatedA50_->backend() : static_cast<MidiBackend&>(alsaBackend_);
        // The MIDI system is opened once the window has appeared (or when something asks
        // for the keyboard first): its configuration and sound-server round trip took a good
        // part of the time to the first frame.
        midi_ = std::make_unique<MIDIService>(LocalSettingsStore{&AppRuntimeProfile::standardDefaults()},
                                              backend, clock_, MIDIService::Start::whenRefreshed);
        if (simulatedA50_) {
            // Says on standard error what the program heard, each key as it comes (the same key
            // twice is said twice), so an end-to-end test can tell that a scripted key went the
            // whole way through the input path.
            QObject::connect(midi_.get(), &MIDIService::lastInputEventChanged, midi_.get(),
                             [service = midi_.get()] {
                                 const auto& event = service->lastInputEvent();
                                 if (event && event->stream == MIDIStream::liveKeys &&
                                     event->message.kind == MIDIMessageKind::noteOn)
                                     qCInfo(midiLog, "Simulated A50: the program heard %s",
                                            service->lastNoteDescription().c_str());
                             });
            simulatedA50_->start();
        }
    }
    return *midi_;
}

PracticeSessionController& TonemoorApp::practice() {
    if (!practice_) {
        if (!output_)
            output_ = std::make_unique<AlsaOutput>();
        practice_ = std::make_unique<PracticeSessionController>(clock_, std::move(output_),
                                                                profile_.supportRoot, &defaults_);
    }
    return *practice_;
}

RootController& TonemoorApp::root() {
    if (!root_) {
        RootServices services;
        services.midi = &midi();
        services.practice = &practice();
        services.attemptStore = stores_ ? stores_->attemptStore() : nullptr;
        services.attemptStorageIssue = storeIssues_.attemptStorageIssue;
        services.learningStore = stores_ ? stores_->learningStore() : nullptr;
        services.learningStorageIssue = storeIssues_.learningStorageIssue;
        services.storeOpener = stores_;
        services.profile = &profile_;
        services.defaults = &defaults_;
        services.clock = &clock_;
        services.resourcesFolder = ShippedResources::folder();
        services.engineeringTools = engineeringTools;
        root_ = std::make_unique<RootController>(std::move(services));
    }
    return *root_;
}

MainWindow& TonemoorApp::mainWindow() {
    if (!mainWindow_) {
        midi(); // the window's scene needs it from the start
        practice().attachMIDI(midi());
        mainWindow_ = std::make_unique<MainWindow>(root());
        QObject::connect(mainWindow_->rootWindow(), &RootWindow::firstFrameShown, midi_.get(),
                         &MIDIService::refreshSources);
        if (profile_.testWindowSize)
            AcceptanceWindowSizer::attach(*mainWindow_, *profile_.testWindowSize);
    }
    return *mainWindow_;
}

void TonemoorApp::closeMainWindow() {
    mainWindow_.reset();
    root_.reset();
}

void TonemoorApp::raiseMainWindow() {
    MainWindow& window = mainWindow();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace tonemoor
