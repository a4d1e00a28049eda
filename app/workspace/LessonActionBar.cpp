#include "app/workspace/LessonActionBar.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/RowOrColumn.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace tonemoor {

LessonActionBar::LessonActionBar(QWidget* utilities, QWidget* parent)
    : QWidget(parent), utilities_(utilities) {
    setObjectName(QStringLiteral("workspace-action-bar"));
    layout_ = new RowOrColumnLayout(this, 12, 6);
    layout_->setContentsMargins(0, 0, 0, 0);

    helper_ = new QLabel(this);
    helper_->setObjectName(QStringLiteral("workspace-helper"));
    helper_->setFont(A50Visual::font(13));
    helper_->setWordWrap(true);
    QPalette palette = helper_->palette();
    palette.setColor(QPalette::WindowText, A50Visual::secondaryInk());
    helper_->setPalette(palette);
    // At most two lines.
    helper_->setMaximumHeight(QFontMetrics(helper_->font()).lineSpacing() * 2 + 2);
    helper_->setVisible(false);

    // The button and the utilities stay together in either arrangement.
    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    primary_ = new A50PrimaryButton(QString(), buttons);
    primary_->setObjectName(QStringLiteral("workspace-primary"));
    primary_->setMinimumWidth(minimumPrimaryWidth);
    row->addWidget(primary_);
    if (utilities_) {
        utilities_->setParent(buttons);
        row->addWidget(utilities_);
    }

    layout_->addWidget(helper_, 1);
    layout_->addWidget(buttons);
    gate_ = new PressGate(*primary_);
    connect(primary_, &QPushButton::clicked, this, [this] {
        // While it waits, the action decides: it may hold the press until the wait is over.
        if (action_)
            action_();
    });
}

void LessonActionBar::setTitle(const QString& title) {
    primary_->setText(title);
    AccessibleText::setName(*primary_, title);
}

void LessonActionBar::setHelper(const std::optional<QString>& helper) {
    helper_->setVisible(helper.has_value());
    helper_->setText(helper.value_or(QString()));
}

void LessonActionBar::setPrimaryEnabled(bool enabled, bool waits) {
    // The focus on the button waits for it while it is disabled (the focus keeper's rule); focus
    // given to the bar meanwhile goes to it once it takes presses. A button that only waits a
    // moment keeps the focus: it looks disabled, and its presses meanwhile go to the action.
    primaryEnabled_ = enabled;
    waits_ = !enabled && waits;
    primary_->setWaiting(waits_);
    primary_->setEnabled(enabled || waits_);
    // Focus given to the bar meanwhile goes on to the button. (Not as the bar's focus proxy: the
    // bar, a plain area, would read to assistive technology as focused beside the button, and
    // Tab would take the buttons for parts of one control.)
    if (enabled && QApplication::focusWidget() == this)
        primary_->setFocus(Qt::OtherFocusReason);
}

void LessonActionBar::setAction(std::function<void()> action) {
    action_ = std::move(action);
}

bool LessonActionBar::isRow() const {
    return layout_->isRow();
}

void LessonActionBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (primaryEnabled_ && primary_->isEnabled())
        primary_->setFocus(event->reason());
}

} // namespace tonemoor
