/*
 * Draws and sizes push buttons in one flat look, and finds the buttons that should wear it.
 * apply() puts the shared style on one button; applyToButtonsIn() walks a widget tree and leaves
 * an event filter on its widgets, so a button that joins later is styled too. From then on Qt asks
 * the style for the button's size and has it painted here, while other kinds of control pass to
 * the base style.
 */
#include "app/workspace/A50WorkspaceSecondaryStyle.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"

#include <QApplication>
#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>

namespace tonemoor {

namespace {

// Marks a widget that already has the filter, so that being polished later does not set off a
// second walk through it.
constexpr const char* watchedProperty = "tonemoorSecondaryWatched";

// Finds push buttons as they join a watched widget's subtree.
class ButtonWatcher final : public QObject {
public:
    using QObject::QObject;

    // Goes depth first and counts the widget itself, so a root that is a button is styled too. A
    // primary button is left unstyled, but it and its children are still watched.
    void watch(QWidget* widget) {
        widget->setProperty(watchedProperty, true);
        widget->installEventFilter(this);
        if (auto* button = qobject_cast<QPushButton*>(widget);
            button && !qobject_cast<A50PrimaryButton*>(button))
            A50WorkspaceSecondaryStyle::apply(button);
        for (QObject* child : widget->children())
            if (child->isWidgetType())
                watch(static_cast<QWidget*>(child));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // ChildAdded would be too early: it is sent while the child is still being constructed,
        // when a cast to QPushButton fails. By the time it is polished its type is known.
        if (event->type() == QEvent::ChildPolished) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && !child->property(watchedProperty).toBool())
                watch(static_cast<QWidget*>(child));
        }
        return false;
    }
};

} // namespace

A50WorkspaceSecondaryStyle::A50WorkspaceSecondaryStyle() = default;

A50WorkspaceSecondaryStyle& A50WorkspaceSecondaryStyle::shared() {
    // Made once, parented to the application so it outlives every button.
    static A50WorkspaceSecondaryStyle* style = [] {
        // Runs on the first call, so the application must exist by then for qApp to be a parent.
        auto* made = new A50WorkspaceSecondaryStyle;
        made->setParent(qApp);
        return made;
    }();
    return *style;
}

QColor A50WorkspaceSecondaryStyle::textColour(bool enabled) {
    return enabled ? A50Visual::accent() : A50Visual::secondaryInk();
}

QColor A50WorkspaceSecondaryStyle::fill(bool pressed) {
    return pressed ? A50Visual::hairline() : A50Visual::canvas();
}

void A50WorkspaceSecondaryStyle::apply(QPushButton* button) {
    // A second call changes nothing, so a font, height or cursor set after the first one stays.
    if (button->style() == &shared())
        return;
    button->setStyle(&shared());
    button->setFont(A50Visual::font(15, QFont::Medium));
    button->setMinimumHeight(minimumHeight);
    button->setCursor(Qt::PointingHandCursor);
}

// The watcher belongs to `root` and goes with it, and Qt then drops its filters.
void A50WorkspaceSecondaryStyle::applyToButtonsIn(QWidget* root) {
    (new ButtonWatcher(root))->watch(root);
}

void A50WorkspaceSecondaryStyle::drawControl(ControlElement element, const QStyleOption* option,
                                             QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // CE_PushButton stands for frame, label and focus mark together, so all three are drawn below
    // without the base style.
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = button->state & State_Enabled;
    // State_On makes a checked button look pressed.
    const bool pressed = button->state & (State_Sunken | State_On);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    // The half-unit inset puts the outline, one unit wide and centred on the path, on whole units:
    // the left edge covers 0 to 1 instead of -0.5 to 0.5.
    shape.addRoundedRect(QRectF(button->rect).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter->fillPath(shape, fill(pressed));
    painter->setPen(QPen(A50Visual::hairline(), 1));
    painter->drawPath(shape);
    if (button->state & State_HasFocus)
        FocusRing::paint(*painter, QRectF(button->rect), cornerRadius);

    const QColor colour = textColour(enabled);
    QRect content = button->rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const QFontMetrics metrics(widget ? widget->font() : A50Visual::font(15, QFont::Medium));
    int iconWidth = 0;
    if (!button->icon.isNull())
        iconWidth = button->iconSize.width() + 6;
    const int textWidth = metrics.horizontalAdvance(button->text);
    // Centres icon and text as one group. In a button 128 wide the content is 100; with a 16 wide
    // icon (22 with its gap) and text of 50, 14 is left on each side, so the icon starts at 28 and
    // the text at 50. A group too wide starts at the padding.
    int x = content.left() + std::max(0, (content.width() - iconWidth - textWidth) / 2);
    if (iconWidth > 0) {
        // Asked for at the device's pixel ratio, so the icon stays sharp on dense screens.
        const QPixmap icon = button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatioF(),
                                                 enabled ? QIcon::Normal : QIcon::Disabled);
        painter->drawPixmap(QPoint(x, content.center().y() - button->iconSize.height() / 2 + 1), icon);
        x += iconWidth;
    }
    painter->setPen(colour);
    // QRect::right() is the last column inside, hence the + 1. Text is elided to the same width it
    // is drawn in.
    painter->drawText(QRect(x, content.top(), content.right() - x + 1, content.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      metrics.elidedText(button->text, Qt::ElideRight, content.right() - x + 1));
    painter->restore();
}

QSize A50WorkspaceSecondaryStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                                   const QSize& contents, const QWidget* widget) const {
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Contents 20 high would give 36 and are raised to 44; contents 40 high give 56.
    return QSize(contents.width() + 2 * horizontalPadding, std::max(contents.height() + 16, minimumHeight));
}

} // namespace tonemoor
