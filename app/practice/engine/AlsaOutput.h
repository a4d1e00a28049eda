#pragma once

// The real output: an ALSA PCM (on desktops "default" reaches PipeWire or PulseAudio),
// written by a real-time thread one period at a time. Each period is stamped with the host
// time at which its first frame reaches the listener.

#include "app/practice/engine/OutputBackend.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

namespace tonemoor {

class OutputRouteWatch;

class AlsaOutput final : public OutputBackend {
public:
    static constexpr double preferredSampleRate = 48'000;

    // A stream whose clock has not settled within `settlingTimeout` of its start is a failed start.
    // `beforePeriod` (tests only) runs on the writer before each period: holding it there leaves
    // the stream without frames, as a machine too busy to run the writer would.
    explicit AlsaOutput(std::string device = "default", std::int64_t periodFrames = 512,
                        std::chrono::milliseconds settlingTimeout = std::chrono::seconds(3),
                        std::function<void()> beforePeriod = {});
    ~AlsaOutput() override;

    std::optional<AudioFormat> format() override;
    // Returns once the stream really plays (at most the settling timeout). Throws
    // AudioOutputError, also when the stream's clock never settles: the renderer would never
    // be called and every take would be silent.
    void start(OutputRenderer& renderer) override;
    void stop() noexcept override;
    bool isRunning() const override { return running_.load(); }
    bool startsAtOnce() const override { return false; }
    // How often the stream ran dry (or was suspended): the stream reported an underrun or that
    // it had played all it had, or the writer came back only once all it had written had been
    // heard. Each time the listener got a gap that moved what followed it.
    std::int64_t underruns() const { return underruns_.load(); }
    // How often the sound server moved the stream to another output or changed the default
    // one. Each time the stream's clock started afresh, as after a gap: the new output has a
    // delay of its own.
    std::int64_t routeChanges() const { return routeChanges_.load(); }
    // Whether the stream's route is known, so that a move from now on counts.
    bool knowsRoute() const;

private:
    struct Stream;
    void run(Stream& stream, OutputRenderer& renderer);

    std::string device_;
    std::int64_t periodFrames_;
    std::chrono::milliseconds settlingTimeout_;
    std::function<void()> beforePeriod_;
    std::unique_ptr<OutputRouteWatch> routeWatch_;
    std::atomic<std::int64_t> underruns_{0};
    std::atomic<std::int64_t> routeChanges_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> settled_{false};
    std::atomic<bool> stopRequested_{false};
    std::binary_semaphore started_{0};
    std::thread thread_;
};

} // namespace tonemoor
