/*
 * Builds a repeating timer from one-shot clock calls: each run schedules the next after its work
 * is done. The timer and its scheduled call share one state object, in which the running flag and
 * the generation tell a run whether it still belongs to the current start.
 */
#include "core/base/RepeatingCall.h"

#include <algorithm>

namespace tonemoor {

struct RepeatingCall::State {
    Clock& clock;
    std::chrono::nanoseconds interval;
    std::function<void()> call;
    bool running = false;
    std::uint64_t generation = 0; // raised by every start, so runs of an earlier start end
    // Zero means that no call is waiting.
    Clock::CallID pending = 0;
    HostTime due = 0;

    // The scheduled call holds the state, so a run that destroys its timer ends safely.
    static void schedule(const std::shared_ptr<State>& state) {
        const HostTime now = state->clock.hostTime();
        // With an interval of 100 and a run due at 1100 but finished at 1130, the next is due at
        // 1200, after a delay of 70. Finished at 1250, 1200 has already passed, so the next is due
        // at 1350 and missed runs are not made up.
        state->due = hostTimeAfter(state->due, state->interval);
        if (state->due <= now)
            state->due = hostTimeAfter(now, state->interval);
        const std::uint64_t generation = state->generation;
        // Checking running alone would not do: a stop and start inside a run leaves it true, and
        // the old chain would go on beside the new one.
        const auto current = [state, generation] {
            return state->running && state->generation == generation;
        };
        state->pending = state->clock.callAfter(std::chrono::nanoseconds(state->due - now), [state, current] {
            if (!current())
                return;
            // Cleared before the call, so a stop from inside it does not try to cancel the run in
            // progress.
            state->pending = 0;
            state->call();
            if (current())
                schedule(state);
        });
    }
};

RepeatingCall::RepeatingCall(Clock& clock, std::chrono::nanoseconds interval, std::function<void()> call)
    : state_(std::make_shared<State>(
          State{clock, std::max(interval, std::chrono::nanoseconds(1)), std::move(call)})) {}

RepeatingCall::~RepeatingCall() {
    stop();
}

void RepeatingCall::start() {
    if (state_->running)
        return;
    state_->running = true;
    ++state_->generation;
    state_->due = state_->clock.hostTime();
    State::schedule(state_);
}

void RepeatingCall::stop() {
    if (!state_->running)
        return;
    state_->running = false;
    if (state_->pending != 0)
        state_->clock.cancel(state_->pending);
    state_->pending = 0;
}

bool RepeatingCall::isRunning() const {
    return state_->running;
}

} // namespace tonemoor
