#include "app/platform/GuiClock.h"
#include "app/platform/Tasks.h"

#include "app/testing/EventLoop.h"
#include "core/base/ManualClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using testing::runEventsUntil;

bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Resumes the awaiting coroutine on a thread of its own, as a store's worker would.
struct ResumeOnWorker {
    std::thread* worker;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> coroutine) const {
        std::thread* target = worker; // this awaiter may be gone once the coroutine resumes
        *target = std::thread([coroutine] { coroutine.resume(); });
    }
    void await_resume() const noexcept {}
};

TEST(Tasks, SleepResumesWhenTheVirtualClockReachesItsTime) {
    ManualClock clock;
    std::vector<std::string> log;
    const auto sleeper = [&](std::string name, std::chrono::milliseconds delay) -> QCoro::Task<> {
        co_await Tasks::sleepFor(clock, delay);
        log.push_back(name + (onGuiThread() ? "" : " off the GUI thread"));
    };
    auto retry = sleeper("retry after 2 s", 2s);
    auto drain = sleeper("drain after 0.2 s", 200ms);
    EXPECT_TRUE(log.empty());
    clock.advance(199ms);
    EXPECT_TRUE(log.empty());
    clock.advance(1ms);
    EXPECT_EQ(log, std::vector<std::string>{"drain after 0.2 s"});
    clock.advance(2s);
    EXPECT_EQ(log, (std::vector<std::string>{"drain after 0.2 s", "retry after 2 s"}));
    EXPECT_TRUE(retry.isReady() && drain.isReady());
}

TEST(Tasks, WorkFinishedElsewhereContinuesOnTheGuiThread) {
    std::thread worker;
    std::vector<bool> threads; // where each step ran: true on the GUI thread
    bool finished = false;
    // The coroutines are named lambdas: a temporary one would be gone while they are suspended.
    const auto steps = [&]() -> QCoro::Task<> {
        threads.push_back(onGuiThread());
        co_await ResumeOnWorker{&worker};
        threads.push_back(onGuiThread());
        co_await Tasks::toGuiThread();
        threads.push_back(onGuiThread());
        co_await Tasks::toGuiThread(); // already there: no hop
        finished = true;
    };
    auto task = steps();
    runEventsUntil([&] { return finished; });
    worker.join();
    EXPECT_EQ(threads, (std::vector<bool>{true, false, true}));

    // A clock whose calls run on another thread still hands the sleeper back to the GUI thread.
    ManualClock clock;
    bool resumedOnGui = false;
    const auto sleep = [&]() -> QCoro::Task<> {
        co_await Tasks::sleepFor(clock, 5s);
        resumedOnGui = onGuiThread();
        finished = false;
    };
    auto sleeper = sleep();
    std::thread([&] { clock.advance(5s); }).join();
    runEventsUntil([&] { return !finished; });
    EXPECT_TRUE(resumedOnGui);
}

TEST(Tasks, TheNextTurnComesAfterTheEventsAlreadyQueued) {
    std::vector<std::string> log;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { log.push_back("queued before"); }, Qt::QueuedConnection);
    const auto waiter = [&]() -> QCoro::Task<> { // named: the coroutine refers to its captures
        log.push_back("this turn");
        co_await Tasks::nextTurn();
        log.push_back(onGuiThread() ? "next turn" : "next turn off the GUI thread");
    };
    auto task = waiter();
    EXPECT_EQ(log, std::vector<std::string>{"this turn"});
    EXPECT_EQ(Tasks::suspendedCount(), 1); // the window's end waits for it
    runEventsUntil([&] { return task.isReady(); });
    EXPECT_EQ(log, (std::vector<std::string>{"this turn", "queued before", "next turn"}));
    EXPECT_EQ(Tasks::suspendedCount(), 0);
}

TEST(GuiClock, RunsDueCallsOnTheGuiThreadInOrder) {
    GuiClock clock;
    std::vector<std::string> log;
    const auto note = [&](std::string name) {
        return [&log, name] { log.push_back(name + (onGuiThread() ? "" : " off the GUI thread")); };
    };
    const HostTime start = clock.hostTime();
    EXPECT_GT(start, 0u);
    clock.callAfter(0ns, note("first"));
    const auto cancelled = clock.callAfter(0ns, note("cancelled"));
    clock.callAfter(-1s, note("second"));
    std::thread([&] { clock.callAfter(0ns, note("from a worker")); }).join();
    EXPECT_TRUE(clock.cancel(cancelled));
    EXPECT_TRUE(log.empty()); // never inside the caller

    runEventsUntil([&] { return log.size() == 3; });
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "from a worker"}));
    EXPECT_GE(clock.hostTime(), start);
}

