#pragma once

// A learner's double click, sent to the window as the desktop sends it, so that the
// application's own double-click detection sees it: two clicks of the left button at one place,
// 80 ms apart by their event times, with what the first one caused handled before the second.
// And the toolkit's double-click interval, changed for a while.

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestmouse.h>

#include <functional>

namespace tonemoor::testing {

// Double-clicks the centre of `target`; `between` runs after the first click (the event loop
// turning, as it does in the 80 ms between the two).
inline void doubleClick(QWidget& target, const std::function<void()>& between) {
    QWindow* window = target.window()->windowHandle();
    Q_ASSERT(window);
    const QPoint at = window->mapFromGlobal(target.mapToGlobal(target.rect().center()));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held, int time) {
        qt_handleMouseEvent(window, at, window->mapToGlobal(at), held, Qt::LeftButton, type, Qt::NoModifier,
                            time);
    };
    // After every event QTest has sent, and leaving its next ones no double click with these.
    const int start = QTest::lastMouseTimestamp + 1000;
    send(QEvent::MouseButtonPress, Qt::LeftButton, start);
    send(QEvent::MouseButtonRelease, Qt::NoButton, start + 10);
    between();
    send(QEvent::MouseButtonPress, Qt::LeftButton, start + 80);
    send(QEvent::MouseButtonRelease, Qt::NoButton, start + 90);
    QTest::lastMouseTimestamp = start + 1000;
}

// The toolkit's double-click interval, set for as long as this lives: a second click within it of
// the first is a double click, and a press within it of the last is the same gesture.
class DoubleClickInterval {
public:
    explicit DoubleClickInterval(int milliseconds)
        : previous_(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(milliseconds);
    }
    ~DoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(previous_); }
    DoubleClickInterval(const DoubleClickInterval&) = delete;
    DoubleClickInterval& operator=(const DoubleClickInterval&) = delete;

private:
    int previous_;
};

} // namespace tonemoor::testing
