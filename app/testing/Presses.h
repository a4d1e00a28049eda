#pragma once

// What the learner's presses did, for tests that strike keys through the X server: every button
// and menu entry of the application that acted, in order, and the menus a press opens closed
// once the rest of the strokes have reached them.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

namespace tonemoor::testing {

// The presses of every button and menu entry of the application, those made while it counts too.
class Presses final : public QObject {
public:
    Presses() {
        for (QWidget* widget : QApplication::allWidgets())
            watch(widget);
        qApp->installEventFilter(this);
    }
    ~Presses() override { qApp->removeEventFilter(this); }

    // The object names of what acted, in order.
    std::vector<std::string> pressed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            watch(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void watch(QWidget* widget) {
        if (!watched_.insert(widget).second)
            return;
        connect(widget, &QObject::destroyed, this, [this, widget] { watched_.erase(widget); });
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { pressed.push_back(button->objectName().toStdString()); });
        if (auto* menu = qobject_cast<QMenu*>(widget))
            connect(menu, &QMenu::triggered, this,
                    [this](QAction* action) { pressed.push_back(action->objectName().toStdString()); });
    }

    std::set<const QObject*> watched_;
};

// A menu that a press opens runs a loop of its own until it closes, in which the rest of the
// strokes are handled: it is closed once they have reached it (or, with none left, once it shows),
// and what they did is what is seen.
class MenuCloser final : public QObject {
public:
    explicit MenuCloser(int strokes) : left_(strokes) { qApp->installEventFilter(this); }
    ~MenuCloser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu)
            return false;
        if ((event->type() == QEvent::Show && left_ == 0) ||
            (event->type() == QEvent::KeyPress && --left_ == 0))
            QMetaObject::invokeMethod(menu, &QWidget::close, Qt::QueuedConnection);
        return false;
    }

private:
    int left_;
};

} // namespace tonemoor::testing
