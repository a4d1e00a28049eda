/*
 * Takes scheduled audio from the control thread to the output's render callback and brings
 * finished segments back. Control calls become commands on a lock-free queue; render drains it at
 * the start of each period, then fills the channels from a ring of segments, through the
 * time-stretch unless the rate is 1. Segments that have been played or dropped return to service,
 * which runs their completions, frees them and then reads files ahead in chunks. Whatever is
 * scheduled behind an unfinished file waits in pending_, so the order of scheduling holds.
 */
#include "app/practice/engine/AudioGraph.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tonemoor {

namespace {

// Files are read ahead in quarter-second chunks, up to two seconds before they play.
constexpr std::int64_t fileChunkFrames = 12'000;
// At 48 kHz the limit is 96,000 frames, or eight chunks. It is checked before each read, so the
// count can pass it by less than one chunk.
constexpr double readAheadSeconds = 2;

void silence(float* const* channels, std::int64_t channelCount, std::int64_t offset, std::int64_t frames) {
    for (std::int64_t c = 0; c < channelCount; ++c)
        std::fill_n(channels[c] + offset, frames, 0.0f);
}

} // namespace

// Ownership moves with the segment: a unique_ptr on the control side, a raw pointer in the command
// queue, the ring and the retired queue, then a unique_ptr again in service.
struct AudioGraph::Segment {
    // May be null only when count is 0; readPlayer touches it only while frames are left.
    std::shared_ptr<const AudioBuffer> buffer;
    std::int64_t first = 0;
    std::int64_t count = 0;
    bool loops = false;
    SegmentCompletion completion;
    // A file still to be read ahead (control side), or a chunk read from one.
    std::shared_ptr<AudioFileReader> file;
    // The half-open range still to read. fileNext moves on only once a chunk has been queued.
    std::int64_t fileNext = 0;
    std::int64_t fileEnd = 0;
    // Tells service to take count off framesAhead_ again.
    bool isChunk = false;
};

AudioGraph::AudioGraph(std::unique_ptr<OutputBackend> output) : output_(std::move(output)) {
    format_ = output_->format();
    // Written as a negated comparison so that a NaN rate is refused too.
    if (format_ && (!(format_->sampleRate > 0) || format_->channelCount < 1))
        format_.reset();
    if (format_) {
        // render's array of stretch pointers has room for two channels.
        format_->channelCount = std::min<std::int64_t>(format_->channelCount, 2);
        stretch_ = std::make_unique<TimeStretch>(format_->sampleRate, format_->channelCount);
    }
}

AudioGraph::~AudioGraph() {
    stop();
}

void AudioGraph::start() {
    if (!format_)
        throw AudioOutputError("No audio output device is available.");
    if (output_->isRunning())
        return;
    // Comes before the service thread is made, so a start that throws leaves no thread behind.
    output_->start(*this);
    if (!output_->callsService())
        serviceThread_ = std::jthread([this](std::stop_token stop) { serviceLoop(stop); });
}

// Wakes when something was retired or scheduled, and at least every 10 ms, which also retries a
// chunk that the full command queue refused.
void AudioGraph::serviceLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        (void)wake_.try_acquire_for(std::chrono::milliseconds(10));
        service();
    }
}

// The order matters: with the output stopped and the service thread joined, this thread alone may
// use both ends of the queues and the audio-thread state.
void AudioGraph::stop() noexcept {
    output_->stop();
    if (serviceThread_.joinable()) {
        serviceThread_.request_stop();
        wake_.release();
        serviceThread_.join();
    }
    // The audio thread is gone: finish what it was holding here.
    while (auto command = commands_.pop())
        if (command->segment)
            retire(command->segment);
    retireAll();
    state_ = PlayState::stopped;
    needsRestart_ = true;
    playing_ = false;
    dropPending();
    // Runs the completions of everything retired or dropped above, on the calling thread.
    service();
}

bool AudioGraph::isRunning() const {
    return output_->isRunning();
}

// The queue allows one producer at a time, hence the lock. Returns false when the queue is full.
bool AudioGraph::send(const Command& command) {
    const std::lock_guard lock(sendMutex_);
    return commands_.push(command);
}

void AudioGraph::sendSegment(Segment* segment) {
    // Nothing drains the queue while the output is stopped; a segment that does not fit is
    // dropped like an interrupted one.
    if (!send({CommandKind::enqueue, segment, 0, 1}))
        dropped_.emplace_back(segment);
}

