/*
 * Builds a collapsible group from a title button and one content widget, and gives the button its
 * own accessibility element. A click ends in setExpanded, which stores the new state first, then
 * has showState redraw the arrow and show or hide the content, and last tells assistive technology
 * and expandedChanged. The element keeps no state: it reads the group through the button's parent
 * at each query.
 */
#include "app/ui/toolkit/Disclosure.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/PressGate.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {
namespace {

class ToggleElement final : public QAccessibleWidget {
public:
    explicit ToggleElement(QToolButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the button wins; only an empty one falls back to the visible
        // text.
        if (kind == QAccessible::Name && text.isEmpty())
            text = static_cast<QToolButton*>(widget())->text();
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The constructor makes the button a direct child of the group, which this cast relies on.
        // With another parent it gives null, and the button reads as collapsed.
        const auto* group = qobject_cast<const Disclosure*>(widget()->parent());
        state.expandable = true;
        state.expanded = group && group->isExpanded();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // click() sends the same signal as a mouse press, so the connection made in the
        // constructor does the toggling and there is no second path to keep in step.
        if (action == pressAction() && widget()->isEnabled())
            static_cast<QToolButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

} // namespace

// Being a tool button directly inside a group is not enough: it must be that group's own toggle.
// Each match makes a new element, and the group keeps no pointer to it.
QAccessibleInterface* Disclosure::accessibleInterfaceFor(QObject& object) {
    auto* button = qobject_cast<QToolButton*>(&object);
    auto* group = button ? qobject_cast<Disclosure*>(button->parent()) : nullptr;
    return group && group->toggle() == button ? new ToggleElement(button) : nullptr;
}

Disclosure::Disclosure(const QString& title, QWidget* parent) : QWidget(parent), toggle_(new QToolButton(this)) {
    setObjectName("disclosure");
    toggle_->setObjectName("disclosure-toggle");
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setAutoRaise(true);
    toggle_->setFocusPolicy(Qt::StrongFocus);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFont(A50Visual::font(13, QFont::Medium));
    toggle_->setIconSize(QSize(16, 16));
    connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    // Its press shows or hides what is below it: a quick second stroke would undo it.
    new PressGate(*toggle_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    setTitle(title);
    // Called directly because setExpanded(false) would return early here, the state being false
    // already, and leave the button without its arrow.
    showState();
}

// Both texts are set together so that what is read aloud follows what is shown.
void Disclosure::setTitle(const QString& title) {
    toggle_->setText(title);
    toggle_->setAccessibleName(title);
}

QString Disclosure::title() const {
    return toggle_->text();
}

void Disclosure::setContent(QWidget* content) {
    // Without this check, setting the same widget again would delete it and then use it.
    if (content_ == content)
        return;
    // Deleting a widget also takes it out of the layout, and deleting null does nothing, so a null
    // content simply empties the group.
    delete content_;
    content_ = content;
    if (content_) {
        // Indented under the title's text, past the arrow.
        content_->setContentsMargins(22, 0, 0, 0);
        // Adding it to the layout makes the group its parent, and so its owner.
        layout()->addWidget(content_);
    }
    // The new content takes on the present state: in a collapsed group it is hidden at once.
    showState();
}

void Disclosure::setExpanded(bool expanded) {
    // Listeners hear only real changes, so a slot that sets the same value back cannot start a
    // loop.
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    showState();
    // In this event the flags name what changed, not the new values. Both are set because they
    // flip together; the new values come from the element's state(), so expanded_ must be stored
    // before this point.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(toggle_, changed);
    QAccessible::updateAccessibility(&event);
    // The learner on the title hears what the press did: the content below it is not where the
    // focus is, and the platform's bridge does not pass the change of state on.
    if (toggle_->hasFocus())
        LiveStatusAnnouncer::of(*this).announce(
            title() + (expanded_ ? QStringLiteral(" expanded") : QStringLiteral(" collapsed")));
    emit expandedChanged(expanded_);
}

void Disclosure::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The arrow's colour is fixed when the icon is made, so it has to be made again when the
    // group, or a parent of it, is enabled or disabled.
    if (event->type() == QEvent::EnabledChange)
        showState();
}

void Disclosure::showState() {
    const QColor colour = isEnabled() ? A50Visual::accent() : A50Visual::secondaryInk();
    toggle_->setIcon(Symbols::icon(expanded_ ? "chevron.down" : "chevron.right", colour, 16));
    QPalette palette = toggle_->palette();
    // Without a colour group this writes the colour for all of them, so the disabled colour must
    // be set after it.
    palette.setColor(QPalette::ButtonText, A50Visual::ink());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, A50Visual::secondaryInk());
    toggle_->setPalette(palette);
    if (content_)
        content_->setVisible(expanded_);
}

} // namespace tonemoor
