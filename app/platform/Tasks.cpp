#include "app/platform/Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace tonemoor::Tasks {

namespace {

std::atomic<int> suspended{0};

bool onGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

} // namespace

bool GuiThreadAwaiter::await_ready() const noexcept {
    return onGuiThread();
}

void runOnGuiThread(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    // An exception must not reach the event loop, which cannot carry it and ends the program:
    // it goes back to the worker that asked. The semaphore the worker waits on is Qt's, so
    // ThreadSanitizer is told that the work comes before the worker carries on.
    std::exception_ptr failure;
    auto call = [&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        tsanRelease(&failure);
    };
    QMetaObject::invokeMethod(application, HandedOver<decltype(call)>(call), Qt::BlockingQueuedConnection);
    tsanAcquire(&failure);
    if (failure)
        std::rethrow_exception(failure);
}

void startOnPool(std::function<void()> job) {
    QThreadPool::globalInstance()->start(HandedOver<std::function<void()>>(std::move(job)));
}

namespace Workers {

namespace {

struct Count {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

// Never destroyed: a worker may still leave it while the program's statics go.
Count& count() {
    static Count* instance = new Count;
    return *instance;
}

} // namespace

void started() {
    const std::lock_guard lock(count().mutex);
    ++count().running;
}

void finished() {
    Count& c = count();
    const std::lock_guard lock(c.mutex);
    if (--c.running == 0)
        c.idle.notify_all();
}

std::size_t running() {
    const std::lock_guard lock(count().mutex);
    return count().running;
}

void finishAll() {
    Count& c = count();
    for (;;) {
        {
            std::unique_lock lock(c.mutex);
            if (c.idle.wait_for(lock, std::chrono::milliseconds(10), [&] { return c.running == 0; }))
                return;
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread())
            QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
    }
}

} // namespace Workers

void resumeFromWorker(std::coroutine_handle<> coroutine) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        --suspended; // the program is ending; the GUI thread will not run it again
        return;
    }
    post(application, [coroutine] {
        --suspended;
        coroutine.resume();
    });
}

bool NextTurnAwaiter::await_ready() const noexcept {
    return QCoreApplication::instance() == nullptr;
}

void NextTurnAwaiter::await_suspend(std::coroutine_handle<> coroutine) const {
    suspending();
    // A queued call comes after everything posted before it, as a worker's answer does.
    resumeFromWorker(coroutine);
}

void resumeOnGuiThread(std::coroutine_handle<> coroutine) {
    if (onGuiThread()) {
        --suspended;
        coroutine.resume();
        return;
    }
    post(QCoreApplication::instance(), [coroutine] {
        --suspended;
        coroutine.resume();
    });
}

void suspending() {
    ++suspended;
}

int suspendedCount() {
    return suspended.load();
}

void finishPending(std::chrono::milliseconds limit) {
    if (QCoreApplication::instance() == nullptr)
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    // The loop wakes now and then to look at the count: a resumption may arrive as a timer.
    QEventLoop loop;
    QTimer wake;
    QObject::connect(&wake, &QTimer::timeout, &loop, [] {});
    wake.start(10);
    while (suspended.load() > 0 && elapsed.elapsed() < limit.count())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tonemoor::Tasks
