#pragma once

// A root controller on real services: a simulated keyboard, an offline engine, a manual clock
// and a support folder of its own.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/platform/AppRuntimeProfile.h"
#include "app/shell/root/RootController.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tonemoor::home_fixture {

struct RootFixture {
    // `engineeringTools`: the root window of a program built with the engineering tools;
    // `engineeringExample`: other bytes than the compiled-in example's.
    explicit RootFixture(bool engineeringTools = false, std::optional<std::string> engineeringExample = {}) {
        profile.testRoot = supportRoot();
        profile.supportRoot = supportRoot();
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
        practice = std::make_unique<PracticeSessionController>(clock, std::make_unique<OfflineOutput>(),
                                                               supportRoot(), &defaults);
        RootServices services;
        services.midi = midi.get();
        services.practice = practice.get();
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
        services.engineeringTools = engineeringTools;
        services.engineeringExample = std::move(engineeringExample);
        root = std::make_unique<RootController>(std::move(services));
    }

    std::filesystem::path supportRoot() const { return folder.path().toStdString(); }

    QTemporaryDir folder;
    ManualClock clock{1'000'000'000, Instant{86400.0 * 10 + 3600 * 12}};
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    RuntimeProfile profile;
    std::unique_ptr<MIDIService> midi;
    std::unique_ptr<PracticeSessionController> practice;
    std::unique_ptr<RootController> root;
};

} // namespace tonemoor::home_fixture
