#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tonemoor::testing {

// Runs the GUI thread's events until `done` holds; the long timer only ends a test that would hang.
template <class Condition> void runEventsUntil(Condition done) {
    QEventLoop loop;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &loop, &QEventLoop::quit);
    safety.start(std::chrono::seconds(30));
    while (!done() && safety.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tonemoor::testing
