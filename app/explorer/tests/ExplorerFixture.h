#pragma once

// The explorer over a real MIDI service on the simulated MIDI system, with virtual time: an
// A50 plugged in or not, keys held on it.

#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace tonemoor::testing {

class ExplorerFixture : public ::testing::Test {
protected:
    ExplorerFixture() { midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock); }

    void plugIn() {
        backend.setSources(
            {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        backend.notify();
        settle();
    }
    void unplug() {
        backend.setSources({});
        backend.notify();
        settle();
    }
    // Lets queued calls (MIDI batches, coalesced changes) arrive.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    void key(bool down, std::uint8_t pitch) {
        ASSERT_TRUE(backend.deliver(
            1, {{clock.hostTime(), {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch, 90}}}));
        midi->runOnInputThread([] {}).wait();
        settle();
    }

    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;
};

} // namespace tonemoor::testing