// Completions are left to the next service call. The new epoch tells feedFiles that a read it made
// without the lock is stale.
void AudioGraph::dropPending() {
    const std::lock_guard lock(pendingMutex_);
    for (auto& segment : pending_)
        dropped_.push_back(std::move(segment));
    pending_.clear();
    ++pendingEpoch_;
}

void AudioGraph::scheduleBuffer(std::shared_ptr<const AudioBuffer> buffer, PlayerScheduleOptions options,
                                SegmentCompletion completion) {
    if (options.interrupts) {
        // Pending segments go first: otherwise the service thread could still queue a chunk of the
        // old file behind the interrupt, and it would be heard.
        dropPending();
        send({CommandKind::interrupt});
    }
    auto segment = std::make_unique<Segment>();
    // Read before the buffer is moved away. A null buffer gives an empty segment, which completes
    // when its turn comes.
    segment->count = buffer ? buffer->frameLength() : 0;
    segment->buffer = std::move(buffer);
    segment->loops = options.loops;
    segment->completion = std::move(completion);
    const std::lock_guard lock(pendingMutex_);
    // Goes straight to the audio thread only when nothing waits; otherwise it would overtake the
    // rest of a file scheduled before it.
    if (pending_.empty())
        sendSegment(segment.release());
    else
        pending_.push_back(std::move(segment));
}

void AudioGraph::scheduleFile(std::shared_ptr<AudioFileReader> file, std::int64_t startFrame,
                              std::int64_t frameCount, SegmentCompletion completion, bool interrupts) {
    if (interrupts) {
        dropPending();
        send({CommandKind::interrupt});
    }
    auto segment = std::make_unique<Segment>();
    segment->file = std::move(file);
    segment->fileNext = std::max<std::int64_t>(startFrame, 0);
    // A negative start is moved to 0 without shortening the range: start -100 with count 500 reads
    // frames 0 to 500.
    segment->fileEnd = segment->fileNext + std::max<std::int64_t>(frameCount, 0);
    segment->completion = std::move(completion);
    {
        const std::lock_guard lock(pendingMutex_);
        pending_.push_back(std::move(segment));
    }
    wake_.release();
}

void AudioGraph::play() {
    playing_ = true;
    // Host time 0 stands for "at once".
    send({CommandKind::play, nullptr, 0});
}

void AudioGraph::playAt(HostTime hostTime) {
    playing_ = true;
    send({CommandKind::play, nullptr, hostTime});
}

void AudioGraph::pause() {
    playing_ = false;
    send({CommandKind::pause});
}

void AudioGraph::stopPlayer() {
    playing_ = false;
    dropPending();
    send({CommandKind::stop});
}

void AudioGraph::setRate(double rate) {
    if (!(rate > 0) || !std::isfinite(rate))
        return; // the stretch has no meaning for it; the last rate stays
    rate_ = rate;
    send({CommandKind::rate, nullptr, 0, rate});
}

// Gathers the segments first and calls completions with no lock held, so a completion may schedule
// again.
void AudioGraph::service() noexcept {
    std::vector<std::unique_ptr<Segment>> finished;
    while (auto segment = retired_.pop()) {
        // Chunks leave the count whether they were played or dropped, which makes room for
        // feedFiles below.
        if ((*segment)->isChunk)
            framesAhead_ -= (*segment)->count;
        finished.emplace_back(*segment);
    }
    {
        const std::lock_guard lock(pendingMutex_);
        for (auto& segment : dropped_)
            finished.push_back(std::move(segment));
        dropped_.clear();
    }
    for (const auto& segment : finished)
        if (segment->completion) {
            try {
                segment->completion();
            } catch (...) {
                // A failing completion must not stop the audio.
            }
        }
    finished.clear();
    feedFiles();
}

