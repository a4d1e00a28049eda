#include "app/ui/KeyboardNavigation.h"

#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/ReadingOrder.h"

#include <QAbstractButton>
#include <QApplication>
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

class ReturnOnButtons final : public QObject {
public:
    explicit ReturnOnButtons(QObject* parent) : QObject(parent) { setObjectName("return-on-buttons"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Decided where the key is first delivered: a key the button passes on would reach the
        // dialog around it, whose default button is another one.
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        // Space the button takes itself.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!PressGate::pressKey(*key) || key->key() == Qt::Key_Space)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        // A held key works the button once; a gated one only on what the learner has seen.
        if (!key->isAutoRepeat() && PressGate::admits(*button, *key))
            button->click();
        return true;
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

void followReturnOnButtons() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application ||
        application->findChild<ReturnOnButtons*>("return-on-buttons", Qt::FindDirectChildrenOnly))
        return;
    // Owned by the application, so it goes with it.
    application->installEventFilter(new ReturnOnButtons(application));
}

QWidget* firstControl(QWidget& area) {
    // In reading order, which Tab follows, whether or not the window's chain has been set to it
    // since the area's controls were made.
    for (QWidget* widget : ReadingOrder::controls(area))
        if (widget->isVisible() && widget->isEnabled())
            return widget;
    return nullptr;
}

bool holdsFocus(const QWidget& area) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == &area || area.isAncestorOf(focus));
}

} // namespace tonemoor::KeyboardNavigation
