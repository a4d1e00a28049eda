#pragma once

// What the learner's presses did, for tests that strike keys through the X server: every button
// and menu entry of the application that acted, in order, and the menus a press opens closed
// once the rest of the strokes have reached them.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QStyleHints>
#include <QWidget>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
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

// The times the window system stamped on the keys the application was handed, each stroke once
// (not its repeats): a gesture the test strikes quickly may reach the application stamped slowly
// when the server was starved, and is then, by the only clock the application has, no quick one.
class KeyStamps final : public QObject {
public:
    KeyStamps() { qApp->installEventFilter(this); }
    ~KeyStamps() override { qApp->removeEventFilter(this); }

    // Whether the strokes stamped so far follow each other within the double-click interval.
    bool quick() const {
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        for (std::size_t i = 1; i < strokes_.size(); ++i)
            if (gap(i) >= interval)
                return false;
        return true;
    }
    // The gaps between the strokes, in milliseconds, for a message.
    std::string gaps() const {
        std::string said;
        for (std::size_t i = 1; i < strokes_.size(); ++i)
            said += (said.empty() ? "" : ", ") + std::to_string(gap(i)) + " ms";
        return said;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Met again on its way from the window to the focus and the focus's parents.
        const std::pair<int, std::uint64_t> stroke{key->key(), key->timestamp()};
        if (!key->isAutoRepeat() && (strokes_.empty() || strokes_.back() != stroke))
            strokes_.push_back(stroke);
        return false;
    }

private:
    std::int64_t gap(std::size_t i) const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(strokes_[i].second) -
                                         static_cast<std::uint32_t>(strokes_[i - 1].second));
    }
    std::vector<std::pair<int, std::uint64_t>> strokes_;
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
