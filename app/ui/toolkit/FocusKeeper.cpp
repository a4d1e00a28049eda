#include "app/ui/toolkit/FocusKeeper.h"

#include "app/ui/KeyboardNavigation.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tonemoor::FocusKeeper {

namespace {

struct Declaration {
    QWidget* widget = nullptr;
    bool screen = false;
    QPointer<QWidget> primary;
    QPointer<QWidget> successor;
    // When the screen was last shown, in the order of the application's shows.
    std::uint64_t shownAt = 0;
};

// The focus that left a control: where the rule looks for its next place.
struct Departure {
    QPointer<QWidget> window;
    // Declared around the control, nearest first.
    std::vector<QPointer<QWidget>> successors;
    std::vector<QPointer<QWidget>> screens;
    // Where the focus waits meanwhile; null when it went nowhere.
    QPointer<QWidget> parkedOn;
};

// The control that takes the focus, or the disabled one it waits for.
struct Place {
    QWidget* control = nullptr;
    QWidget* awaited = nullptr;
};

bool isControl(const QWidget& widget) {
    return (widget.focusPolicy() & Qt::TabFocus) != 0;
}

// The control `widget` stands for, if it can take the focus now.
QWidget* controlOf(QWidget* widget) {
    if (!widget || !widget->isVisible())
        return nullptr;
    if (isControl(*widget))
        return widget->isEnabled() ? widget : nullptr;
    return KeyboardNavigation::firstControl(*widget);
}

// A control that shows but is disabled for a moment.
bool awaitable(const QWidget* widget) {
    return widget && widget->isVisible() && !widget->isEnabled() && isControl(*widget);
}

class Keeper final : public QObject {
public:
    explicit Keeper(QObject* parent) : QObject(parent) {
        setObjectName("focus-keeper");
        QCoreApplication::instance()->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &Keeper::focusChanged);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &Keeper::focusWindowChanged);
        focusWindowChanged(QGuiApplication::focusWindow());
    }

    static Keeper& instance() {
        QCoreApplication* application = QCoreApplication::instance();
        auto* keeper = application->findChild<Keeper*>("focus-keeper", Qt::FindDirectChildrenOnly);
        // Owned by the application, so it goes with it.
        return keeper ? *keeper : *new Keeper(application);
    }

    Declaration& declaration(QWidget& widget) {
        auto [entry, made] = declarations_.try_emplace(&widget);
        if (made) {
            entry->second.widget = &widget;
            connect(&widget, &QObject::destroyed, this,
                    [this, key = static_cast<const QObject*>(&widget)] { declarations_.erase(key); });
        }
        return entry->second;
    }

    bool handOver(QWidget& window) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != &window || (focus->isVisible() && focus->isEnabled()))
            return false;
        Departure departure = departFrom(*focus);
        if (departure.successors.empty() && departure.screens.empty())
            return false;
        if (const Place place = resolve(departure, true); place.control) {
            move(*place.control);
            pending_.reset();
            return true;
        }
        // The focus waits on the nearest part of the screen that still shows and takes input.
        QWidget* park = focus->parentWidget();
        while (park && !park->isWindow() && !(park->isVisible() && park->isEnabled()))
            park = park->parentWidget();
        if (!park || park->isWindow())
            return false;
        move(*park);
        departure.parkedOn = park;
        wait(std::move(departure));
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            if (const auto entry = declarations_.find(watched); entry != declarations_.end())
                entry->second.shownAt = ++shows_;
            [[fallthrough]];
        case QEvent::EnabledChange:
            // What the focus waits for may be there now.
            if (pending_)
                settleSoon();
            break;
        case QEvent::Hide:
            // One the program closes, not one the window system hides (minimised).
            if (watched->isWidgetType() && !event->spontaneous())
                windowHidden(*static_cast<QWidget*>(watched));
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                revealSoon(*static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
            // The learner's next input meets the focus where the rule puts it.
            if (pending_)
                settle();
            break;
        case QEvent::KeyPress:
            if (pending_) {
                // Only a key the settling moved the focus from goes on to where it is now: one
                // passed on to the parents of the focus meets the filter again.
                const QWidget* before = QApplication::focusWidget();
                settle();
                QWidget* focus = QApplication::focusWidget();
                if (focus && focus != before && focus != watched) {
                    const std::unique_ptr<QEvent> moved(event->clone());
                    QCoreApplication::sendEvent(focus, moved.get());
                    return true;
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    Departure departFrom(QWidget& control) {
        Departure departure;
        departure.window = control.window();
        for (QWidget* widget = &control; widget; widget = widget->parentWidget()) {
            if (const auto entry = declarations_.find(widget); entry != declarations_.end()) {
                if (entry->second.successor)
                    departure.successors.emplace_back(entry->second.successor);
                if (entry->second.screen)
                    departure.screens.emplace_back(widget);
            }
            if (widget->isWindow())
                break;
        }
        return departure;
    }

    Place fromScreen(QWidget& screen) {
        const auto entry = declarations_.find(&screen);
        QWidget* primary = entry != declarations_.end() ? entry->second.primary.data() : nullptr;
        if (QWidget* control = controlOf(primary))
            return {control};
        if (awaitable(primary))
            return {nullptr, primary};
        return {KeyboardNavigation::firstControl(screen)};
    }

    // The innermost screen of `window` that shows, the one shown last among several.
    QWidget* latestScreen(const QWidget* window) {
        QWidget* latest = nullptr;
        std::uint64_t latestShown = 0;
        for (const auto& [key, entry] : declarations_) {
            QWidget* screen = entry.widget;
            if (!entry.screen || !screen->isVisible() || screen->window() != window)
                continue;
            const bool inner =
                std::none_of(declarations_.begin(), declarations_.end(), [&](const auto& other) {
                    return other.second.screen && other.second.widget != screen &&
                           other.second.widget->isVisible() && screen->isAncestorOf(other.second.widget);
                });
            if (inner && (!latest || entry.shownAt > latestShown)) {
                latest = screen;
                latestShown = entry.shownAt;
            }
        }
        return latest;
    }

    // Where the focus goes. `now`: while the focused control is hiding, when the control that
    // takes its place may show later in the same turn; only a successor already there, or the
    // control's own screen when none is declared, answers then.
    Place resolve(const Departure& departure, bool now) {
        for (const QPointer<QWidget>& successor : departure.successors) {
            if (!successor)
                continue;
            if (QWidget* control = controlOf(successor))
                return {control};
            if (awaitable(successor))
                return {nullptr, successor};
            if (now)
                return {};
        }
        for (const QPointer<QWidget>& screen : departure.screens)
            if (screen && screen->isVisible())
                return fromScreen(*screen);
        if (now || !departure.window)
            return {};
        if (QWidget* screen = latestScreen(departure.window))
            return fromScreen(*screen);
        return {};
    }

    // Whether the focus is on a control of a screen that shows: then nothing is left to do.
    bool settled(QWidget* focus) const {
        if (!focus || !isControl(*focus) || !focus->isVisible() || !focus->isEnabled())
            return false;
        for (QWidget* widget = focus; widget && !widget->isWindow(); widget = widget->parentWidget())
            if (const auto entry = declarations_.find(widget);
                entry != declarations_.end() && entry->second.screen)
                return true;
        return false;
    }

    void settle() {
        if (!pending_)
            return;
        QWidget* focus = QApplication::focusWidget();
        if ((focus && focus != pending_->parkedOn && settled(focus)) || !pending_->window ||
            QApplication::activeWindow() != pending_->window) {
            pending_.reset();
            return;
        }
        const Place place = resolve(*pending_, false);
        if (place.control) {
            pending_.reset();
            move(*place.control);
        } else if (!place.awaited) {
            pending_.reset();
        }
    }

    void wait(Departure departure) {
        pending_ = std::move(departure);
        // Ahead of every other filter of the application: the next key meets the focus where the
        // rule puts it, whoever else handles keys.
        QCoreApplication::instance()->installEventFilter(this);
        settleSoon();
    }

    void settleSoon() {
        if (settleQueued_)
            return;
        settleQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                settleQueued_ = false;
                settle();
            },
            Qt::QueuedConnection);
    }

    // The control that takes the focus comes into view in the scroll areas around it, however the
    // focus came (Tab, the rule, assistive technology); one clicked is under the pointer already,
    // and a window made active again keeps the page where the learner left it. Once the turn's
    // layouts are done, so that a control shown with the focus is measured where it stands.
    void revealSoon(QWidget& control, Qt::FocusReason reason) {
        if (reason == Qt::MouseFocusReason || reason == Qt::ActiveWindowFocusReason ||
            reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
            return;
        QMetaObject::invokeMethod(
            this,
            [control = QPointer<QWidget>(&control)] {
                if (!control || !control->hasFocus())
                    return;
                for (QWidget* area = control->parentWidget(); area; area = area->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(area))
                        scroll->ensureWidgetVisible(control);
            },
            Qt::QueuedConnection);
    }

    // The window the learner is in: the one that last took the focus, until the focus leaves
    // for another program's.
    void focusWindowChanged(QWindow* now) {
        if (!now) {
            if (learnersWindow_ && learnersWindow_->isVisible())
                learnersWindow_ = nullptr;
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == now && window->windowType() != Qt::Popup &&
                window->windowType() != Qt::ToolTip)
                learnersWindow_ = window;
    }

    // The window the learner is in has closed (a file panel, a sheet, a prompt, a window of its
    // own). The window system gives the focus back to no window of the program on its own
    // (without a window manager, or with one that leaves it where the pointer is): the window
    // beneath is made active again, with the control it last had focused. Popups hand back the
    // focus themselves.
    void windowHidden(QWidget& window) {
        if (&window != learnersWindow_)
            return;
        QMetaObject::invokeMethod(
            this,
            [closed = QPointer<QWidget>(&window)] {
                QWidget* active = QApplication::activeWindow();
                if (active && active != closed && active->isVisible())
                    return;
                if (QWidget* beneath = windowBeneath(closed))
                    beneath->activateWindow();
            },
            Qt::QueuedConnection);
    }

    // The modal window on top (the one a panel was opened over, or one shown in its place),
    // else the window the closed one was opened over, else the main window.
    static QWidget* windowBeneath(const QWidget* closed) {
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal != closed && modal->isVisible())
            return modal;
        if (closed && closed->parentWidget() && closed->parentWidget()->window()->isVisible())
            return closed->parentWidget()->window();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != closed && qobject_cast<QMainWindow*>(window) && window->isVisible())
                return window;
        return nullptr;
    }

    void move(QWidget& to) {
        moving_ = true;
        to.setFocus(Qt::OtherFocusReason);
        moving_ = false;
    }

    void focusChanged(QWidget* old, QWidget* now) {
        if (moving_ || !old)
            return;
        // The learner moved it (Tab, a click), or the window went inactive.
        const bool handedOver = !old->isVisible() || !old->isEnabled() || !now;
        QWidget* window = old->window();
        if (!handedOver || old == window || window != QApplication::activeWindow() || !window->isVisible()) {
            if (now && pending_ && old != pending_->parkedOn)
                pending_.reset();
            return;
        }
        Departure departure = departFrom(*old);
        if (departure.successors.empty() && departure.screens.empty())
            return;
        // A control that goes with its parent leaves the focus to nothing while they are being
        // deleted: set right once the turn is over, or at the learner's next input.
        if (now) {
            if (const Place place = resolve(departure, true); place.control) {
                if (place.control != now)
                    move(*place.control);
                pending_.reset();
                return;
            }
            departure.parkedOn = now;
        }
        wait(std::move(departure));
    }

    std::unordered_map<const QObject*, Declaration> declarations_;
    std::optional<Departure> pending_;
    QPointer<QWidget> learnersWindow_;
    bool settleQueued_ = false;
    bool moving_ = false;
    std::uint64_t shows_ = 0;
};

} // namespace

void declareScreen(QWidget& screen, QWidget* primary) {
    Declaration& declaration = Keeper::instance().declaration(screen);
    declaration.screen = true;
    declaration.primary = primary;
}

void declareSuccessor(QWidget& control, QWidget* successor) {
    Keeper::instance().declaration(control).successor = successor;
}

bool handOver(QWidget& window) {
    return Keeper::instance().handOver(window);
}

void install() {
    (void)Keeper::instance();
}

} // namespace tonemoor::FocusKeeper
