#pragma once

// Waits for a store's worker without blocking the GUI thread and continues the coroutine on the
// GUI thread with the result, or the error:
//     std::future<void> saved = store.recordOne(record);
//     co_await awaitFuture(saved);
// The awaiter only points at the future, which the coroutine keeps, so that it stays trivially
// destructible: GCC 12 destroys an awaiter written as a braced temporary in co_await twice.

#include "app/shell/Tasks.h"

#include <chrono>
#include <coroutine>
#include <future>
#include <thread>

namespace tonemoor {

template <class T> struct FutureAwaiter {
    std::future<T>* future;

    bool await_ready() const {
        return future->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    void await_suspend(std::coroutine_handle<> coroutine) const {
        // The future's own thread cannot call back, so a short-lived waiter hands it over.
        std::thread([awaited = future, coroutine] {
            awaited->wait();
            Tasks::resumeOnGuiThread(coroutine);
        }).detach();
    }
    T await_resume() const { return future->get(); }
};

template <class T> FutureAwaiter<T> awaitFuture(std::future<T>& future) {
    return FutureAwaiter<T>{&future};
}

} // namespace tonemoor
