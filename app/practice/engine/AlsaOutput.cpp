#include "app/practice/engine/AlsaOutput.h"

#include "app/practice/QuietAlsa.h"
#include "app/practice/engine/DacClock.h"
#include "app/practice/engine/OutputRouteWatch.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

namespace tonemoor {

namespace {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

std::string failure(const std::string& device, const char* step, int error) {
    return "The audio output \"" + device + "\" could not " + step + " (" + snd_strerror(error) + ").";
}

HostTime monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<HostTime>(now.tv_sec) * 1'000'000'000u + static_cast<HostTime>(now.tv_nsec);
}

// Interleaved float at the preferred rate and at most two channels; the negotiated format.
int configure(snd_pcm_t* pcm, unsigned& rate, unsigned& channels, snd_pcm_uframes_t& period,
              snd_pcm_uframes_t& bufferSize) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(pcm, hw);
    if (error >= 0)
        error = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0)
        error = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT_LE);
    if (error >= 0)
        error = snd_pcm_hw_params_set_channels_near(pcm, hw, &channels);
    if (error >= 0)
        error = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr);
    if (error >= 0 && period > 0) {
        error = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
        if (error >= 0)
            error = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &bufferSize);
        if (error >= 0)
            error = snd_pcm_hw_params(pcm, hw);
        if (error >= 0)
            error = snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        if (error >= 0)
            error = snd_pcm_hw_params_get_buffer_size(hw, &bufferSize);
    }
    if (error >= 0 && (channels < 1 || channels > 2 || rate == 0))
        error = -EINVAL;
    return error;
}

} // namespace

struct AlsaOutput::Stream {
    Pcm pcm;
    unsigned rate = 0;
    unsigned channels = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t bufferSize = 0;
};

AlsaOutput::AlsaOutput(std::string device, std::int64_t periodFrames,
                       std::chrono::milliseconds settlingTimeout, std::function<void()> beforePeriod)
    : device_(std::move(device)), periodFrames_(periodFrames), settlingTimeout_(settlingTimeout),
      beforePeriod_(std::move(beforePeriod)) {}

AlsaOutput::~AlsaOutput() {
    stop();
}

std::optional<AudioFormat> AlsaOutput::format() {
    snd_pcm_t* raw = nullptr;
    // No output is a state the caller reports in its own words.
    if (const QuietAlsa quiet;
        snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return std::nullopt;
    const Pcm pcm(raw);
    unsigned rate = static_cast<unsigned>(preferredSampleRate);
    unsigned channels = 2;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t bufferSize = 0;
    if (configure(pcm.get(), rate, channels, period, bufferSize) < 0)
        return std::nullopt;
    return AudioFormat{static_cast<double>(rate), static_cast<std::int64_t>(channels)};
}

void AlsaOutput::start(OutputRenderer& renderer) {
    if (running_)
        return;
    if (thread_.joinable())
        thread_.join(); // a stream that ended by itself
    snd_pcm_t* raw = nullptr;
    int error = snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0)
        throw AudioOutputError(failure(device_, "be opened", error));
    auto stream = std::make_unique<Stream>();
    stream->pcm.reset(raw);
    stream->rate = static_cast<unsigned>(preferredSampleRate);
    stream->channels = 2;
    stream->period = static_cast<snd_pcm_uframes_t>(periodFrames_);
    // Twelve periods (128 ms at 48 kHz) ride out a busy machine; the host-time anchoring
    // makes the latency harmless, and the engine schedules 0.4 s ahead.
    snd_pcm_uframes_t bufferSize = stream->period * 12;
    error = configure(raw, stream->rate, stream->channels, stream->period, bufferSize);
    stream->bufferSize = bufferSize;
    if (error >= 0) {
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        error = snd_pcm_sw_params_current(raw, sw);
        if (error >= 0)
            error = snd_pcm_sw_params_set_tstamp_mode(raw, sw, SND_PCM_TSTAMP_ENABLE);
        if (error >= 0)
            error = snd_pcm_sw_params_set_tstamp_type(raw, sw, SND_PCM_TSTAMP_TYPE_MONOTONIC);
        if (error >= 0)
            error = snd_pcm_sw_params_set_start_threshold(raw, sw, stream->period);
        if (error >= 0)
            error = snd_pcm_sw_params(raw, sw);
    }
    if (error >= 0)
        error = snd_pcm_prepare(raw);
    if (error < 0)
        throw AudioOutputError(failure(device_, "be set up", error));

    stopRequested_ = false;
    settled_ = false;
    running_ = true;
    routeWatch_ = std::make_unique<OutputRouteWatch>();
    while (started_.try_acquire())
        ; // a release left over from an earlier stream
    thread_ =
        std::thread([this, stream = std::move(stream), &renderer]() mutable { run(*stream, renderer); });
    // Host times given to the renderer mean something only once the stream really plays.
    if (started_.try_acquire_for(settlingTimeout_) && settled_)
        return;
    stop();
    throw AudioOutputError("The audio output \"" + device_ + "\" did not start playing steadily.");
}

