#include "app/ui/toolkit/KeyboardMenu.h"

#include "app/ui/toolkit/PressGate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVariant>

namespace tonemoor::KeyboardMenu {
namespace {

QAction* firstItem(const QMenu& menu) {
    for (QAction* action : menu.actions())
        if (action->isVisible() && action->isEnabled() && !action->isSeparator())
            return action;
    return nullptr;
}

class FirstItemOnOpen final : public QObject {
public:
    explicit FirstItemOnOpen(QMenu& menu) : QObject(&menu), menu_(menu) {
        setObjectName("keyboard-menu");
        menu.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // With an item current from the start, the second stroke of the quick gesture that
        // opened the menu would choose it: it is no press on the menu.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (PressGate::pressKey(*key) && !PressGate::admits(menu_, *key))
                return true;
        }
        // The focus is back where it was as the menu closes, but Qt tells no one, as it never
        // left: a screen reader stayed on the closed menu's item and said nothing of the control
        // the keys reach again.
        if (event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(
                this,
                [] {
                    QWidget* focus = QApplication::focusWidget();
                    if (focus && !QApplication::activePopupWidget()) {
                        QAccessibleEvent told(focus, QAccessible::Focus);
                        QAccessible::updateAccessibility(&told);
                    }
                },
                Qt::QueuedConnection);
        // A button opens its menu on the press: a pointer's button is still down then.
        if (event->type() == QEvent::Show && QGuiApplication::mouseButtons() == Qt::NoButton)
            // Once the menu has finished opening, which leaves no item current.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (menu_.isVisible() && !menu_.activeAction())
                        if (QAction* first = firstItem(menu_))
                            menu_.setActiveAction(first);
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QMenu& menu_;
};

constexpr const char* choiceProperty = "tonemoorMenuIsChoice";

class ChoiceElement final : public QAccessibleWidget {
public:
    explicit ChoiceElement(QToolButton* button) : QAccessibleWidget(button, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if ((kind == QAccessible::Name && text.isEmpty()) || kind == QAccessible::Value)
            text = button()->text();
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = button()->menu() && button()->menu()->isVisible();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} << QAccessibleWidget::actionNames();
    }
    // The menu runs in a loop of its own: it opens once the call that asked for it has had its
    // answer.
    void doAction(const QString& action) override {
        if ((action == showMenuAction() || action == pressAction()) && button()->isEnabled())
            QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

} // namespace

void readAsChoice(QToolButton& button) {
    if (button.property(choiceProperty).toBool())
        return;
    button.setProperty(choiceProperty, true);
    // An element made before (as the button was named) goes; the next one asked for reads so.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QAccessibleInterface* interfaceFor(QObject& object) {
    auto* button = qobject_cast<QToolButton*>(&object);
    return button && button->property(choiceProperty).toBool() ? new ChoiceElement(button) : nullptr;
}

void prepare(QMenu& menu, const QString& name) {
    menu.setAccessibleName(name);
    if (!menu.findChild<FirstItemOnOpen*>("keyboard-menu", Qt::FindDirectChildrenOnly))
        new FirstItemOnOpen(menu);
}

} // namespace tonemoor::KeyboardMenu
