#pragma once

// Lets the learner hear that the computer's own speakers work: a short, soft 440 Hz tone on
// a graph of its own, apart from the practice engine.

#include "app/practice/engine/AudioGraph.h"
#include "app/practice/engine/AudioOutputStarter.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

class MacAudioCheck final : public QObject {
    Q_OBJECT

public:
    static constexpr double toneSeconds = 0.35;

    // Uses the computer's default output unless another is given. An output whose start may
    // block is started with `runInBackground` (Qt's thread pool unless another is given).
    explicit MacAudioCheck(std::unique_ptr<OutputBackend> output = nullptr, QObject* parent = nullptr,
                           AudioOutputStarter::BackgroundRunner runInBackground = {});
    ~MacAudioCheck() override;

    // The last problem; none once a tone was scheduled.
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<AudioFormat>& format() const { return graph_.format(); }

    // Plays the tone from its start, cutting one that still sounds. The first press opens the
    // output off the calling thread when that may take a while; the tone follows once it is open.
    void playTestTone();
    bool isOpeningOutput() const { return starter_.isStarting(); }

    // The tone in `channelCount` channels: 0.35 s with a 20 ms fade-in and an 80 ms fade-out.
    // No value for a rate or channel count that gives no buffer.
    static std::optional<AudioBuffer> makeTone(double sampleRate, std::int64_t channelCount);

signals:
    void errorMessageChanged();

private:
    void playFromStart();
    void setErrorMessage(std::optional<std::string> message);

    AudioGraph graph_;
    // After the graph: it goes first, waiting for a start that runs.
    AudioOutputStarter starter_;
    std::optional<std::string> errorMessage_;
};

} // namespace tonemoor
