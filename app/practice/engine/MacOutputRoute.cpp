/*
 * Finds a name for the output in use by asking the sound server first and ALSA second. The server
 * query runs a private PulseAudio main loop on the calling thread, so it blocks, but only up to a
 * fixed deadline. The ALSA query opens the default device just long enough to learn its card, then
 * reads that card's ID. Every failure on either way gives no value rather than an error.
 */
#include "app/practice/engine/MacOutputRoute.h"

#include "app/practice/QuietAlsa.h"

#include <alsa/asoundlib.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <time.h>

#include <cerrno>
#include <memory>
#include <poll.h>

namespace tonemoor {

namespace {

// A sound server that does not answer within this time counts as absent.
constexpr int pulseTimeoutMilliseconds = 1000;

// Monotonic, so setting the system's clock neither stretches nor cuts the timeout. A time of 2 s
// and 345,678,901 ns gives 2345.
std::int64_t monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

struct MainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// Disconnects before giving up the reference, so the connection is closed whichever way the query
// ends.
struct ContextRelease {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

struct Query {
    bool done = false;
    std::optional<std::string> sink;
};

} // namespace

std::optional<std::string> MacOutputRoute::defaultSinkName() {
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return std::nullopt;
    std::unique_ptr<pa_proplist, decltype(&pa_proplist_free)> properties(pa_proplist_new(),
                                                                         &pa_proplist_free);
    pa_proplist_sets(properties.get(), PA_PROP_APPLICATION_NAME, "Tonemoor");
    // Declared after the loop and so destroyed before it: the context works through the loop's API
    // and must not outlive it.
    std::unique_ptr<pa_context, ContextRelease> context(
        pa_context_new_with_proplist(pa_mainloop_get_api(loop.get()), "Tonemoor", properties.get()));
    if (!context)
        return std::nullopt;
    // Never start a sound server just to ask for its name.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;

    Query query;
    pa_operation* operation = nullptr;
    const auto deadline = monotonicMilliseconds() + pulseTimeoutMilliseconds;
    while (!query.done) {
        const auto state = pa_context_get_state(context.get());
        if (!PA_CONTEXT_IS_GOOD(state))
            break;
        // Asked once, when the context becomes ready; later rounds only wait for the answer.
        if (state == PA_CONTEXT_READY && !operation) {
            operation = pa_context_get_server_info(
                context.get(),
                [](pa_context*, const pa_server_info* info, void* user) {
                    auto& result = *static_cast<Query*>(user);
                    // A null or empty name still counts as an answer: the loop ends at once and
                    // the result stays empty.
                    if (info && info->default_sink_name && *info->default_sink_name)
                        result.sink = info->default_sink_name;
                    result.done = true;
                },
                &query);
            if (!operation)
                break;
        }
        const auto left = deadline - monotonicMilliseconds();
        if (left <= 0)
            break;
        // The wait is given in microseconds: 250 ms left becomes 250,000. Bounding it by the time
        // left keeps a silent server from holding the poll past the deadline.
        if (pa_mainloop_prepare(loop.get(), static_cast<int>(left * 1000)) < 0 ||
            pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
            break;
    }
    // After a timeout the request may still be pending with a pointer to `query`, so it is
    // cancelled before that local goes away.
    if (operation) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    return query.sink;
}

std::optional<std::string> MacOutputRoute::alsaDefaultCardID() {
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a device that is busy fails here instead of holding up the
    // caller.
    if (const QuietAlsa quiet; snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return std::nullopt;
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    const int card = snd_pcm_info(pcm, info) >= 0 ? snd_pcm_info_get_card(info) : -1;
    snd_pcm_close(pcm);
    if (card < 0)
        return std::nullopt; // a software device with no card behind it
    // Card 0 is opened as "hw:0". The number may change when devices are plugged in, so the card's
    // ID is returned instead.
    const std::string name = "hw:" + std::to_string(card);
    snd_ctl_t* control = nullptr;
    if (snd_ctl_open(&control, name.c_str(), 0) < 0)
        return std::nullopt;
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    std::optional<std::string> id;
    if (snd_ctl_card_info(control, cardInfo) >= 0) {
        const char* text = snd_ctl_card_info_get_id(cardInfo);
        if (text && *text)
            id = text;
    }
    snd_ctl_close(control);
    return id;
}

// May take up to about a second when a server does not answer, so callers should ask before they
// read a clock they schedule by.
std::optional<std::string> MacOutputRoute::currentID() const {
    if (auto sink = defaultSinkName())
        return sink;
    return alsaDefaultCardID();
}

} // namespace tonemoor
