#pragma once

// Cutting rendered practice audio: at beat zero and the score end for an in-memory loop,
// and out of the middle for a jump to a chosen position.

#include "core/media/AudioFile.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tonemoor {

struct LoopBufferSplit {
    AudioBuffer head; // the count-in, up to beat zero
    AudioBuffer loop; // beat zero to the score end

    bool operator==(const LoopBufferSplit&) const = default;
};

// Cuts at the frames nearest `beatZeroSeconds` and `scoreEndSeconds` (halves away from
// zero). No value unless the head and the loop each hold at least one frame and the buffer
// reaches the score end.
std::optional<LoopBufferSplit> splitLoopBuffer(const AudioBuffer& buffer, double sampleRate,
                                               double beatZeroSeconds, double scoreEndSeconds);

// A copy of `frameCount` frames from `firstFrame`. No value unless the frames lie within the
// buffer and there is at least one.
std::optional<AudioBuffer> sliceBuffer(const AudioBuffer& buffer, std::int64_t firstFrame,
                                       std::int64_t frameCount);

// Identifies a track by the digest of its canonical JSON; the track's ID when it cannot be
// encoded.
std::string trackFingerprint(const TrackDefinition& track);

} // namespace tonemoor
