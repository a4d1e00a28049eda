#pragma once

// The real output: an ALSA PCM (on desktops "default" reaches PipeWire or PulseAudio),
// written by a real-time thread one period at a time. Each period is stamped with the host
// time at which its first frame reaches the listener.

#include "app/practice/engine/OutputBackend.h"

#include <atomic>
#include <chrono>
#include <semaphore>
#include <string>
#include <thread>

namespace tonemoor {

class AlsaOutput final : public OutputBackend {
public:
    static constexpr double preferredSampleRate = 48'000;

    // A stream whose clock has not settled within `settlingTimeout` of its start is a failed start.
    explicit AlsaOutput(std::string device = "default", std::int64_t periodFrames = 512,
                        std::chrono::milliseconds settlingTimeout = std::chrono::seconds(3));
    ~AlsaOutput() override;

    std::optional<AudioFormat> format() override;
    // Returns once the stream really plays (at most the settling timeout). Throws
    // AudioOutputError, also when the stream's clock never settles: the renderer would never
    // be called and every take would be silent.
    void start(OutputRenderer& renderer) override;
    void stop() noexcept override;
    bool isRunning() const override { return running_.load(); }
    bool startsAtOnce() const override { return false; }

private:
    struct Stream;
    void run(Stream& stream, OutputRenderer& renderer);

    std::string device_;
    std::int64_t periodFrames_;
    std::chrono::milliseconds settlingTimeout_;
    std::atomic<bool> running_{false};
    std::atomic<bool> settled_{false};
    std::atomic<bool> stopRequested_{false};
    std::binary_semaphore started_{0};
    std::thread thread_;
};

} // namespace tonemoor
