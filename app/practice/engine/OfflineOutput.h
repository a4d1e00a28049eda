#pragma once

// An output for tests: nothing plays until the test pulls frames, and a virtual clock says
// when each pulled frame reaches the listener.

#include "app/practice/engine/OutputBackend.h"

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

class OfflineOutput final : public OutputBackend {
public:
    // No format: a machine without an output device.
    explicit OfflineOutput(std::optional<AudioFormat> format = AudioFormat{});

    // The next start fails with this description (once); none lets it succeed.
    void failNextStart(std::string description) { startFailure_ = std::move(description); }
    // The host time of the first frame pulled after the start; later frames follow at the
    // sample rate.
    void setFirstFrameHostTime(HostTime hostTime) { firstFrameHostTime_ = hostTime; }
    HostTime hostTimeOfFrame(std::int64_t frame) const;

    // Renders the next `frames` frames as one output period and returns them. Runs the
    // graph's service work before and after, as a real output's threads would.
    AudioBuffer pull(std::int64_t frames);
    // Pulls `frames` frames in periods of `periodFrames`, joined.
    AudioBuffer pull(std::int64_t frames, std::int64_t periodFrames);
    std::int64_t framesPulled() const { return framesPulled_; }
    std::int64_t startCount() const { return startCount_; }

    std::optional<AudioFormat> format() override { return format_; }
    void start(OutputRenderer& renderer) override;
    void stop() noexcept override { renderer_ = nullptr; }
    bool isRunning() const override { return renderer_ != nullptr; }
    bool callsService() const override { return true; }
    bool startsAtOnce() const override { return startsAtOnce_; }
    // Makes the output behave as a sound device whose start takes a while.
    void setStartsAtOnce(bool atOnce) { startsAtOnce_ = atOnce; }

private:
    std::optional<AudioFormat> format_;
    std::optional<std::string> startFailure_;
    OutputRenderer* renderer_ = nullptr;
    HostTime firstFrameHostTime_ = 1'000'000'000;
    std::int64_t framesPulled_ = 0;
    std::int64_t startCount_ = 0;
    bool startsAtOnce_ = true;
};

} // namespace tonemoor
