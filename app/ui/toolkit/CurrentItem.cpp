/*
 * Marks buttons as current or not through a dynamic property and presents marked buttons to
 * assistive technology as selectable items. The property has three states: unset is an ordinary
 * button, for which interfaceFor() returns null, while true and false both make an item, selected
 * or not. setCurrent() touches one button only, so moving the mark takes a second call to clear
 * the old one.
 */
#include "app/ui/toolkit/CurrentItem.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace tonemoor::CurrentItem {
namespace {

constexpr const char* currentProperty = "tonemoorCurrentItem";

class ItemElement final : public QAccessibleWidget {
public:
    explicit ItemElement(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // The plain widget element knows nothing of a button's label, so a button without an
        // accessible name would read as nameless.
        if (kind == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = isCurrent(*button());
        return state;
    }

    QStringList actionNames() const override {
        // The plain widget element offers no press, so it is added here, first in the list, and
        // carried out in doAction().
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

} // namespace

void setCurrent(QAbstractButton& button, bool current) {
    const QVariant was = button.property(currentProperty);
    // The validity test lets a first call with false through: it changes no selection but makes
    // the button an item.
    if (was.isValid() && was.toBool() == current)
        return;
    button.setProperty(currentProperty, current);
    if (!was.isValid()) {
        // An element made before the button was marked (as it was named) goes; the next one
        // asked for reads as an item of the set.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&button))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        return;
    }
    QAccessible::State changed;
    // The event names which flag changed, not its new value. Listeners read that from state(), so
    // the property has to be set before the event goes out.
    changed.selected = true;
    QAccessibleStateChangeEvent event(&button, changed);
    QAccessible::updateAccessibility(&event);
}

bool isCurrent(const QAbstractButton& button) {
    return button.property(currentProperty).toBool();
}

QAccessibleInterface* interfaceFor(QObject& object) {
    auto* button = qobject_cast<QAbstractButton*>(&object);
    // Tests that the property exists, not that it is true, so the items that are not current get
    // this element too.
    return button && button->property(currentProperty).isValid() ? new ItemElement(button) : nullptr;
}

} // namespace tonemoor::CurrentItem
