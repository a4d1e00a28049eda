#include "app/platform/Tasks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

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

void resumeOnGuiThread(std::coroutine_handle<> coroutine) {
    if (onGuiThread()) {
        --suspended;
        coroutine.resume();
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [coroutine] {
            --suspended;
            coroutine.resume();
        },
        Qt::QueuedConnection);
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
