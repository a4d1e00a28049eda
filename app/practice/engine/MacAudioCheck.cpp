/*
 * Plays a short test tone on an audio graph of its own and keeps the last problem as a message.
 * `playTestTone` makes sure the graph runs, directly or through `starter_` when opening may block,
 * and both ways end in `playFromStart`. That renders the tone in the graph's own format, replaces
 * whatever still sounds and clears the message. With no output format the object still exists, but
 * playing does nothing.
 */
#include "app/practice/engine/MacAudioCheck.h"

#include "app/practice/engine/AlsaOutput.h"
#include "app/practice/engine/AudioTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace tonemoor {

namespace {

constexpr double toneRadiansPerSecond = 2764.601535159018; // 2π × 440
constexpr double toneLevel = 0.14;
constexpr double fadeInSeconds = 0.02;
constexpr double fadeOutSeconds = 0.08;

std::unique_ptr<OutputBackend> orDefault(std::unique_ptr<OutputBackend> output) {
    return output ? std::move(output) : std::make_unique<AlsaOutput>();
}

} // namespace

MacAudioCheck::MacAudioCheck(std::unique_ptr<OutputBackend> output, QObject* parent,
                             AudioOutputStarter::BackgroundRunner runInBackground)
    : QObject(parent), graph_(orDefault(std::move(output))), starter_(graph_, std::move(runInBackground)) {
    // Set directly rather than through `setErrorMessage`, since nothing can be connected to the
    // signal yet.
    if (!graph_.format())
        errorMessage_ = AudioTexts::noOutput();
}

MacAudioCheck::~MacAudioCheck() = default;

std::optional<AudioBuffer> MacAudioCheck::makeTone(double sampleRate, std::int64_t channelCount) {
    const double frames = sampleRate * toneSeconds;
    // Written as a negated comparison so that a NaN rate is refused too. The upper bound keeps the
    // cast below in range.
    if (!(frames >= 1) || frames >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()) ||
        channelCount < 1)
        return std::nullopt;
    // Truncated as a 32-bit frame count: 44,100 Hz gives 15,434 frames.
    const auto frameCount = static_cast<std::uint32_t>(frames);
    std::optional<AudioBuffer> tone;
    try {
        tone.emplace(channelCount, frameCount);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Both ramps multiply: at 0.01 s the fade-in gives 0.5, and at 0.31 s the fade-out gives 0.04
    // / 0.08 = 0.5. The outer maximum stops rounding at the very end from turning the envelope
    // negative.
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double envelope = std::max(0.0, std::min(t / fadeInSeconds, 1.0) *
                                                  std::min((toneSeconds - t) / fadeOutSeconds, 1.0));
        const auto sample = static_cast<float>(std::sin(t * toneRadiansPerSecond) * envelope * toneLevel);
        for (std::int64_t c = 0; c < channelCount; ++c)
            tone->channel(c)[i] = sample;
    }
    return tone;
}

void MacAudioCheck::playTestTone() {
    if (!graph_.format() || starter_.isStarting())
        return; // nothing to play on, or the tone follows the start under way
    if (!graph_.isRunning()) {
        if (!graph_.startsAtOnce()) {
            // The callback runs after this call has returned, so the failure is reported there and
            // not to the caller.
            starter_.start(this, [this](std::optional<std::string> failure) {
                if (failure)
                    setErrorMessage(AudioTexts::couldNotStart(*failure));
                else
                    playFromStart();
            });
            return;
        }
        try {
            graph_.start();
        } catch (const AudioOutputError& error) {
            setErrorMessage(AudioTexts::couldNotStart(error.description()));
            return;
        }
    }
    playFromStart();
}

void MacAudioCheck::playFromStart() {
    // Needs a graph that has a format; `playTestTone` checks that before any path leads here.
    const AudioFormat format = *graph_.format();
    auto tone = makeTone(format.sampleRate, format.channelCount);
    if (!tone) {
        setErrorMessage(AudioTexts::couldNotPrepareCheck());
        return;
    }
    graph_.stopPlayer();
    graph_.scheduleBuffer(std::make_shared<const AudioBuffer>(std::move(*tone)), {.interrupts = true});
    graph_.play();
    setErrorMessage(std::nullopt);
}

// An unchanged message emits nothing, so repeated presses with the same result do not make
// listeners refresh.
void MacAudioCheck::setErrorMessage(std::optional<std::string> message) {
    if (message == errorMessage_)
        return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

} // namespace tonemoor
