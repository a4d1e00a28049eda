/*
 * Submits work to a serial executor and checks its order, its thread, its exceptions and its
 * shutdown. The futures from submit carry results and exceptions back to the test thread, and
 * waiting on them is also what makes it possible to read the shared variables afterwards.
 */
#include "core/base/SerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tonemoor {
namespace {

TEST(SerialExecutor, RunsWorkInOrderOnOneOtherThread) {
    SerialExecutor executor;
    std::vector<int> order; // touched only by the worker
    std::vector<std::future<std::thread::id>> threads;
    for (int i = 0; i < 200; ++i)
        threads.push_back(executor.submit([&order, i] {
            order.push_back(i);
            return std::this_thread::get_id();
        }));
    const std::thread::id worker = threads.front().get();
    EXPECT_NE(worker, std::this_thread::get_id());
    for (std::size_t i = 1; i < threads.size(); ++i)
        EXPECT_EQ(threads[i].get(), worker);
    // This empty item is queued behind the 200 others, so once it is done the worker has finished
    // with the vector and this thread can read it without a lock.
    executor.submit([] {}).get();
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(order, expected);
}

TEST(SerialExecutor, ExceptionsReachTheCaller) {
    SerialExecutor executor;
    auto failing = executor.submit([]() -> int { throw std::runtime_error("disk full"); });
    auto next = executor.submit([] { return 7; });
    EXPECT_THROW(
        {
            try {
                failing.get();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "disk full");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(next.get(), 7); // the worker survives a failing item
}

TEST(SerialExecutor, ShutdownDrainsQueuedWorkAndRefusesMore) {
    SerialExecutor executor;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<int> done = 0;
    // Holds the worker until the gate opens, so the ten counting items pile up behind this one.
    executor.submit([opened] { opened.wait(); });
    std::vector<std::future<void>> queued;
    for (int i = 0; i < 10; ++i)
        queued.push_back(executor.submit([&done] { ++done; }));

    // Shutdown waits for the queue to drain, so it runs on a thread of its own: called here with
    // the gate still closed, it would block the one thread that can open it. The count is 10
    // whichever of the two gets ahead.
    auto stopping = std::async(std::launch::async, [&executor] { executor.shutdown(); });
    gate.set_value();
    stopping.get();
    EXPECT_EQ(done.load(), 10);

    // A refused submit still returns a future; the error comes out of get, not out of submit.
    auto refused = executor.submit([] { return 1; });
    EXPECT_THROW(refused.get(), ExecutorStoppedError);
    executor.shutdown(); // again: nothing happens
}

TEST(SerialExecutor, DestructorFinishesQueuedWork) {
    std::atomic<int> done = 0;
    {
        // The inner scope destroys the executor before the count is read, while the counter
        // outlives the work that adds to it.
        SerialExecutor executor;
        for (int i = 0; i < 50; ++i)
            executor.submit([&done] { ++done; });
    }
    EXPECT_EQ(done.load(), 50);
}

TEST(SerialExecutor, WorkMayShutItsOwnExecutorDown) {
    SerialExecutor executor;
    auto first = executor.submit([&executor] {
        // On the worker thread, shutdown cannot wait for the worker to end, as that would be
        // waiting for itself. It has to return so that this item can finish and deliver its
        // result.
        executor.shutdown();
        return executor.isWorkerThread();
    });
    EXPECT_TRUE(first.get());
    EXPECT_THROW(executor.submit([] { return 1; }).get(), ExecutorStoppedError);
}

} // namespace
} // namespace tonemoor
