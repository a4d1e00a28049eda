#include "app/workspace/LessonActionBar.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/RowOrColumn.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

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
    primary_->installEventFilter(this);
    connect(primary_, &QPushButton::clicked, this, [this] {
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

void LessonActionBar::setPrimaryEnabled(bool enabled) {
    // Disabling the focused button would send the focus on through the window (to the toolbar,
    // where the next Return opens a sheet): the bar keeps it for the button meanwhile.
    primaryEnabled_ = enabled;
    if (!enabled && primary_->hasFocus())
        setFocus(Qt::OtherFocusReason);
    primary_->setEnabled(enabled);
    if (enabled && hasFocus())
        primary_->setFocus(Qt::OtherFocusReason);
}

void LessonActionBar::setAction(std::function<void()> action) {
    action_ = std::move(action);
}

bool LessonActionBar::isRow() const {
    return layout_->isRow();
}

// A press the gate refuses (the rest of a double or triple click, landing on whatever the first
// press put in this place; a press made before that was painted) does not put the button down,
// so its release clicks nothing.
bool LessonActionBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != primary_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            !gate_->takes(*static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::KeyPress: {
        // Space works the focused button itself; Return does where no frame around it takes it
        // first.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool pressKey =
            key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (pressKey && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !gate_->takes(*key))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LessonActionBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (primaryEnabled_ && primary_->isEnabled())
        primary_->setFocus(event->reason());
}

} // namespace tonemoor
