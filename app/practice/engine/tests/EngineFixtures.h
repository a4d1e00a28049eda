#pragma once

// A practice playback engine on the offline output and a manual clock, with the small tracks,
// profiles and key events its tests share.

#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::enginefixtures {

inline TrackNote playerNote(std::string id, std::int64_t pitch, double start, double duration = 1) {
    TrackNote note;
    note.id = std::move(id);
    note.pitch = pitch;
    note.startBeat = start;
    note.durationBeats = duration;
    note.part = "player";
    return note;
}

// Two bars of 4/4 at 120 bpm: a 2 s count-in, 4 s of score.
inline TrackDefinition twoBars() {
    TrackDefinition track;
    track.id = "two-bars";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    for (int beat = 0; beat < 8; ++beat)
        track.notes.push_back(playerNote("n" + std::to_string(beat), 60 + beat, beat));
    track.sections = {{"whole", 0, 8}};
    return track;
}

inline A50PanelAction panelAction(std::string id, std::optional<double> beat) {
    A50PanelAction action;
    action.id = std::move(id);
    action.controlID = "voice";
    action.beat = beat;
    action.targetValue = "Piano";
    return action;
}

// Where the click that sounds first from `from` on begins. The rendered click is a sine from
// phase zero, so its first sample is silent and the next one is not.
inline std::optional<std::int64_t> clickStart(const AudioBuffer& buffer, std::int64_t from = 0) {
    for (std::int64_t i = from; i < buffer.frameLength(); ++i)
        if (std::fabs(buffer.channel(0)[i]) > 1e-7f)
            return i - 1;
    return std::nullopt;
}

// `beats` beats of 4/4 at 120 bpm, the last note ending with the score.
inline TrackDefinition lasting(double beats) {
    TrackDefinition track = twoBars();
    track.notes = {playerNote("first", 60, 0), playerNote("last", 62, beats - 0.5, 0.5)};
    track.sections = {{"whole", 0, beats}};
    return track;
}

inline AssessmentProfileDefinition scoring(AssessmentMode mode = AssessmentMode::practice) {
    AssessmentProfileDefinition profile;
    profile.id = "judge";
    profile.mode = mode;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 1;
    profile.minimumTempoBPM = 40;
    profile.maximumTempoBPM = 200;
    return profile;
}

inline MIDIInputEvent key(bool down, std::uint8_t pitch, HostTime at,
                          MIDIInputOrigin origin = MIDIInputOrigin::hardware,
                          MIDIStream stream = MIDIStream::liveKeys) {
    const std::array<std::uint8_t, 3> bytes = {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch,
                                               static_cast<std::uint8_t>(down ? 100 : 0)};
    return {at, origin, stream, MIDIMessage::fromBytes(bytes)};
}

// `seconds` from `anchor`, either side.
inline HostTime offset(HostTime anchor, double seconds) {
    const auto ticks = std::llround(seconds * 1e9);
    return ticks >= 0 ? anchor + static_cast<HostTime>(ticks) : anchor - static_cast<HostTime>(-ticks);
}

struct EngineFixture {
    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    std::shared_ptr<FixedOutputRoute> route = std::make_shared<FixedOutputRoute>("speakers");
    OfflineOutput* output = nullptr;
    std::vector<std::function<void()>> backgroundJobs;
    std::unique_ptr<MetronomeAudioCheck> engine;

    explicit EngineFixture(std::optional<AudioFormat> format = AudioFormat{}) {
        auto offline = std::make_unique<OfflineOutput>(format);
        output = offline.get();
        output->setFirstFrameHostTime(clock.hostTime());
        engine = std::make_unique<MetronomeAudioCheck>(
            clock, std::move(offline), &preferences, nullptr,
            [this](std::function<void()> job) { backgroundJobs.push_back(std::move(job)); }, route);
    }

    // Runs the background renders here, then delivers their results.
    void finishRenders() {
        for (auto& job : std::exchange(backgroundJobs, {}))
            job();
        QCoreApplication::sendPostedEvents();
    }

    // Plays `seconds` of output, delivering what the graph posts between periods.
    AudioBuffer play(double seconds) {
        const auto total = static_cast<std::int64_t>(seconds * 48'000);
        AudioBuffer played(2, total);
        for (std::int64_t at = 0; at < total; at += 4096) {
            const AudioBuffer period = output->pull(std::min<std::int64_t>(4096, total - at));
            for (std::int64_t c = 0; c < 2; ++c)
                std::copy_n(period.channel(c), period.frameLength(), played.channel(c) + at);
            QCoreApplication::sendPostedEvents();
        }
        return played;
    }

    void start(const TrackDefinition& track, double speed = 1, double startBeat = 0, bool loop = false) {
        engine->start(track, std::nullopt, false, false, loop, {}, speed, startBeat);
    }
    void startScored(const TrackDefinition& track, bool loop = false,
                     AssessmentProfileDefinition profile = scoring(), double speed = 1,
                     double startBeat = 0) {
        engine->start(track, profile, false, false, loop, {}, speed, startBeat);
    }

    HostTime beatZero() const { return *engine->beatZeroHostTime(); }
    // `seconds` after beat zero (before it when negative).
    HostTime afterBeatZero(double seconds) const { return offset(beatZero(), seconds); }
    // Presses and releases `pitch` for `beats` at `beat` of a 120 bpm take at speed 1.
    void press(std::uint8_t pitch, double beat, double beats = 0.5) {
        engine->receive(key(true, pitch, afterBeatZero(beat / 2)));
        engine->receive(key(false, pitch, afterBeatZero((beat + beats) / 2)));
    }
    void tickAt(HostTime at) {
        clock.advanceTo(at);
        engine->tick();
    }
    // Pulls `frames` frames of output with the clock kept at the host time of the next frame
    // to be pulled, as a real output's clock would be.
    AudioBuffer playInStep(std::int64_t frames) {
        AudioBuffer played(2, frames);
        for (std::int64_t at = 0; at < frames; at += 4800) {
            const AudioBuffer period = output->pull(std::min<std::int64_t>(4800, frames - at));
            for (std::int64_t c = 0; c < 2; ++c)
                std::copy_n(period.channel(c), period.frameLength(), played.channel(c) + at);
            clock.advanceTo(output->hostTimeOfFrame(output->framesPulled()));
            QCoreApplication::sendPostedEvents();
        }
        return played;
    }
};

// Renders go to a folder of the test's own.
class TemporaryRenderFolder {
public:
    // One folder per test: the tests run side by side in separate processes.
    TemporaryRenderFolder()
        : folder_(
              std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) /
              (std::string("renders-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        if (const char* previous = std::getenv("TMPDIR"))
            previous_ = previous;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    ~TemporaryRenderFolder() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::size_t fileCount() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }

private:
    std::filesystem::path folder_;
    std::optional<std::string> previous_;
};

} // namespace tonemoor::enginefixtures
