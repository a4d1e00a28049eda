#pragma once

// A real sound server for the output tests and benchmarks: the repository's null-audio script starts a
// PulseAudio daemon whose default sink is a null sink (ALSA "default" reaches it through the
// pulse plugin), and a recorder reads the sink's monitor with parec.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tonemoor::testing {

// Starts this process's own sound server when needed (it is stopped when the process ends) and
// points this process at it. No value when it runs; otherwise why it could not start.
std::optional<std::string> startNullAudioSink();

// Records the null sink's monitor as mono float frames at 48 kHz.
class MonitorRecorder {
public:
    static constexpr double sampleRate = 48'000;

    // Throws std::runtime_error when parec cannot be started.
    MonitorRecorder();
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Waits until `frames` frames have been recorded in all; false when the recording ended
    // first.
    bool waitForFrames(std::int64_t frames);
    // Waits until `predicate` holds for the frames recorded so far, or `limit` frames are
    // recorded; false in the latter case.
    template <class Predicate> bool waitUntil(Predicate predicate, std::int64_t limit) {
        std::unique_lock lock(mutex_);
        while (!predicate(frames_)) {
            if (static_cast<std::int64_t>(frames_.size()) >= limit || ended_)
                return false;
            arrived_.wait(lock);
        }
        return true;
    }
    std::vector<float> frames();

private:
    void read();

    int pid_ = -1;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<float> frames_;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace tonemoor::testing
