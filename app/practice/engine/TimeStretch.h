#pragma once

// Changes tempo without changing pitch, in real time, for the audio graph. Output time 0 is
// input time 0: the stretcher's own start delay is primed away when it starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tonemoor {

class TimeStretch {
public:
    // Fills `frames` frames of every channel with the next input.
    using Source = std::function<void(float* const* channels, std::int64_t frames)>;

    static constexpr std::int64_t maximumBlockFrames = 4096;

    // `channelCount` is 1 or 2. Allocates everything the real-time calls below need.
    TimeStretch(double sampleRate, std::int64_t channelCount);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    // `speed` > 0: 0.5 plays half as fast. Real-time safe.
    void setSpeed(double speed) noexcept;
    double speed() const noexcept { return speed_; }

    // Forgets what was fed so far; the next output frame is the next input frame.
    void restart() noexcept;

    // `frames` frames of stretched output, pulling as much input from `source` as needed.
    // Real-time safe when `source` is.
    template <class Reader>
    void process(float* const* output, std::int64_t frames, Reader&& source) noexcept {
        std::int64_t done = 0;
        while (done < frames) {
            while (available() < dropLeft_ + 1)
                feed(source);
            discardDelay();
            done += retrieve(output, done, frames - done);
        }
    }

private:
    template <class Reader> void feed(Reader& source) noexcept {
        const std::int64_t wanted = requiredInput();
        if (padLeft_ > 0) {
            const auto count = std::min(wanted, padLeft_);
            push(zeros(), count);
            padLeft_ -= count;
            return;
        }
        source(input_.data(), wanted);
        push(input_.data(), wanted);
    }

    std::int64_t available() const noexcept;
    std::int64_t requiredInput() const noexcept;
    float* const* zeros() noexcept;
    void push(float* const* input, std::int64_t frames) noexcept;
    void discardDelay() noexcept;
    std::int64_t retrieve(float* const* output, std::int64_t offset, std::int64_t frames) noexcept;

    struct Stretcher;
    std::unique_ptr<Stretcher> stretcher_;
    std::int64_t channelCount_;
    double speed_ = 1;
    std::int64_t padLeft_ = 0;
    std::int64_t dropLeft_ = 0;
    std::vector<std::vector<float>> inputStorage_;
    std::vector<std::vector<float>> scratchStorage_;
    std::vector<float> zeroStorage_;
    std::vector<float*> input_;
    std::vector<float*> scratch_;
    std::vector<float*> zeroChannels_;
};

} // namespace tonemoor