// The program quits while a start-up task waits for a store: the answer arrives after the
// window has gone, and must still reach the task, which then ends instead of staying suspended
// for good.
TEST(Tasks, ATaskWhoseAnswerArrivesAfterItsWindowEndsWhenPendingTasksAreFinished) {
    const int before = Tasks::suspendedCount();
    std::promise<int> answer;
    bool ended = false;
    auto window = std::make_unique<QObject>();
    const auto task = [](QPointer<QObject> self, std::future<int> future, bool& done) -> QCoro::Task<> {
        auto waiting = Tasks::result(std::move(future));
        const int value = co_await std::move(waiting);
        (void)value;
        done = !self;
    };
    task(window.get(), answer.get_future(), ended); // not kept, as the window starts its tasks
    EXPECT_EQ(Tasks::suspendedCount(), before + 1);
    window.reset();
    answer.set_value(1);
    Tasks::finishPending(30s);
    EXPECT_TRUE(ended);
    EXPECT_EQ(Tasks::suspendedCount(), before);
}

// The window's controller waits for its workers as it goes. A worker may itself wait for a
// call queued on the GUI thread (a restore saves its preferences there): the wait serves those
// calls instead of waiting for ever, and returns only once the worker has handed its result on.
TEST(Tasks, WhatGuiThreadWorkThrowsGoesBackToTheWorkerThatAskedForIt) {
    std::atomic<bool> done = false;
    auto asking = std::async(std::launch::async, [&done] {
        std::string caught;
        try {
            Tasks::runOnGuiThread([] {
                EXPECT_TRUE(onGuiThread());
                throw std::runtime_error("The settings file could not be written.");
            });
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        done = true;
        // Wakes the loop below, which otherwise waits for an event that never comes.
        Tasks::post(QCoreApplication::instance(), [] {});
        return caught;
    });
    runEventsUntil([&] { return done.load(); });
    EXPECT_EQ(asking.get(), "The settings file could not be written.");
}

// The pool and the event queue order the two threads with locks inside Qt: what each side
// wrote before handing over is whole on the other side (a sanitised build checks the ordering).
TEST(Tasks, WorkStartedOnThePoolAndPostedBackSeesWhatEachSideWroteBefore) {
    QObject receiver;
    const std::vector<int> notes = {60, 64, 67}; // written here, read on the pool
    std::string heard;                           // written on the pool, read here
    bool ranOnPool = false;
    bool deliveredHere = false;
    bool delivered = false;
    Tasks::startOnPool([&] {
        ranOnPool = !onGuiThread();
        for (const int note : notes)
            heard += std::to_string(note) + ' ';
        Tasks::post(&receiver, [&] {
            deliveredHere = onGuiThread();
            delivered = true;
        });
    });
    runEventsUntil([&] { return delivered; });
    EXPECT_TRUE(ranOnPool);
    EXPECT_TRUE(deliveredHere);
    EXPECT_EQ(heard, "60 64 67 ");
}

TEST(Tasks, APostedCallGoesUnrunWithItsContext) {
    auto context = std::make_unique<QObject>();
    const auto held = std::make_shared<int>(0);
    bool ran = false;
    Tasks::post(context.get(), [&ran, held] { ran = true; });
    context.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1); // what the call held went with it
}

TEST(Tasks, FinishingAllWorkersServesTheGuiThreadUntilNoneRuns) {
    const std::size_t before = Tasks::Workers::running();
    std::promise<int> answer;
    std::vector<int> steps;
    const auto task = [](std::future<int> future, std::vector<int>& log) -> QCoro::Task<> {
        auto waiting = Tasks::result(std::move(future));
        log.push_back(co_await std::move(waiting));
    };
    auto running = task(answer.get_future(), steps);
    EXPECT_EQ(Tasks::Workers::running(), before + 1);
    // Only the GUI thread gives the answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&answer] { answer.set_value(1); }, Qt::QueuedConnection);

    Tasks::Workers::finishAll();
    EXPECT_EQ(Tasks::Workers::running(), before);
    // The resumption itself may still be queued; it reaches the task with the next events.
    runEventsUntil([&] { return running.isReady(); });
    EXPECT_EQ(steps, std::vector<int>{1});
}

} // namespace
} // namespace tonemoor
