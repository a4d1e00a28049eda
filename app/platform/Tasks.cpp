#include "app/platform/Tasks.h"

#include <QCoreApplication>
#include <QThread>

namespace tonemoor::Tasks {

namespace {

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
        coroutine.resume();
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [coroutine] { coroutine.resume(); }, Qt::QueuedConnection);
}

} // namespace tonemoor::Tasks
