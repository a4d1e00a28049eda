#include "app/ui/toolkit/KeyboardMenu.h"

#include "app/ui/toolkit/PressGate.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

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
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                 key->key() == Qt::Key_Space) &&
                !PressGate::admits(menu_, *key))
                return true;
        }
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

} // namespace

void prepare(QMenu& menu, const QString& name) {
    menu.setAccessibleName(name);
    if (!menu.findChild<FirstItemOnOpen*>("keyboard-menu", Qt::FindDirectChildrenOnly))
        new FirstItemOnOpen(menu);
}

} // namespace tonemoor::KeyboardMenu
