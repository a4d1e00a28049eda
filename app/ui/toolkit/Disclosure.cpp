#include "app/ui/toolkit/Disclosure.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/PressGate.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {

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
    showState();
}

void Disclosure::setTitle(const QString& title) {
    toggle_->setText(title);
    toggle_->setAccessibleName(title);
}

QString Disclosure::title() const {
    return toggle_->text();
}

void Disclosure::setContent(QWidget* content) {
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (content_) {
        // Indented under the title's text, past the arrow.
        content_->setContentsMargins(22, 0, 0, 0);
        layout()->addWidget(content_);
    }
    showState();
}

void Disclosure::setExpanded(bool expanded) {
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    showState();
    emit expandedChanged(expanded_);
}

void Disclosure::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        showState();
}

void Disclosure::showState() {
    const QColor colour = isEnabled() ? A50Visual::accent() : A50Visual::secondaryInk();
    toggle_->setIcon(Symbols::icon(expanded_ ? "chevron.down" : "chevron.right", colour, 16));
    QPalette palette = toggle_->palette();
    palette.setColor(QPalette::ButtonText, A50Visual::ink());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, A50Visual::secondaryInk());
    toggle_->setPalette(palette);
    if (content_)
        content_->setVisible(expanded_);
}

} // namespace tonemoor