void AudioGraph::feedFiles() {
    if (!format_)
        return;
    const auto aheadLimit = static_cast<std::int64_t>(readAheadSeconds * format_->sampleRate);
    std::unique_lock lock(pendingMutex_);
    while (!pending_.empty()) {
        Segment* front = pending_.front().get();
        // All that was ahead of this segment has been sent, so it can follow now.
        if (!front->file) {
            sendSegment(pending_.front().release());
            pending_.pop_front();
            continue;
        }
        if (framesAhead_.load() >= aheadLimit)
            return;
        // Copied under the lock, because dropPending may destroy the front segment during the
        // read; the shared pointer keeps the reader alive.
        const auto epoch = pendingEpoch_;
        const auto file = front->file;
        const auto next = front->fileNext;
        const auto frames = std::min(fileChunkFrames, front->fileEnd - next);
        // Reading may take a while: the control thread may schedule meanwhile.
        lock.unlock();
        std::optional<AudioBuffer> read;
        if (frames > 0) {
            try {
                read = file->read(next, frames);
            } catch (const std::exception&) {
                // An unreadable file ends its segment early, as a short file does.
            }
        }
        lock.lock();
        // With the epoch unchanged, front is still valid: scheduling only appends. Otherwise it
        // may dangle and must not be touched.
        if (epoch != pendingEpoch_)
            continue; // dropped meanwhile
        const auto got = read ? read->frameLength() : 0;
        auto chunk = std::make_unique<Segment>();
        chunk->isChunk = true;
        chunk->count = got;
        if (got > 0) {
            auto converted = std::make_shared<AudioBuffer>(format_->channelCount, got);
            for (std::int64_t c = 0; c < format_->channelCount; ++c) {
                // A mono file in a stereo graph feeds both channels from channel 0.
                const auto source = std::min(c, read->channelCount() - 1);
                std::memcpy(converted->channel(c), read->channel(source), sizeof(float) * got);
            }
            chunk->buffer = std::move(converted);
        }
        // With 6,000 frames left, 6,000 are asked for and reach the end. A read of 5,000 out of
        // 12,000 also ends the file, and an empty range sends one empty chunk to carry the
        // completion.
        const bool last = got < frames || next + got >= front->fileEnd;
        if (last)
            chunk->completion = std::move(front->completion);
        framesAhead_ += got;
        if (!send({CommandKind::enqueue, chunk.get(), 0, 1})) {
            // The output has not taken the commands before it yet. The chunk is read again on a
            // later turn: dropping it would skip its audio and keep its frames counted ahead.
            framesAhead_ -= got;
            // The chunk is freed on return, so the completion goes back to the file's segment.
            if (last)
                front->completion = std::move(chunk->completion);
            return;
        }
        // The audio thread owns the chunk from the moment it was sent.
        chunk.release();
        front->fileNext = next + got;
        if (last)
            pending_.pop_front();
    }
}

// Audio thread from here on.

void AudioGraph::retire(Segment* segment) noexcept {
    // Never freed here; a full queue (which the service thread prevents) leaks instead.
    (void)retired_.push(segment);
    // Lets render wake the service thread once per period rather than once per segment.
    retiredAny_ = true;
}

void AudioGraph::retireAll() noexcept {
    while (queueSize_ > 0) {
        retire(queue_[queueHead_]);
        queueHead_ = (queueHead_ + 1) % queueCapacity;
        --queueSize_;
    }
    // The next segment must begin at its own first frame.
    segmentFrame_ = 0;
}

void AudioGraph::applyCommands() noexcept {
    while (auto command = commands_.pop()) {
        switch (command->kind) {
        case CommandKind::enqueue:
            // A full ring drops the segment unheard, but its completion still runs.
            if (queueSize_ == queueCapacity) {
                retire(command->segment);
                break;
            }
            // With head 510 and five segments held, the new one lands in slot 515 % 512 = 3.
            queue_[(queueHead_ + queueSize_) % queueCapacity] = command->segment;
            ++queueSize_;
            break;
        case CommandKind::interrupt:
            retireAll();
            // While stopped, needsRestart_ is already set, so the next play restarts the stretch.
            // Otherwise the state stays, and new segments sound without another play.
            if (state_ == PlayState::stopped)
                break;
            if (stretch_)
                stretch_->restart();
            break;
        case CommandKind::play: {
            // A start already under way keeps its time.
            if (state_ == PlayState::playing || state_ == PlayState::waiting)
                break;
            const HostTime at = command->hostTime;
            // A plain resume keeps the ring, the position in the segment and the stretch as they
            // were.
            if (state_ == PlayState::paused && at == 0) {
                state_ = PlayState::playing;
                break;
            }
            startHostTime_ = at;
            startFrame_ = outputFrame_;
            state_ = PlayState::waiting;
            if (needsRestart_ && stretch_)
                stretch_->restart();
            needsRestart_ = false;
            break;
        }
        case CommandKind::pause:
            if (state_ == PlayState::playing || state_ == PlayState::waiting)
                state_ = PlayState::paused;
            break;
        case CommandKind::stop:
            retireAll();
            state_ = PlayState::stopped;
            needsRestart_ = true;
            break;
        case CommandKind::rate: {
            const bool wasBypassed = renderRate_ == 1.0;
            renderRate_ = command->rate;
            if (stretch_ && renderRate_ != 1.0) {
                stretch_->setSpeed(renderRate_);
                // The stretch got no input while bypassed, so it starts afresh. A change from 0.5
                // to 0.75 only sets the speed.
                if (wasBypassed) {
                    if (state_ == PlayState::stopped)
                        needsRestart_ = true;
                    else
                        stretch_->restart();
                }
            }
            break;
        }
        }
    }
}

