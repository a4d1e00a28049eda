#pragma once

// The settings module's tests share: a MIDI service over a simulated A50, the preference
// stores, a manual clock, and key events with chosen host times.

#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>

#include <array>
#include <memory>

namespace tonemoor::settingsfixtures {

inline MIDIInputEvent key(bool down, std::uint8_t pitch, HostTime at = 1,
                          MIDIInputOrigin origin = MIDIInputOrigin::hardware,
                          MIDIStream stream = MIDIStream::liveKeys, std::uint8_t velocity = 100) {
    const std::array<std::uint8_t, 3> bytes = {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch,
                                               static_cast<std::uint8_t>(down ? velocity : 0)};
    return {at, origin, stream, MIDIMessage::fromBytes(bytes)};
}

inline TrackNote playerNote(std::string id, std::int64_t pitch, double start, double duration = 0.5) {
    TrackNote note;
    note.id = std::move(id);
    note.pitch = pitch;
    note.startBeat = start;
    note.durationBeats = duration;
    note.part = "player";
    return note;
}

// Three single notes a beat apart at 120 bpm, as the engineering lessons play.
inline TrackDefinition threeNotes(std::int64_t first = 60) {
    TrackDefinition track;
    track.id = "three-notes";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    track.notes = {playerNote("n1", first, 0), playerNote("n2", first + 2, 1), playerNote("n3", first + 4, 2)};
    track.sections = {{"whole", 0, 3}};
    return track;
}

struct MidiFixture {
    ManualClock clock{5'000'000'000, Instant{700'000'000}};
    InMemoryPreferenceStore standardDefaults; // the keyboard's channel
    InMemoryPreferenceStore defaults;         // the profile's preferences
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;

    explicit MidiFixture(bool connected = true) {
        if (connected)
            backend.setSources(
                {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&standardDefaults}, backend, clock);
    }
    void plug(bool in) {
        if (in)
            backend.setSources(
                {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        else
            backend.setSources({});
        backend.notify();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    // Raw bytes from the A50 stamped `at`, once the input thread has handled them.
    void send(std::vector<std::uint8_t> bytes, HostTime at) {
        backend.deliver(1, {{at, std::move(bytes)}});
        midi->runOnInputThread([] {}).wait();
        settle();
    }
    // A press and its release on the keyboard's channel `channel` (1 to 16).
    void tap(std::uint8_t pitch, HostTime at, int channel = 1) {
        const auto c = static_cast<std::uint8_t>(channel - 1);
        send({static_cast<std::uint8_t>(0x90 | c), pitch, 100}, at);
        send({static_cast<std::uint8_t>(0x80 | c), pitch, 0}, at + 50'000'000);
    }
};

} // namespace tonemoor::settingsfixtures

#include "core/model/ContentPack.h"

namespace tonemoor::settingsfixtures {

inline AssessmentProfileDefinition judge() {
    AssessmentProfileDefinition profile;
    profile.id = "judge";
    profile.mode = AssessmentMode::practice;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 1;
    profile.minimumTempoBPM = 40;
    profile.maximumTempoBPM = 200;
    return profile;
}

// An engineering pack of one world and one lesson: an instruction, then the three notes.
inline ContentPack engineeringPack() {
    ContentPack pack;
    pack.manifest.id = "org.tonemoor.engineering";
    pack.manifest.version = "1.0.0";
    pack.manifest.kind = ContentPackKind::engineering;
    StepDefinition intro;
    intro.id = "intro";
    intro.type = StepType::instruction;
    intro.instructions = "Connect the A50 and set LOCAL CONTROL to on.";
    StepDefinition play;
    play.id = "three-notes";
    play.type = StepType::noteSequence;
    play.instructions = "Play C, D and E in order on the A50.";
    play.trackID = "three-notes";
    play.assessmentProfileID = "judge";
    play.retryLimit = 2;
    LessonDefinition lesson;
    lesson.id = "live-path";
    lesson.title = "Live path check";
    lesson.steps = {intro, play};
    pack.lessons = {lesson};
    pack.tracks = {threeNotes()};
    pack.assessmentProfiles = {judge()};
    WorldDefinition world;
    world.id = "checks";
    world.title = "Engineering checks";
    world.coreLessonIDs = {"live-path", "missing-lesson"};
    pack.worlds = {world};
    return pack;
}

} // namespace tonemoor::settingsfixtures
