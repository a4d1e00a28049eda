#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tonemoor::testing {

// Runs the GUI thread's events until `done` holds; the long timer only ends a test that would hang.
// It is long enough for work off the GUI thread (a take's render, a store's write) on a machine
// several times oversubscribed.
template <class Condition> void runEventsUntil(Condition done) {
    QEventLoop loop;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);
    safety.start(std::chrono::minutes(2));
    while (!done() && safety.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs a task on the event loop to its end; false when it did not end in time.
inline bool runTaskToEnd(QCoro::Task<> task) {
    bool done = false;
    // The task stays here until it has finished; the waiting coroutine only borrows it.
    const auto wait = [](QCoro::Task<>& inner, bool& finished) -> QCoro::Task<> {
        co_await inner;
        finished = true;
    };
    wait(task, done);
    runEventsUntil([&] { return done; });
    return done;
}

} // namespace tonemoor::testing
