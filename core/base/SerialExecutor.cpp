/*
 * Runs jobs on one worker thread from a queue that shares a mutex with the stop flag. The worker
 * leaves its loop only when stopping is set and the queue is empty, so accepted jobs still run.
 */
#include "core/base/SerialExecutor.h"

namespace tonemoor {

SerialExecutor::SerialExecutor() : worker_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
    shutdown();
}

bool SerialExecutor::enqueue(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_)
            return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void SerialExecutor::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // A thread cannot join itself; after a shutdown from a job, a later one from another thread
    // joins the worker.
    if (!isWorkerThread() && worker_.joinable())
        worker_.join();
}

void SerialExecutor::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so a job may submit further work.
        job(); // a packaged task keeps its exception for the future
    }
}

} // namespace tonemoor
