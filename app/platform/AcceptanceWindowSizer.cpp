#include "app/platform/AcceptanceWindowSizer.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tonemoor::AcceptanceWindowSizer {

namespace {

void place(QWidget& window, const WindowSize& requested) {
    std::optional<QRect> visibleArea;
    if (const QScreen* screen = window.screen())
        visibleArea = screen->availableGeometry();
    window.setGeometry(placement(window.geometry(), requested, visibleArea));
}

// Waits for the window's first show, then places it once.
class FirstShowWatcher final : public QObject {
public:
    FirstShowWatcher(QWidget& window, const WindowSize& requested) : QObject(&window), requested_(requested) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            watched->removeEventFilter(this);
            const WindowSize requested = requested_;
            QTimer::singleShot(0, window, [window, requested] {
                if (window)
                    place(*window, requested);
            });
            deleteLater();
        }
        return false;
    }

private:
    WindowSize requested_;
};

} // namespace

QRect placement(const QRect& current, const WindowSize& requested, const std::optional<QRect>& visibleArea) {
    if (!visibleArea)
        return {current.x(), current.y(), requested.width, requested.height};
    const int x = visibleArea->x() + std::max(0, (visibleArea->width() - requested.width) / 2);
    const int y = visibleArea->y() + std::max(0, (visibleArea->height() - requested.height) / 2);
    return {x, y, requested.width, requested.height};
}

void attach(QWidget& window, const WindowSize& requested) {
    // Placed before the first show too: a window created at its size cannot be moved back by a
    // late configure event from the server, as one placed only after showing was under load.
    place(window, requested);
    new FirstShowWatcher(window, requested);
}

} // namespace tonemoor::AcceptanceWindowSizer
