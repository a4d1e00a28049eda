#include "app/ui/design/CardButton.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/toolkit/PressGate.h"

#include <QLayout>
#include <QPainter>

namespace tonemoor {

CardButton::CardButton(qreal radius, QWidget* parent) : QAbstractButton(parent), radius_(radius) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A card opens what it shows in its own place (a world, a piece, a topic): the rest of a
    // quick double press is no press on what opened.
    new PressGate(*this);
}

void CardButton::finish() {
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Children of a button would draw their text in the button's text colour, not their own.
        child->setForegroundRole(QPalette::WindowText);
    }
}

QSize CardButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize();
}

QSize CardButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize();
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = underMouse() || isDown();
    painter.setPen(QPen(lit ? A50Visual::accentSoft() : A50Visual::hairline(), 1));
    painter.setBrush(isDown() ? A50Visual::neutralSoft() : A50Visual::surface());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    FocusRing::paintIfFocused(painter, *this, radius_);
}

} // namespace tonemoor
