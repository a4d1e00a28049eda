#pragma once

// What a screens program shows the main window over: the real coordinator on the offline output,
// a plugged-in simulated A50 (or a computer whose MIDI system refuses a client), preferences in
// memory and a learning store, all in DATA.

#include "app/platform/AppRuntimeProfile.h"
#include "app/platform/GuiClock.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/shell/root/RootController.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/InMemoryPreferenceStore.h"

#include <cerrno>
#include <filesystem>
#include <memory>

namespace tonemoor::testing {

struct ScreensServices {
    ScreensServices(const std::filesystem::path& data, const std::filesystem::path& resources,
                    bool midiSystem = true)
        : midi(LocalSettingsStore{&defaults}, pluggedIn(backend, midiSystem), clock),
          practice(clock, std::make_unique<OfflineOutput>(), data, &defaults),
          learningStore(madeFolder(data) / "learning.store") {
        profile.supportRoot = data;
        profile.testRoot = data;
        practice.attachMIDI(midi);
        services.midi = &midi;
        services.practice = &practice;
        services.learningStore = &learningStore;
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
        services.resourcesFolder = resources;
    }

    RuntimeProfile profile;
    InMemoryPreferenceStore defaults;
    GuiClock clock;
    SimulatedMidiBackend backend;
    MIDIService midi;
    PracticeSessionController practice;
    LocalLearningStore learningStore;
    RootServices services;

private:
    static SimulatedMidiBackend& pluggedIn(SimulatedMidiBackend& backend, bool midiSystem) {
        backend.setSources({MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        if (!midiSystem)
            backend.setClientStatus(-ENOENT); // no sequencer: the keyboard plugged in is not heard
        return backend;
    }
    static const std::filesystem::path& madeFolder(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }
};

} // namespace tonemoor::testing
