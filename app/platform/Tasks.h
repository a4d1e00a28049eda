#pragma once

#include "core/base/Clock.h"
#include "core/base/HappensBefore.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

namespace tonemoor::Tasks {

// A call handed to another thread through Qt's queues, whose locks ThreadSanitizer cannot see:
// it is told that what the sender did before the hand-off comes before the call, and that the
// call comes before the copy is destroyed, on whichever thread Qt drops it. Each copy marks
// its own address, so the mark is known without reading the copy, and the copy that lands in
// Qt's storage marks it after everything written there.
template <class Call> class HandedOver {
public:
    explicit HandedOver(Call call) : call_(std::move(call)) { tsanRelease(this); }
    HandedOver(const HandedOver& other) : call_(other.call_) { tsanRelease(this); }
    HandedOver(HandedOver&& other) noexcept(std::is_nothrow_move_constructible_v<Call>)
        : call_(std::move(other.call_)) {
        tsanRelease(this);
    }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { tsanAcquire(this); }

    void operator()() {
        tsanAcquire(this);
        call_();
        tsanRelease(this);
    }

private:
    Call call_;
};

// Queues `call` to run on `context`'s thread in a later turn of its event loop; it is dropped
// if `context` goes first. The call sees what the caller did before posting it.
template <class Call> void post(QObject* context, Call call) {
    QMetaObject::invokeMethod(context, HandedOver<Call>(std::move(call)), Qt::QueuedConnection);
}

// Runs `job` on a thread of the global pool, which sees what the caller did before starting it.
void startOnPool(std::function<void()> job);

// Hands a suspended coroutine back to the GUI thread: at once when the caller is already
// there (or no application runs), otherwise as a queued call on the application object.
void resumeOnGuiThread(std::coroutine_handle<> coroutine);

// Runs `work` on the GUI thread and returns once it has run there: at once when the caller is
// already there (or no application runs). Workers use it for what belongs to the GUI, such as
// the preference store whose observers are widgets. What `work` throws is thrown to the caller.
void runOnGuiThread(const std::function<void()>& work);

// Every awaiter below counts the coroutine it suspends until it is resumed.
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

// `co_await Tasks::nextTurn()` continues the coroutine on the GUI thread in a later turn of its
// event loop, after the events already queued (at once when no application runs): what one turn
// has set off, such as pages following a change, then does not add to what the next one does.
struct NextTurnAwaiter {
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> coroutine) const;
    void await_resume() const noexcept {}
};
inline NextTurnAwaiter nextTurn() {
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

// Work that runs off the GUI thread for a coroutine. Each wait for a future counts from the
// moment the coroutine suspends until the future is ready and the resumption is handed to the
// GUI thread. The window waits for the count to reach zero before the program ends: a worker
// still validating or hashing while `exit` destroys the function-local tables it reads would
// crash the program on its way out.
namespace Workers {
void started();
void finished();
std::size_t running();
// Returns once no counted worker runs. Called on the GUI thread, it runs the calls queued on
// the application meanwhile: a worker may be waiting for one of them, and the coroutines that
// resume carry on, so their next steps may start, and are waited for, too.
void finishAll();
} // namespace Workers

// As resumeOnGuiThread, from a thread that waited for a worker. Once the application is gone
// the coroutine is never resumed: not on that thread, which is not the GUI thread.
void resumeFromWorker(std::coroutine_handle<> coroutine);

// `co_await Tasks::result(future)` waits for a store's future on a thread of its own and
// continues the coroutine on the GUI thread with the future's value (or its exception). Not
// trivially destructible: await it as a named value.
template <class T> struct FutureAwaiter {
    std::future<T> future;

    bool await_ready() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    void await_suspend(std::coroutine_handle<> coroutine) {
        suspending();
        Workers::started();
        // The awaiter lives in the suspended coroutine's frame until it resumes.
        std::thread([this, coroutine] {
            future.wait();
            resumeFromWorker(coroutine);
            Workers::finished();
        }).detach();
    }
    T await_resume() { return future.get(); }
};
template <class T> FutureAwaiter<T> result(std::future<T> future) {
    return {std::move(future)};
}

} // namespace tonemoor::Tasks
