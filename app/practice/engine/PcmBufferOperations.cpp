/*
 * Cuts rendered audio into independent copies by frame position. Both public cutters check their
 * ranges first and then go through copyOf, whose helper copyFrames trusts the range it is given. A
 * bad range, a buffer without channels or a failed allocation gives no value instead of an
 * exception.
 */
#include "app/practice/engine/PcmBufferOperations.h"

#include "core/base/Error.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace tonemoor {

namespace {

// Frame positions are 32-bit counts, as in the buffers the engine plays.
constexpr std::int64_t maximumFrames = std::numeric_limits<std::uint32_t>::max();

std::optional<std::int64_t> nearestFrame(double seconds, double sampleRate) {
    const double frames = seconds * sampleRate;
    // Checked before rounding, because llround has no defined result for NaN or values out of
    // range. Negative positions pass and are left to the caller; 0.25 s at 22050 Hz is 5512.5 and
    // gives 5513.
    if (!std::isfinite(frames) || std::fabs(frames) > static_cast<double>(maximumFrames))
        return std::nullopt;
    return std::llround(frames);
}

// The target's length decides how much is copied, so first plus that length must lie within the
// source.
bool copyFrames(const AudioBuffer& source, std::int64_t first, AudioBuffer& target) {
    if (source.channelCount() < 1 || target.channelCount() != source.channelCount())
        return false;
    for (std::int64_t c = 0; c < source.channelCount(); ++c)
        std::memcpy(target.channel(c), source.channel(c) + first,
                    sizeof(float) * static_cast<std::size_t>(target.frameLength()));
    return true;
}

std::optional<AudioBuffer> copyOf(const AudioBuffer& buffer, std::int64_t first, std::int64_t count) {
    try {
        AudioBuffer copy(buffer.channelCount(), count);
        if (!copyFrames(buffer, first, copy))
            return std::nullopt;
        return copy;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like an impossible cut.
        return std::nullopt;
    }
}

} // namespace

std::optional<LoopBufferSplit> splitLoopBuffer(const AudioBuffer& buffer, double sampleRate,
                                               double beatZeroSeconds, double scoreEndSeconds) {
    const auto head = nearestFrame(beatZeroSeconds, sampleRate);
    const auto end = nearestFrame(scoreEndSeconds, sampleRate);
    if (!head || !end)
        return std::nullopt;
    const auto loop = *end - *head;
    // With beat zero at 2 s and the end at 10 s at 48000 Hz, the head has 96000 frames and the
    // loop 384000, so the buffer needs at least 480000. Frames after the end are dropped.
    if (*head < 1 || loop < 1 || buffer.frameLength() < *end || buffer.channelCount() < 1)
        return std::nullopt;
    auto headBuffer = copyOf(buffer, 0, *head);
    auto loopBuffer = copyOf(buffer, *head, loop);
    if (!headBuffer || !loopBuffer)
        return std::nullopt;
    return LoopBufferSplit{std::move(*headBuffer), std::move(*loopBuffer)};
}

std::optional<AudioBuffer> sliceBuffer(const AudioBuffer& buffer, std::int64_t firstFrame,
                                       std::int64_t frameCount) {
    // Subtracting avoids the overflow that adding the two could cause. With 100 frames, 10 from
    // frame 90 fit and 11 do not.
    if (firstFrame < 0 || frameCount < 1 || frameCount > maximumFrames || firstFrame > buffer.frameLength() ||
        frameCount > buffer.frameLength() - firstFrame)
        return std::nullopt;
    return copyOf(buffer, firstFrame, frameCount);
}

std::string trackFingerprint(const TrackDefinition& track) {
    try {
        return track.fingerprint();
    } catch (const Error&) {
        return track.id;
    }
}

} // namespace tonemoor
