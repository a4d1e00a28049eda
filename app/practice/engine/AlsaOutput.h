#pragma once

// The real output: an ALSA PCM (on desktops "default" reaches PipeWire or PulseAudio),
// written by a real-time thread one period at a time. Each period is stamped with the host
// time at which its first frame reaches the listener.

#include "app/practice/engine/OutputBackend.h"

#include <atomic>
#include <semaphore>
#include <string>
#include <thread>

namespace tonemoor {

class AlsaOutput final : public OutputBackend {
public:
    static constexpr double preferredSampleRate = 48'000;

    explicit AlsaOutput(std::string device = "default", std::int64_t periodFrames = 512);
    ~AlsaOutput() override;

    std::optional<AudioFormat> format() override;
    // Returns once the stream really plays (at most a few seconds). Throws AudioOutputError.
    void start(OutputRenderer& renderer) override;
    void stop() noexcept override;
    bool isRunning() const override { return running_.load(); }

private:
    struct Stream;
    void run(Stream& stream, OutputRenderer& renderer);

    std::string device_;
    std::int64_t periodFrames_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::binary_semaphore started_{0};
    std::thread thread_;
};

} // namespace tonemoor
