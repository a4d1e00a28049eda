#pragma once

#include "core/base/Error.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace tonemoor {

// The failure a caller sees through the future of work submitted after shutdown.
class ExecutorStoppedError : public Error {
public:
    ExecutorStoppedError() : Error("The work was not run because its queue has shut down.") {}
};

// One worker thread that runs submitted work one item at a time, first in, first out.
// Results and exceptions reach the caller through the returned future. Its own work must not
// destroy it.
class SerialExecutor {
public:
    SerialExecutor();
    // Runs what is already queued, then joins the worker.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    template <class Work> std::future<std::invoke_result_t<Work&>> submit(Work work) {
        using Result = std::invoke_result_t<Work&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> future = task->get_future();
        if (!enqueue([task] { (*task)(); })) {
            std::promise<Result> refused;
            refused.set_exception(std::make_exception_ptr(ExecutorStoppedError()));
            return refused.get_future();
        }
        return future;
    }

    // Refuses further work, lets the queued work finish and joins the worker. Called from a
    // task of this executor, it only refuses further work. Safe to call more than once.
    void shutdown();

    bool isWorkerThread() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    bool enqueue(std::function<void()> job);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace tonemoor