bool AlsaOutput::knowsRoute() const {
    return routeWatch_ && routeWatch_->knowsRoute();
}

void AlsaOutput::stop() noexcept {
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
    routeWatch_.reset();
    running_ = false;
}

void AlsaOutput::run(Stream& stream, OutputRenderer& renderer) {
    // A real-time priority keeps periods on time under load; without the right to it the
    // thread runs at normal priority.
    sched_param priority{};
    priority.sched_priority = 10;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

    snd_pcm_t* pcm = stream.pcm.get();
    const auto frames = static_cast<std::int64_t>(stream.period);
    const auto channels = static_cast<std::int64_t>(stream.channels);
    std::vector<float> planar(static_cast<std::size_t>(frames * channels));
    std::vector<float*> pointers;
    for (std::int64_t c = 0; c < channels; ++c)
        pointers.push_back(planar.data() + c * frames);
    std::vector<float> interleaved(planar.size());
    snd_pcm_status_t* status = nullptr;
    snd_pcm_status_malloc(&status);
    DacClock clock(stream.rate, static_cast<std::int64_t>(stream.bufferSize));
    std::int64_t written = 0;
    bool settled = false;
    // When the last frame written so far reaches the listener.
    double writtenHeardBy = 0;
    // The stream reported that it had played all it had been given.
    bool playedAll = false;
    std::uint64_t routeChanges = routeWatch_->changes();

    while (!stopRequested_) {
        if (beforePeriod_)
            beforePeriod_();
        const bool back = static_cast<double>(monotonicNow()) > writtenHeardBy;
        // When the next frame written will be heard: now, plus what is queued before it.
        double measured = 0;
        bool emptied = false;
        if (snd_pcm_status(pcm, status) >= 0 && snd_pcm_status_get_state(status) == SND_PCM_STATE_RUNNING) {
            snd_htimestamp_t stamp{};
            snd_pcm_status_get_htstamp(status, &stamp);
            const double stampNs =
                stamp.tv_sec == 0 && stamp.tv_nsec == 0
                    ? static_cast<double>(monotonicNow())
                    : static_cast<double>(stamp.tv_sec) * 1e9 + static_cast<double>(stamp.tv_nsec);
            const auto queued = snd_pcm_status_get_delay(status);
            measured = stampNs + static_cast<double>(queued) * 1e9 / stream.rate;
            emptied = queued <= 0;
        } else {
            snd_pcm_sframes_t queued = 0;
            if (snd_pcm_delay(pcm, &queued) < 0)
                queued = 0;
            measured = static_cast<double>(monotonicNow()) + static_cast<double>(queued) * 1e9 / stream.rate;
        }
        // The listener got a gap, whether or not the stream reports an underrun (the sound
        // server's notice of it is dropped once more has been written): the writer is back only
        // once all it wrote has been heard, or the running stream says it has played all it had.
        bool ranDry = settled && (back || (emptied && !playedAll));
        playedAll = emptied;
        // What follows is heard later by the gap, or through another output with another
        // delay: measure the stream afresh.
        const auto changes = routeWatch_->changes();
        const bool moved = changes != routeChanges;
        routeChanges = changes;
        if (moved)
            ++routeChanges_;
        if (ranDry || moved)
            clock.reset();
        const auto firstFrameHostTime = clock.hostTimeOf(written, measured);
        if (settled) {
            renderer.render(pointers.data(), frames, firstFrameHostTime);
        } else {
            std::fill(planar.begin(), planar.end(), 0.0f);
            if (clock.steady()) {
                settled = true;
                settled_ = true;
                started_.release();
            }
        }
        for (std::int64_t f = 0; f < frames; ++f)
            for (std::int64_t c = 0; c < channels; ++c)
                interleaved[static_cast<std::size_t>(f * channels + c)] = pointers[c][f];

        std::int64_t done = 0;
        bool restarted = false;
        while (done < frames && !stopRequested_) {
            const auto result = snd_pcm_writei(pcm, interleaved.data() + done * channels,
                                               static_cast<snd_pcm_uframes_t>(frames - done));
            if (result >= 0) {
                done += result;
                continue;
            }
            // An underrun or a suspend: start over, and measure the clock afresh.
            if (snd_pcm_recover(pcm, static_cast<int>(result), 1) < 0) {
                stopRequested_ = true;
                break;
            }
            ranDry = ranDry || result == -EPIPE || result == -ESTRPIPE;
            restarted = true;
            clock.reset();
        }
        if (ranDry)
            ++underruns_;
        written += frames;
        // A restarted stream plays once it has started again: that wait is still the same gap.
        writtenHeardBy = restarted ? std::numeric_limits<double>::infinity()
                                   : static_cast<double>(firstFrameHostTime) +
                                         static_cast<double>(frames) * 1e9 / stream.rate;
    }
    snd_pcm_status_free(status);
    snd_pcm_drop(pcm);
    running_ = false;
    if (!settled)
        started_.release();
}

} // namespace tonemoor
