/*
 * Counts changes of the default sink and moves of this process's streams, as reported by
 * PulseAudio. The constructor connects, starts the mainloop thread and waits for a first answer;
 * from then on the work happens in callbacks on that thread. Once the context is ready, Server
 * subscribes to events and asks for the current state, and each later event leads to a new query
 * whose reply is compared with the remembered one. Only the two atomics and the mutex-guarded
 * answered flag pass between the threads.
 */
#include "app/practice/engine/OutputRouteWatch.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tonemoor {

namespace {

// A sound server that does not answer within this time counts as absent.
constexpr auto answerTimeout = std::chrono::seconds(1);

} // namespace

// Touched only on the server's thread once it runs.
struct OutputRouteWatch::Server {
    // Both refer to members of the OutputRouteWatch, so the thread must have stopped before that
    // object goes.
    std::atomic<std::uint64_t>& changes;
    std::atomic<bool>& knows;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Kept as text because the stream property it is compared with is text.
    const std::string processID = std::to_string(::getpid());
    // Empty until the first reply, which makes that reply a starting point and not a change.
    std::optional<std::string> defaultSink;
    // This process's streams and the sinks they play to.
    std::map<std::uint32_t, std::uint32_t> sinkOf;
    // Whether the server has said where this process's streams play, or cannot.
    std::mutex mutex;
    std::condition_variable answeredChanged;
    bool answered = false;

    Server(std::atomic<std::uint64_t>& counter, std::atomic<bool>& known) : changes(counter), knows(known) {}

    // Gives up only the handle: the request goes on and its callback still runs. The handle is
    // null when the request could not be made.
    static void released(pa_operation* operation) {
        if (operation)
            pa_operation_unref(operation);
    }

    void askServer() {
        released(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* user) {
                auto& self = *static_cast<Server*>(user);
                if (!info)
                    return;
                std::string sink = info->default_sink_name ? info->default_sink_name : "";
                // Server events also come for other reasons, so only a different name counts:
                // replies A, A, B add one.
                if (self.defaultSink && *self.defaultSink != sink)
                    self.changes.fetch_add(1, std::memory_order_relaxed);
                self.defaultSink = std::move(sink);
            },
            this));
    }

    void answer() {
        const std::lock_guard lock(mutex);
        answered = true;
        answeredChanged.notify_all();
    }

    // Serves both the full list and the lookup of one stream. PulseAudio calls it once for each
    // stream found, then a last time with no stream and a nonzero last, which is negative on
    // failure.
    static void onStream(pa_context*, const pa_sink_input_info* info, int last, void* user) {
        auto& self = *static_cast<Server*>(user);
        if (last || !info) {
            // Raised before answer(), so the flag is already up when this wakes the constructor.
            self.knows = true;
            self.answer();
            return;
        }
        const char* owner = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        if (!owner || self.processID != owner)
            return;
        // A stream seen for the first time only sets its starting sink. If stream 7 was on sink 1
        // and is now on sink 2, that counts as one change.
        const auto known = self.sinkOf.find(info->index);
        if (known != self.sinkOf.end() && known->second != info->sink)
            self.changes.fetch_add(1, std::memory_order_relaxed);
        self.sinkOf[info->index] = info->sink;
    }

    // Runs when the context becomes ready. Events are subscribed to before the current state is
    // asked for, so a move between the two requests still brings an event.
    void start() {
        pa_context_set_subscribe_callback(
            context,
            [](pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* user) {
                auto& self = *static_cast<Server*>(user);
                const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                const auto kind = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                // A removed stream is forgotten, so a later one with the same index starts afresh.
                // New and changed streams take the same lookup, and onStream tells them apart.
                if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
                    self.askServer();
                else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_REMOVE)
                    self.sinkOf.erase(index);
                else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT)
                    released(pa_context_get_sink_input_info(context, index, &Server::onStream, &self));
            },
            this);
        released(pa_context_subscribe(context,
                                      static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                          PA_SUBSCRIPTION_MASK_SINK_INPUT),
                                      nullptr, nullptr));
        askServer();
        released(pa_context_get_sink_input_info_list(context, &Server::onStream, this));
    }
};

OutputRouteWatch::OutputRouteWatch() {
    // Held locally until everything runs: after an early return server_ stays null and the
    // destructor has nothing to stop. The PulseAudio handles are not owned by this pointer, so
    // each failure path frees them itself.
    auto server = std::make_unique<Server>(changes_, knows_);
    server->loop = pa_threaded_mainloop_new();
    if (!server->loop)
        return;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tonemoor");
    server->context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(server->loop), "Tonemoor", properties);
    // The context keeps its own copy of the properties.
    pa_proplist_free(properties);
    if (!server->context) {
        pa_threaded_mainloop_free(server->loop);
        return;
    }
    // Set before connecting so that no state is missed. A failed or closed connection also calls
    // answer(), which ends the constructor's wait early without raising knows_.
    pa_context_set_state_callback(
        server->context,
        [](pa_context* context, void* user) {
            const auto state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                static_cast<Server*>(user)->start();
            else if (!PA_CONTEXT_IS_GOOD(state))
                static_cast<Server*>(user)->answer();
        },
        server.get());
    // Never start a sound server just to watch it.
    if (pa_context_connect(server->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(server->loop) < 0) {
        // The context uses the loop's API, so it is released before the loop.
        pa_context_unref(server->context);
        pa_threaded_mainloop_free(server->loop);
        return;
    }
    // Where this output plays now, so that a move right after the start is seen as one.
    {
        std::unique_lock lock(server->mutex);
        // The predicate covers an answer that came before the wait began. After a timeout the
        // watch carries on, and a late answer can still raise knows_.
        server->answeredChanged.wait_for(lock, answerTimeout, [&] { return server->answered; });
    }
    // Moving the pointer leaves the Server at the same address, which the callbacks hold.
    server_ = std::move(server);
}

OutputRouteWatch::~OutputRouteWatch() {
    if (!server_)
        return;
    // Stopping joins the thread, so no callback runs beside the steps below. Disconnecting may
    // still call the state callback on this thread, so the Server must be alive until then.
    pa_threaded_mainloop_stop(server_->loop);
    pa_context_disconnect(server_->context);
    pa_context_unref(server_->context);
    pa_threaded_mainloop_free(server_->loop);
}

} // namespace tonemoor
