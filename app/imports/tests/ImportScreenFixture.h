#pragma once

// The MIDI practice screen's model over a real coordinator and imported-MIDI library in a
// temporary support root, with virtual time, the offline audio output, the simulated MIDI
// system (an A50 plugged in or not) and file panels that the test answers.

#include "app/imports/MIDIImportModel.h"
#include "app/imports/tests/ImportFixtures.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tonemoor::testing {

class ImportScreenFixture : public ::testing::Test {
protected:
    ImportScreenFixture() { controller = makeController(); }

    std::unique_ptr<PracticeSessionController> makeController() {
        auto output = std::make_unique<OfflineOutput>();
        output->setFirstFrameHostTime(clock.hostTime());
        auto made = std::make_unique<PracticeSessionController>(clock, std::move(output), supportRoot());
        made->markLibraryReady();
        if (midi)
            made->attachMIDI(*midi);
        return made;
    }

    std::filesystem::path supportRoot() const { return folder / "support"; }
    ImportedMIDILibrary library() const { return ImportedMIDILibrary(supportRoot() / "ImportedMIDI"); }
    StoredMIDIFile record(const std::string& id) const { return library().metadata(id); }

    std::string importPiece(const SMFBytes& bytes, const std::string& name = "song.mid",
                            ImportedMIDILibrary::Importer importer = ImportedMIDILibrary::Importer::learner) {
        const std::string id = library().importFile(bytes, name, clock.now(), importer).id;
        clock.advance(std::chrono::seconds(1));
        return id;
    }

    // Plugs the A50 in (before the screen is made, so the coordinator hears it).
    void plugIn() {
        backend.setSources(
            {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        if (!midi) {
            midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
            controller->attachMIDI(*midi);
        } else {
            backend.notify();
            settle();
        }
    }
    // The layout the A50's display shows, confirmed as a timed take needs.
    void confirmLayout() { midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping); }
    void unplug() {
        backend.setSources({});
        backend.notify();
        settle();
    }

    MIDIImportModel& open(MIDIImportInputs inputs = {}) {
        if (!midi) {
            midi = std::make_unique<MIDIService>(LocalSettingsStore{&defaults}, backend, clock);
            controller->attachMIDI(*midi);
        }
        model = std::make_unique<MIDIImportModel>(std::move(inputs), *controller, *midi, &panels,
                                                  [](std::function<void()> job) { job(); });
        model->appear();
        settle();
        return *model;
    }
    MIDIImportModel& openPiece(const std::string& id, bool showsLibrary = false) {
        return open({id, std::nullopt, showsLibrary});
    }

    // Lets queued calls (finished imports, MIDI batches, coalesced changes) arrive.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // One key on the A50 at `at`, delivered once the clock stands there.
    void key(bool down, std::uint8_t pitch, HostTime at) {
        clock.advanceTo(at);
        ASSERT_TRUE(backend.deliver(1, {{at, {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch, 90}}}));
        midi->runOnInputThread([] {}).wait();
        settle();
    }
    // Each pitch pressed and released at once, a tenth of a second apart.
    void tap(const std::vector<std::uint8_t>& pitches) {
        for (const std::uint8_t pitch : pitches) {
            key(true, pitch, clock.hostTime() + 100'000'000);
            key(false, pitch, clock.hostTime() + 50'000'000);
        }
    }

    TemporaryFolder folder;
    ManualClock clock{5'000'000'000, Instant{700'000'000}};
    InMemoryPreferenceStore defaults;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;
    std::unique_ptr<PracticeSessionController> controller;
    FakeFilePanels panels;
    std::unique_ptr<MIDIImportModel> model;
};

// The two-handed piece's choices as the learner makes them on the screen.
inline void chooseTwoHands(MIDIImportModel& model) {
    model.setRole(melodySource, ImportedPartRole::melody);
    model.setHand(melodySource, NoteHand::right);
    model.setRole(accompanimentSource, ImportedPartRole::support);
    model.setHand(accompanimentSource, NoteHand::left);
}

} // namespace tonemoor::testing
