/*
 * Changes the speed of audio at an unchanged pitch with Rubber Band's real-time stretcher. Input
 * goes in through push in blocks sized by requiredInput, and finished frames come out through
 * retrieve. After a restart the first output is only the stretcher's delay, which discardDelay
 * must remove before retrieve gives frames that line up with the input. The working buffers are
 * allocated in the constructor and reused from then on.
 */
#include "app/practice/engine/TimeStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>

namespace tonemoor {

namespace {

using RubberBand::RubberBandStretcher;

// The faster engine with short windows keeps a click's attack closest to its written time
// when slowed down; the finer engine smears it by several milliseconds more.
constexpr RubberBandStretcher::Options stretchOptions =
    RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster |
    RubberBandStretcher::OptionTransientsCrisp | RubberBandStretcher::OptionWindowShort |
    RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionThreadingNever;

} // namespace

struct TimeStretch::Stretcher {
    RubberBandStretcher rubberBand;

    Stretcher(double sampleRate, std::int64_t channels)
        : rubberBand(static_cast<std::size_t>(sampleRate), static_cast<std::size_t>(channels),
                     stretchOptions) {}
};

TimeStretch::TimeStretch(double sampleRate, std::int64_t channelCount)
    : stretcher_(std::make_unique<Stretcher>(sampleRate, channelCount)), channelCount_(channelCount) {
    // Told before the first process call, so that the stretcher can size its buffers for the
    // largest block; push must not be given more frames than this.
    stretcher_->rubberBand.setMaxProcessSize(maximumBlockFrames);
    const auto size = static_cast<std::size_t>(maximumBlockFrames);
    inputStorage_.assign(channelCount, std::vector<float>(size));
    scratchStorage_.assign(channelCount, std::vector<float>(size));
    zeroStorage_.assign(size, 0.0f);
    // These pointers hold only while the storage vectors keep their size. All zero channels share
    // one block of silence, which must therefore never be written to.
    for (std::int64_t c = 0; c < channelCount; ++c) {
        input_.push_back(inputStorage_[c].data());
        scratch_.push_back(scratchStorage_[c].data());
        zeroChannels_.push_back(zeroStorage_.data());
    }
    restart();
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::setSpeed(double speed) noexcept {
    speed_ = speed;
    // The ratio is output length over input length, so speed 0.5 gives 2 and twice as many frames.
    // speed must be above zero.
    stretcher_->rubberBand.setTimeRatio(1.0 / speed);
}

void TimeStretch::restart() noexcept {
    auto& rubberBand = stretcher_->rubberBand;
    rubberBand.reset();
    // Both counts are taken afresh for each run: the silence the stretcher would like ahead of the
    // sound, and the output frames to throw away.
    padLeft_ = static_cast<std::int64_t>(rubberBand.getPreferredStartPad());
    dropLeft_ = static_cast<std::int64_t>(rubberBand.getStartDelay());
}

std::int64_t TimeStretch::available() const noexcept {
    // Rubber Band reports -1 once its output has ended, which counts here as nothing to take.
    return std::max(0, stretcher_->rubberBand.available());
}

std::int64_t TimeStretch::requiredInput() const noexcept {
    const auto required = static_cast<std::int64_t>(stretcher_->rubberBand.getSamplesRequired());
    // The stretcher may ask for nothing while it still holds output to compute; a small block
    // keeps it moving.
    return std::clamp<std::int64_t>(required, 64, maximumBlockFrames);
}

float* const* TimeStretch::zeros() noexcept {
    return zeroChannels_.data();
}

void TimeStretch::push(float* const* input, std::int64_t frames) noexcept {
    stretcher_->rubberBand.process(input, static_cast<std::size_t>(frames), false);
}

void TimeStretch::discardDelay() noexcept {
    // Drops only what is ready, so it may take several calls between pushes. With 1000 frames to
    // drop and 300 ready, 700 remain for later.
    while (dropLeft_ > 0 && available() > 0) {
        const auto count = std::min({dropLeft_, available(), maximumBlockFrames});
        stretcher_->rubberBand.retrieve(scratch_.data(), static_cast<std::size_t>(count));
        dropLeft_ -= count;
    }
}

std::int64_t TimeStretch::retrieve(float* const* output, std::int64_t offset, std::int64_t frames) noexcept {
    // May return fewer frames than asked for, so the caller has to go on from offset plus the
    // returned count.
    const auto count = std::min({frames, available(), maximumBlockFrames});
    if (count <= 0)
        return 0;
    // Holds two pointers, so the channel count must not be above two.
    std::array<float*, 2> at{};
    for (std::int64_t c = 0; c < channelCount_; ++c)
        at[c] = output[c] + offset;
    stretcher_->rubberBand.retrieve(at.data(), static_cast<std::size_t>(count));
    return count;
}

} // namespace tonemoor
