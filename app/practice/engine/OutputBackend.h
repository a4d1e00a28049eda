#pragma once

// Where the audio graph's frames go: a sound device, or a test that pulls them itself.

#include "core/base/Clock.h"
#include "core/base/Error.h"
#include "core/media/AudioFile.h"

#include <cstdint>
#include <optional>

namespace tonemoor {

// The output could not be opened or started. The description is a complete sentence.
class AudioOutputError : public Error {
public:
    using Error::Error;
};

// What an output calls for its frames.
class OutputRenderer {
public:
    virtual ~OutputRenderer() = default;

    // Fills `frames` frames of every channel (non-interleaved). `firstFrameHostTime` is the
    // host time at which the first of them reaches the listener. Called on the output's
    // real-time thread: it must not block, lock or allocate.
    virtual void render(float* const* channels, std::int64_t frames,
                        HostTime firstFrameHostTime) noexcept = 0;
    // The work that may block or allocate (completions, reading files ahead). An output that
    // is pulled by its caller calls it around each pull; otherwise the graph runs it itself.
    virtual void service() noexcept = 0;
};

class OutputBackend {
public:
    virtual ~OutputBackend() = default;

    // The output's sample rate with at most two channels; no value when there is no usable
    // output device.
    virtual std::optional<AudioFormat> format() = 0;
    // Starts calling `renderer` in `format()`. Throws AudioOutputError.
    virtual void start(OutputRenderer& renderer) = 0;
    // Stops calling the renderer; it is not called again once this returns.
    virtual void stop() noexcept = 0;
    virtual bool isRunning() const = 0;
    // True when the output calls OutputRenderer::service itself.
    virtual bool callsService() const { return false; }
    // False when a start may take long enough (a sound server settling a new stream) that the
    // caller should not wait for it on its own thread.
    virtual bool startsAtOnce() const { return true; }
};

} // namespace tonemoor
