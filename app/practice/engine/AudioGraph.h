#pragma once

// The audio graph of one player: a player node whose queue holds buffers and stretches of
// audio files, then a time-stretch (bypassed at speed 1, so that path is sample-exact), then
// an output. Control calls come from one thread (the owner's); they reach the output's
// real-time thread through a lock-free queue. Completions run on a service thread of the
// graph, or on the caller of a pulled test output; owners hop to their own thread.

#include "app/practice/engine/OutputBackend.h"
#include "app/practice/engine/SpscQueue.h"
#include "app/practice/engine/TimeStretch.h"
#include "core/base/Clock.h"
#include "core/media/AudioFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

namespace tonemoor {

struct PlayerScheduleOptions {
    bool interrupts = false; // drops whatever the player holds, playing or queued
    bool loops = false;      // repeats the segment until the player is stopped or interrupted

    bool operator==(const PlayerScheduleOptions&) const = default;
};

// Called once for each scheduled segment: when it has been played through, or when it was
// dropped by a stop or an interrupting schedule.
using SegmentCompletion = std::function<void()>;

class AudioGraph : private OutputRenderer {
public:
    explicit AudioGraph(std::unique_ptr<OutputBackend> output);
    ~AudioGraph() override;
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;

    // The format every scheduled buffer must have; no value when there is no usable output.
    const std::optional<AudioFormat>& format() const { return format_; }

    // Starts the output. Throws AudioOutputError, also when there is no output format.
    void start();
    // Stops the output and the player.
    void stop() noexcept;
    bool isRunning() const;
    // False when start() may block for a noticeable time; it may then run on another thread,
    // while this one goes on scheduling.
    bool startsAtOnce() const { return output_->startsAtOnce(); }

    // Player node. A buffer must have the graph's channel count; its frames are not copied.
    void scheduleBuffer(std::shared_ptr<const AudioBuffer> buffer, PlayerScheduleOptions options = {},
                        SegmentCompletion completion = {});
    // Frames [startFrame, startFrame + frameCount) of a file in the graph's format, read ahead
    // on the service thread. The reader is used by the graph alone until the completion.
    void scheduleFile(std::shared_ptr<AudioFileReader> file, std::int64_t startFrame, std::int64_t frameCount,
                      SegmentCompletion completion = {}, bool interrupts = false);
    // Plays now, or resumes after a pause.
    void play();
    // The first frame reaches the listener at `hostTime` (at once when that has passed).
    void playAt(HostTime hostTime);
    void pause();
    // Drops every segment and stops; the next play starts afresh.
    void stopPlayer();
    bool isPlaying() const { return playing_; }

    // Time-stretch rate: 0.5 plays at half speed. Exactly 1 bypasses the stretch. A rate that
    // is not finite and positive is ignored.
    void setRate(double rate);
    double rate() const { return rate_; }

    // Runs completions and reads files ahead now; for outputs pulled by a test.
    void serviceNow() { service(); }

private:
    struct Segment;
    enum class CommandKind { enqueue, interrupt, play, pause, stop, rate };
    struct Command {
        CommandKind kind = CommandKind::play;
        Segment* segment = nullptr;
        HostTime hostTime = 0;
        double rate = 1;
    };
    enum class PlayState { stopped, waiting, playing, paused };

    void render(float* const* channels, std::int64_t frames, HostTime firstFrameHostTime) noexcept override;
    void service() noexcept override;

    bool send(const Command& command);
    void sendSegment(Segment* segment); // with pendingMutex_ held
    void dropPending();
    void feedFiles();
    void serviceLoop(std::stop_token stop);

    // Audio thread.
    void applyCommands() noexcept;
    void readPlayer(float* const* channels, std::int64_t offset, std::int64_t frames) noexcept;
    void retire(Segment* segment) noexcept;
    void retireAll() noexcept;

    std::unique_ptr<OutputBackend> output_;
    std::optional<AudioFormat> format_;
    std::unique_ptr<TimeStretch> stretch_;
    double rate_ = 1;
    bool playing_ = false;

    // Control side: segments waiting behind a file that is still being read ahead.
    std::mutex pendingMutex_;
    std::deque<std::unique_ptr<Segment>> pending_;
    std::vector<std::unique_ptr<Segment>> dropped_;
    std::uint64_t pendingEpoch_ = 0;
    std::mutex sendMutex_; // the control and service threads both send
    std::atomic<std::int64_t> framesAhead_{0};

    SpscQueue<Command, 1024> commands_;
    SpscQueue<Segment*, 1024> retired_;
    std::counting_semaphore<> wake_{0};
    std::jthread serviceThread_;

    // Audio-thread state.
    static constexpr std::size_t queueCapacity = 512;
    std::array<Segment*, queueCapacity> queue_{};
    std::size_t queueHead_ = 0;
    std::size_t queueSize_ = 0;
    std::int64_t segmentFrame_ = 0;
    PlayState state_ = PlayState::stopped;
    std::int64_t outputFrame_ = 0;
    std::int64_t startFrame_ = 0;
    HostTime startHostTime_ = 0; // while waiting; 0 once the start frame is fixed
    bool needsRestart_ = true;
    bool retiredAny_ = false;
    double renderRate_ = 1;
};

} // namespace tonemoor
