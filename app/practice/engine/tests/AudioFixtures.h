#pragma once

// Audio built in code for the graph tests: clicks with a known first frame, and onset
// finding in what an output produced.

#include "core/media/AudioFile.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace tonemoor::audiofixtures {

// A metronome-like click: a decaying sine whose first frame is already loud (it starts at
// its peak), so its onset is exact to the frame.
inline AudioBuffer click(std::int64_t channels = 2, std::int64_t frames = 2640, double rate = 48'000,
                         double frequency = 1150) {
    AudioBuffer buffer(channels, frames);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto value = static_cast<float>(0.5 * std::cos(2 * M_PI * frequency * t) * std::exp(-75 * t));
        for (std::int64_t c = 0; c < channels; ++c)
            buffer.channel(c)[i] = value;
    }
    return buffer;
}

// `frames` frames of silence with `source` copied in at `at`.
inline AudioBuffer placed(const AudioBuffer& source, std::int64_t at, std::int64_t frames) {
    AudioBuffer buffer(source.channelCount(), frames);
    for (std::int64_t c = 0; c < source.channelCount(); ++c)
        for (std::int64_t i = 0; i < source.frameLength() && at + i < frames; ++i)
            buffer.channel(c)[at + i] = source.channel(c)[i];
    return buffer;
}

// Frames counting up from `first` (channel c holds first + i + c / 10), to check that
// segments play frame by frame in order.
inline AudioBuffer ramp(std::int64_t frames, float first, std::int64_t channels = 2) {
    AudioBuffer buffer(channels, frames);
    for (std::int64_t c = 0; c < channels; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            buffer.channel(c)[i] = first + static_cast<float>(i) + static_cast<float>(c) / 10;
    return buffer;
}

// The first frame at or after `from` whose magnitude reaches `fraction` of the loudest
// frame after it (within `window` frames).
inline std::optional<std::int64_t> onset(const AudioBuffer& buffer, std::int64_t from = 0,
                                         double fraction = 0.5, std::int64_t window = 9600) {
    const float* samples = buffer.channel(0);
    const auto end = buffer.frameLength();
    float peak = 0;
    std::int64_t loudest = -1;
    for (std::int64_t i = from; i < end; ++i)
        if (std::fabs(samples[i]) > 1e-4f) {
            loudest = i;
            break;
        }
    if (loudest < 0)
        return std::nullopt;
    for (std::int64_t i = loudest; i < std::min(end, loudest + window); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    for (std::int64_t i = from; i < end; ++i)
        if (std::fabs(samples[i]) >= fraction * peak)
            return i;
    return std::nullopt;
}

inline std::shared_ptr<const AudioBuffer> shared(AudioBuffer buffer) {
    return std::make_shared<const AudioBuffer>(std::move(buffer));
}

} // namespace tonemoor::audiofixtures
