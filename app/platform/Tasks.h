#pragma once

#include "core/base/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <future>
#include <thread>

namespace tonemoor::Tasks {

// Hands a suspended coroutine back to the GUI thread: at once when the caller is already
// there (or no application runs), otherwise as a queued call on the application object.
void resumeOnGuiThread(std::coroutine_handle<> coroutine);

// Every awaiter below counts the coroutine it suspends until resumeOnGuiThread resumes it.
void suspending();
// How many coroutines wait in these awaiters now.
int suspendedCount();
// Runs the GUI thread's events until no coroutine waits in these awaiters, or `limit` has
// passed. The program calls it once its window has gone: a task whose resumption was still on
// its way then reaches its next step, finds its window gone and ends, instead of being left
// suspended, and never freed, when the application stops delivering events.
void finishPending(std::chrono::milliseconds limit);

// `co_await Tasks::toGuiThread()` continues the coroutine on the GUI thread.
struct GuiThreadAwaiter {
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> coroutine) const {
        suspending();
        resumeOnGuiThread(coroutine);
    }
    void await_resume() const noexcept {}
};
inline GuiThreadAwaiter toGuiThread() {
    return {};
}

// `co_await Tasks::sleepFor(clock, delay)` continues the coroutine on the GUI thread once
// `delay` has passed on the clock, so tests drive it with a virtual clock.
struct SleepAwaiter {
    Clock& clock;
    std::chrono::nanoseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) const {
        suspending();
        clock.callAfter(delay, [coroutine] { resumeOnGuiThread(coroutine); });
    }
    void await_resume() const noexcept {}
};
inline SleepAwaiter sleepFor(Clock& clock, std::chrono::nanoseconds delay) {
    return {clock, delay};
}

// `co_await Tasks::result(future)` waits for a store's future on a thread of its own and
// continues the coroutine on the GUI thread with the future's value (or its exception).
template <class T> struct FutureAwaiter {
    std::future<T> future;

    bool await_ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    void await_suspend(std::coroutine_handle<> coroutine) {
        suspending();
        // The awaiter lives in the suspended coroutine's frame until it resumes.
        std::thread([this, coroutine] {
            future.wait();
            resumeOnGuiThread(coroutine);
        }).detach();
    }
    T await_resume() { return future.get(); }
};
template <class T> FutureAwaiter<T> result(std::future<T> future) {
    return {std::move(future)};
}

} // namespace tonemoor::Tasks
