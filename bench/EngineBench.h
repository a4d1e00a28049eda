#pragma once

// The practice playback engine on the offline output and a manual clock, and the tracks and key
// events its benchmarks drive it with.

#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor::enginebench {

// Background renders are delivered through the application's event queue.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline TrackNote note(int index, double beat, double beats, const char* part) {
    TrackNote note;
    note.id = std::string(part) + "-" + std::to_string(index);
    note.pitch = 48 + index % 37;
    note.startBeat = beat;
    note.durationBeats = beats;
    note.part = part;
    return note;
}

// 4/4 at `bpm`, `players` player notes `spacing` beats apart (each held for most of that),
// `backing` backing notes spread over the same span, and a section to the end of `beats`.
inline TrackDefinition track(double bpm, double beats, int players, double spacing, int backing = 0) {
    TrackDefinition track;
    track.id = "bench";
    track.tempoMap = {{0, bpm}};
    track.meterMap = {{0, 4, 4}};
    for (int i = 0; i < players; ++i)
        track.notes.push_back(note(i, i * spacing, spacing * 0.8, "player"));
    for (int i = 0; i < backing; ++i)
        track.notes.push_back(note(i, beats * i / backing, beats / backing, "backing"));
    track.sections = {{"whole", 0, beats}};
    return track;
}

// 500 sixteenths at 120 bpm: 64 s of score, prepared in the background.
inline const TrackDefinition& fiveHundredNotes() {
    static const TrackDefinition take = track(120, 128, 500, 0.25);
    return take;
}

inline AssessmentProfileDefinition scoring() {
    AssessmentProfileDefinition profile;
    profile.id = "bench";
    profile.mode = AssessmentMode::practice;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 0.8;
    profile.minimumTempoBPM = 40;
    profile.maximumTempoBPM = 300;
    return profile;
}

inline MIDIInputEvent key(bool down, std::int64_t pitch, HostTime at) {
    const std::array<std::uint8_t, 3> bytes = {static_cast<std::uint8_t>(down ? 0x90 : 0x80),
                                               static_cast<std::uint8_t>(pitch),
                                               static_cast<std::uint8_t>(down ? 90 : 0)};
    return {at, MIDIInputOrigin::hardware, MIDIStream::liveKeys, MIDIMessage::fromBytes(bytes)};
}

struct Engine {
    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    std::vector<std::function<void()>> backgroundJobs;
    OfflineOutput* output = nullptr;
    std::unique_ptr<MetronomeAudioCheck> engine;

    Engine() {
        application();
        auto offline = std::make_unique<OfflineOutput>();
        output = offline.get();
        engine = std::make_unique<MetronomeAudioCheck>(
            clock, std::move(offline), &preferences, nullptr,
            [this](std::function<void()> job) { backgroundJobs.push_back(std::move(job)); },
            std::make_shared<FixedOutputRoute>("speakers"));
    }

    // Renders in the background here, then delivers the result.
    void finishRenders() {
        for (auto& job : std::exchange(backgroundJobs, {}))
            job();
        QCoreApplication::sendPostedEvents();
    }

    // The host time of `beat` in a take at `bpm` and speed 1.
    HostTime atBeat(double beat, double bpm) const {
        return *engine->beatZeroHostTime() + static_cast<HostTime>(std::llround(beat * 60 / bpm * 1e9));
    }

    // Plays every player note of `track` on time, `fromBeat` beats after beat zero.
    void play(const TrackDefinition& track, double fromBeat = 0) {
        const double bpm = track.tempoMap.front().bpm;
        for (const TrackNote& n : track.notes) {
            if (!n.isPlayer())
                continue;
            engine->receive(key(true, n.pitch, atBeat(fromBeat + n.startBeat, bpm)));
            engine->receive(key(false, n.pitch, atBeat(fromBeat + n.startBeat + n.durationBeats, bpm)));
        }
    }
};

} // namespace tonemoor::enginebench
