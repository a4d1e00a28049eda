#pragma once

// What the programme's two sheets share: labels in the design kit's fonts and inks, and the
// white sheet with its hairline edge.

#include "app/ui/design/A50Visual.h"

#include <QLabel>
#include <QPainter>
#include <QWidget>

namespace tonemoor::SheetLook {

inline QLabel* label(QWidget* parent, int pixelSize, QFont::Weight weight = QFont::Normal,
                     bool secondary = false) {
    auto* l = new QLabel(parent);
    l->setFont(A50Visual::font(pixelSize, weight));
    l->setWordWrap(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, secondary ? A50Visual::secondaryInk() : A50Visual::ink());
    l->setPalette(palette);
    return l;
}

inline void inkLabel(QLabel* l, const QColor& colour) {
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
}

// A scroll area's content on the sheet's own white, without a frame.
inline void whiteScroll(QWidget* viewport, QWidget* content) {
    for (QWidget* w : {viewport, content}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, A50Visual::surface());
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
}

inline void paintSheet(QWidget* sheet) {
    QPainter painter(sheet);
    painter.fillRect(sheet->rect(), A50Visual::surface());
    painter.setPen(A50Visual::hairline());
    painter.drawRect(sheet->rect().adjusted(0, 0, -1, -1));
}

} // namespace tonemoor::SheetLook
