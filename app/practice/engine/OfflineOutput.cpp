/*
 * Stands in for a sound device by rendering on the caller's thread whenever pull is called. start
 * attaches the renderer and resets the frame count; each pull stamps its block with the host time
 * that count gives, then advances it. The two-argument pull goes through the other one period by
 * period.
 */
#include "app/practice/engine/OfflineOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonemoor {

OfflineOutput::OfflineOutput(std::optional<AudioFormat> format) : format_(format) {}

void OfflineOutput::start(OutputRenderer& renderer) {
    if (startFailure_) {
        // Taken out before the throw, so one failure is reported once; the renderer and both
        // counts stay as they were.
        auto description = std::move(*startFailure_);
        startFailure_.reset();
        throw AudioOutputError(description);
    }
    renderer_ = &renderer;
    framesPulled_ = 0;
    ++startCount_;
}

HostTime OfflineOutput::hostTimeOfFrame(std::int64_t frame) const {
    const double rate = format_ ? format_->sampleRate : 1;
    // Worked out from the total count, so rounding does not pile up: at 48000 Hz, frame 24000
    // comes 500000000 ns after the first.
    return firstFrameHostTime_ + static_cast<HostTime>(std::llround(static_cast<double>(frame) * 1e9 / rate));
}

AudioBuffer OfflineOutput::pull(std::int64_t frames) {
    const auto channels = format_ ? format_->channelCount : 0;
    AudioBuffer buffer(channels, frames);
    if (!renderer_ || frames <= 0)
        return buffer;
    renderer_->service();
    std::vector<float*> pointers;
    for (std::int64_t c = 0; c < channels; ++c)
        pointers.push_back(buffer.channel(c));
    renderer_->render(pointers.data(), frames, hostTimeOfFrame(framesPulled_));
    framesPulled_ += frames;
    renderer_->service();
    return buffer;
}

AudioBuffer OfflineOutput::pull(std::int64_t frames, std::int64_t periodFrames) {
    const auto channels = format_ ? format_->channelCount : 0;
    AudioBuffer joined(channels, frames);
    // periodFrames must be at least 1, since done advances only by count. 1000 frames in periods
    // of 480 come as 480, 480 and 40.
    for (std::int64_t done = 0; done < frames;) {
        const auto count = std::min(periodFrames, frames - done);
        const auto period = pull(count);
        for (std::int64_t c = 0; c < channels; ++c)
            std::memcpy(joined.channel(c) + done, period.channel(c),
                        sizeof(float) * static_cast<std::size_t>(count));
        done += count;
    }
    return joined;
}

} // namespace tonemoor
