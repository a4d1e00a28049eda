/*
 * Opens a popup panel beside a control and presents it to assistive technology as a dialog. open()
 * settles the layout, finds a place from the control, its window and the screen through the two
 * placement functions, shows the panel and hands it the keyboard. Closing passes through
 * hideEvent, which returns the focus and emits closed(). The two element classes work as a pair:
 * one appends open popovers to the application's children, the other names the application as
 * parent.
 */
#include "app/ui/toolkit/Popover.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tonemoor {

namespace {

// Qt leaves popup windows out of the accessibility tree: the application lists its other windows
// only, and a popup's element names the control it belongs to as its parent, which does not list
// it. With the keyboard in an open popover, assistive technology found no focus anywhere. Here an
// open popover is a dialog of the application, named as its control, beside its windows.
std::vector<Popover*> openPopovers() {
    // Gathered afresh on each call, so no list has to follow popovers as they open and close; an
    // index holds only while the same ones stay open.
    std::vector<Popover*> open;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* popover = qobject_cast<Popover*>(window); popover && popover->isVisible())
            open.push_back(popover);
    return open;
}

class ApplicationElement final : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(openPopovers().size());
    }
    QAccessibleInterface* child(int index) const override {
        // Qt's own children come first: with 2 windows and 1 open popover, index 2 gives the
        // popover and index 3 gives null.
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        const std::vector<Popover*> open = openPopovers();
        const auto popover = static_cast<std::size_t>(index - windows);
        return popover < open.size() ? QAccessible::queryAccessibleInterface(open[popover]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const int window = QAccessibleApplication::indexOfChild(child); window >= 0)
            return window;
        const std::vector<Popover*> open = openPopovers();
        const auto found = std::find(open.begin(), open.end(), child ? child->object() : nullptr);
        // The same offset as in child(), so an index found here leads back to the same popover.
        return found == open.end()
                   ? -1
                   : QAccessibleApplication::childCount() + static_cast<int>(found - open.begin());
    }
};

class PopoverElement final : public QAccessibleWidget {
public:
    explicit PopoverElement(Popover* popover) : QAccessibleWidget(popover, QAccessible::Dialog) {}

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // Only an empty name is filled in; other kinds of text stay as Qt gives them.
        if (kind != QAccessible::Name || !text.isEmpty())
            return text;
        if (!widget()->windowTitle().isEmpty())
            return widget()->windowTitle();
        // Else its control's name ("Options").
        if (QAccessibleInterface* anchor = QAccessible::queryAccessibleInterface(widget()->parentWidget()))
            return anchor->text(QAccessible::Name);
        return text;
    }
};

} // namespace

QAccessibleInterface* Popover::accessibleInterfaceFor(QObject& object) {
    if (&object == qApp)
        return new ApplicationElement;
    if (auto* popover = qobject_cast<Popover*>(&object))
        return new PopoverElement(popover);
    return nullptr;
}

Popover::Popover(QWidget& anchor) : QFrame(&anchor, Qt::Popup), anchor_(&anchor) {
    setObjectName("popover");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    // The panel keeps the size its layout asks for, so the sizeHint() that open() places is the
    // size it gets.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setAutoFillBackground(false);
}

void Popover::setContent(QWidget* content) {
    // Without this return, setting the same widget again would delete it and then add it. Null
    // just removes the old content.
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
}

QRect Popover::placement(const QRect& anchor, const QSize& panel, const QRect& available) {
    // QRect::bottom() is the last row inside: an anchor on rows 100 to 129 puts the panel's top at
    // 136, leaving rows 130 to 135 as the gap of 6.
    QRect placed(QPoint(anchor.left(), anchor.bottom() + 1 + gap), panel);
    // It moves above only if it fits there whole; with too little room on both sides it stays
    // below.
    if (placed.bottom() > available.bottom() && anchor.top() - gap - panel.height() >= available.top())
        placed.moveBottom(anchor.top() - 1 - gap);
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    // The left edge is settled last, so a panel wider than the area keeps its left side in view
    // and runs over on the right.
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    return placed;
}

QRect Popover::placement(const QRect& anchor, const QSize& panel, const QRect& available,
                         const QRect& window) {
    const QRect area = window.intersected(available);
    if (area.isValid()) {
        // With an area from 0 to 799, an anchor from 700 to 779 and a panel 200 wide, this call
        // pushes the panel to 600 to 799; the step below then lines it up with the anchor at 580
        // to 779.
        QRect placed = placement(anchor, panel, area);
        // Pushed in from the window's edge, it ends where its control ends.
        if (placed.left() < anchor.left() && anchor.right() - panel.width() + 1 >= area.left())
            placed.moveRight(std::min(anchor.right(), area.right()));
        if (area.contains(placed))
            return placed;
    }
    return placement(anchor, panel, available);
}

void Popover::open() {
    if (isVisible() || !anchor_)
        return;
    // The size hint is read before the panel is shown, so style and layout must be settled first.
    ensurePolished();
    layout()->activate();
    const QRect anchorOnScreen(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const QScreen* screen = anchor_->screen();
    const QRect available =
        screen ? screen->availableGeometry() : QRect(anchorOnScreen.topLeft(), QSize(4096, 4096));
    const QWidget* window = anchor_->window();
    const QRect windowOnScreen(window->mapToGlobal(QPoint(0, 0)), window->size());
    setGeometry(placement(anchorOnScreen, sizeHint(), available, windowOnScreen));
    // Shown before the focus is chosen: children of a hidden window do not count as visible, and
    // the loop below would pass over them all.
    show();
    activateWindow();
    // The first control in tab order takes the keyboard, else the panel itself.
    for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain())
        if (isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::PopupFocusReason);
            return;
        }
    setFocus(Qt::PopupFocusReason);
}

void Popover::keyPressEvent(QKeyEvent* event) {
    // Keys the controls inside leave alone arrive here; Escape closes the panel first, before
    // anything behind it sees the key.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (anchor_ && anchor_->isVisible() && anchor_->isEnabled() && anchor_->focusPolicy() != Qt::NoFocus) {
        anchor_->activateWindow();
        anchor_->setFocus(Qt::PopupFocusReason);
    }
    // Emitted after the focus has gone back, so a receiver that moves the focus elsewhere has the
    // last word.
    emit closed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal width = A50Surface::outlineWidth();
    painter.setPen(QPen(A50Surface::outlineColour(), width));
    painter.setBrush(A50Visual::surface());
    // A pen paints half its width on each side of the line: at width 2, an inset of 1 keeps the
    // whole outline inside the widget.
    const qreal inset = width / 2;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

} // namespace tonemoor
