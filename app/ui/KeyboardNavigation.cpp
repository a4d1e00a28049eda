#include "app/ui/KeyboardNavigation.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tonemoor::KeyboardNavigation {

namespace {

class Watcher final : public QObject {
public:
    explicit Watcher(QObject* parent) : QObject(parent) { setObjectName("keyboard-navigation"); }
    bool active = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                active = true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            active = false;
        }
        return false;
    }
};

} // namespace

bool active() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    auto* watcher = application->findChild<Watcher*>("keyboard-navigation", Qt::FindDirectChildrenOnly);
    if (!watcher) {
        // Owned by the application, so it goes with it.
        watcher = new Watcher(application);
        application->installEventFilter(watcher);
    }
    return watcher->active;
}

} // namespace tonemoor::KeyboardNavigation
