/*
 * Draws two lines, one inside the other, along a rounded rectangle, either from a control's own
 * paint code or through a see-through child that follows the control's focus, size and new
 * children. Both ways end in paint(), so the ring looks the same.
 */
#include "app/ui/design/FocusRing.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Visual.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tonemoor::FocusRing {

namespace {

constexpr qreal accentWidth = 2;

// The ring of `target` as a picture over it; it lets every click through and reads as nothing.
class Overlay final : public QWidget {
public:
    // The target is also the parent, so Qt deletes the overlay with it. Size and visibility are
    // copied here because no event comes for a focus the target already has.
    Overlay(QWidget& target, qreal radius) : QWidget(&target), target_(&target), radius_(radius) {
        setObjectName("focus-ring");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        DrawingAccessibility::hide(this);
        target.installEventFilter(this);
        setGeometry(target.rect());
        setVisible(target.hasFocus());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != target_)
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Qt moves the focus before it sends these events, so hasFocus() already gives the new
            // state.
            setVisible(target_->hasFocus());
            raise();
            break;
        case QEvent::Resize:
            setGeometry(target_->rect());
            break;
        // A new child is stacked on top of its siblings and would cover the ring.
        case QEvent::ChildAdded:
            raise();
            break;
        default:
            break;
        }
        // False lets the target still handle the event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paint(painter, QRectF(rect()), radius_);
    }

private:
    QPointer<QWidget> target_;
    qreal radius_;
};

} // namespace

void paint(QPainter& painter, const QRectF& shape, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so each path lies half a stroke further in: 1 for the
    // accent, which covers 0 to 2, and 2.5 for the white line, which covers 2 to 3.
    const qreal outer = accentWidth / 2;
    painter.setPen(QPen(A50Visual::accent(), accentWidth));
    painter.drawRoundedRect(shape.adjusted(outer, outer, -outer, -outer), std::max(radius - outer, 0.0),
                            std::max(radius - outer, 0.0));
    const qreal inner = accentWidth + (width - accentWidth) / 2;
    painter.setPen(QPen(A50Visual::surface(), width - accentWidth));
    painter.drawRoundedRect(shape.adjusted(inner, inner, -inner, -inner), std::max(radius - inner, 0.0),
                            std::max(radius - inner, 0.0));
    painter.restore();
}

void paintIfFocused(QPainter& painter, const QWidget& widget, qreal radius) {
    if (widget.hasFocus())
        paint(painter, QRectF(widget.rect()), radius);
}

void overlay(QWidget& widget, qreal radius) {
    // A second call keeps the first overlay and its radius.
    if (widget.findChild<Overlay*>("focus-ring", Qt::FindDirectChildrenOnly) == nullptr)
        new Overlay(widget, radius);
}

} // namespace tonemoor::FocusRing