// Fills exactly the frames asked for, either for the output or as input to the stretch. An empty
// ring gives silence but leaves the state at playing, so a late segment is heard at the next read.
void AudioGraph::readPlayer(float* const* channels, std::int64_t offset, std::int64_t frames) noexcept {
    const auto channelCount = format_->channelCount;
    std::int64_t done = 0;
    while (done < frames) {
        if (queueSize_ == 0) {
            silence(channels, channelCount, offset + done, frames - done);
            return;
        }
        Segment* segment = queue_[queueHead_];
        const auto left = segment->count - segmentFrame_;
        if (left > 0) {
            const auto count = std::min(left, frames - done);
            const auto& buffer = *segment->buffer;
            for (std::int64_t c = 0; c < channelCount; ++c) {
                const float* source = buffer.channel(std::min(c, buffer.channelCount() - 1));
                std::memcpy(channels[c] + offset + done, source + segment->first + segmentFrame_,
                            sizeof(float) * static_cast<std::size_t>(count));
            }
            segmentFrame_ += count;
            done += count;
        }
        // With 300 frames left and 512 wanted, 300 are copied, the segment is retired and the next
        // one supplies 212.
        if (segmentFrame_ >= segment->count) {
            segmentFrame_ = 0;
            // An empty looping segment is retired too, as it would keep this loop spinning
            // forever.
            if (!(segment->loops && segment->count > 0)) {
                queueHead_ = (queueHead_ + 1) % queueCapacity;
                --queueSize_;
                retire(segment);
            }
        }
    }
}

void AudioGraph::render(float* const* channels, std::int64_t frames, HostTime firstFrameHostTime) noexcept {
    if (!format_) {
        return;
    }
    const auto channelCount = format_->channelCount;
    applyCommands();
    if (state_ == PlayState::waiting && startHostTime_ != 0) {
        // Aimed afresh every period: the output's clock mapping firms up during the lead.
        std::int64_t delay = 0;
        if (startHostTime_ > firstFrameHostTime) {
            // 10,000,000 ns ahead at 48 kHz is 480 frames.
            const double frames = static_cast<double>(startHostTime_ - firstFrameHostTime) *
                                  format_->sampleRate / 1'000'000'000.0;
            // Capped first, since llround has no defined result beyond its range.
            delay = std::llround(std::min(frames, 1e15));
        }
        startFrame_ = outputFrame_ + delay;
    }
    std::int64_t done = 0;
    while (done < frames) {
        if (state_ == PlayState::waiting) {
            const auto position = outputFrame_ + done;
            // A start 480 frames into a 512-frame period gives 480 silent frames, then 32 played
            // ones.
            if (startFrame_ > position) {
                const auto count = std::min(frames - done, startFrame_ - position);
                silence(channels, channelCount, done, count);
                done += count;
                continue;
            }
            state_ = PlayState::playing;
            startHostTime_ = 0;
        }
        if (state_ != PlayState::playing) {
            silence(channels, channelCount, done, frames - done);
            break;
        }
        if (renderRate_ == 1.0 || !stretch_) {
            readPlayer(channels, done, frames - done);
        } else {
            std::array<float*, 2> at{};
            for (std::int64_t c = 0; c < channelCount; ++c)
                at[c] = channels[c] + done;
            stretch_->process(at.data(), frames - done, [this](float* const* input, std::int64_t count) {
                readPlayer(input, 0, count);
            });
        }
        done = frames;
    }
    // Silent frames count as well, so startFrame_ can be compared with it in any state.
    outputFrame_ += frames;
    if (retiredAny_) {
        retiredAny_ = false;
        wake_.release();
    }
}

} // namespace tonemoor
