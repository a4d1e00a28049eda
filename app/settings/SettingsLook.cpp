/*
 * Lays out a group of form rows with fixed margins and paints the rounded, outlined card behind
 * them.
 */
#include "app/settings/SettingsLook.h"

#include <QPainter>
#include <QPainterPath>

namespace tonemoor::SettingsLook {

FormCard::FormCard(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
    rows_->setContentsMargins(14, 10, 14, 10);
    rows_->setSpacing(8);
}

void FormCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the middle of the one-pixel outline on pixel centres, so its
    // straight sides stay sharp and are not cut off at the widget's edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, A50Visual::surface());
    painter.setPen(QPen(A50Visual::hairline(), 1));
    painter.drawPath(path);
}

} // namespace tonemoor::SettingsLook
