#pragma once

// The real practice engine on the offline output and the real MIDI service on the simulated
// A50, sharing one manual clock, with the coordinator's routing of keys to the engine, and
// the small tracks the workspace's tests share.

#include "app/practice/engine/tests/EngineFixtures.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/workspace/PracticeEnvironment.h"
#include "core/base/InMemoryPreferenceStore.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tonemoor::workspacefixtures {

using enginefixtures::playerNote;

inline TrackNote handed(TrackNote note, NoteHand hand, std::optional<std::int64_t> finger = std::nullopt) {
    note.hand = hand;
    note.finger = finger;
    return note;
}

// Eight bars of 4/4 at 120 bpm for both hands: a right-hand line on every beat from C4 and a
// left-hand note on every bar's first beat, with a few written spellings and fingers.
inline TrackDefinition twoHands() {
    TrackDefinition track;
    track.id = "two-hands";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    const std::int64_t line[] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int beat = 0; beat < 32; ++beat)
        track.notes.push_back(handed(playerNote("r" + std::to_string(beat), line[beat % 8], beat, 0.9),
                                     NoteHand::right, 1 + beat % 5));
    for (int bar = 0; bar < 8; ++bar)
        track.notes.push_back(handed(playerNote("l" + std::to_string(bar), bar % 2 ? 55 : 48, bar * 4, 3.5),
                                     NoteHand::left, 5));
    TrackNote backing = playerNote("b0", 36, 0, 32);
    backing.part = "backing";
    track.notes.push_back(backing);
    track.notes[1].spelling = "D";
    track.sections = {{"whole", 0, 32}};
    return track;
}

inline MidiSourceInfo a50Source(MidiSourceRef ref = 1) {
    return MidiSourceInfo{ref,  "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1",
                          true, "Yamaha Corporation",     std::nullopt};
}

struct WorkspaceFixture {
    enginefixtures::EngineFixture audio;
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;

    explicit WorkspaceFixture(bool connected = false) {
        if (connected)
            backend.setSources({a50Source()});
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, audio.clock);
        // As the coordinator does: every key reaches the engine's capture.
        QObject::connect(midi.get(), &MIDIService::lastInputEventChanged, audio.engine.get(), [this] {
            if (const auto& event = midi->lastInputEvent())
                audio.engine->receive(*event);
        });
    }

    MetronomeAudioCheck& engine() { return *audio.engine; }
    ManualClock& clock() { return audio.clock; }

    void settle() {
        midi->runOnInputThread([] {}).wait();
        QCoreApplication::sendPostedEvents();
    }
    // The system announces a change of sources on a thread of its own.
    void setConnected(bool connected) {
        backend.setSources(connected ? std::vector<MidiSourceInfo>{a50Source()}
                                     : std::vector<MidiSourceInfo>{});
        std::thread([this] { backend.notify(); }).join();
        QCoreApplication::sendPostedEvents();
    }
    // A key pressed or released on the A50 now.
    void key(bool down, std::uint8_t pitch) {
        const std::uint8_t status = down ? 0x90 : 0x80;
        backend.deliver(1,
                        {MIDITimestampedPacket{clock().hostTime(),
                                               {status, pitch, static_cast<std::uint8_t>(down ? 90 : 0)}}});
        settle();
    }
};

// What a practice surface reads from the application, over the fixture's services: display
// settings in a store of their own, accessibility preferences, and the manual clock, which
// paces the frame clocks.
struct SurfaceFixture : WorkspaceFixture {
    using WorkspaceFixture::WorkspaceFixture;

    InMemoryPreferenceStore settingsStore;
    DisplaySettings display{settingsStore};
    AccessibilityPreferences accessibility;

    PracticeEnvironment environment() { return PracticeEnvironment{*midi, display, accessibility, clock()}; }
    // The A50 connected with the layout the learner confirmed.
    void confirm(const A50PanelMapping& mapping = A50PanelMapping::defaultMapping) {
        if (!midi->isConnected())
            setConnected(true);
        midi->setConfirmedPanelMapping(mapping);
    }
};

} // namespace tonemoor::workspacefixtures
