#pragma once

// `co_await awaitFuture(store.recordOne(...))` waits for a store's worker without blocking the
// GUI thread and continues the coroutine on the GUI thread with the result, or the error.

#include "app/shell/Tasks.h"

#include <chrono>
#include <coroutine>
#include <future>
#include <thread>
#include <utility>

namespace tonemoor {

template <class T> struct FutureAwaiter {
    std::future<T> future;

    bool await_ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    void await_suspend(std::coroutine_handle<> coroutine) {
        // The future's own thread cannot call back, so a short-lived waiter hands it over.
        std::thread([this, coroutine] {
            future.wait();
            Tasks::resumeOnGuiThread(coroutine);
        }).detach();
    }
    T await_resume() { return future.get(); }
};

template <class T> FutureAwaiter<T> awaitFuture(std::future<T> future) {
    return FutureAwaiter<T>{std::move(future)};
}

} // namespace tonemoor
