#pragma once

// Small helpers the Pieces widgets share: texts set only when they change, so that a refresh
// that changes nothing repaints nothing.

#include "app/ui/toolkit/QtText.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QString>

#include "app/ui/design/A50Visual.h"

#include <string>

namespace tonemoor::PiecesWidgets {

using tonemoor::qText;

inline void setLabel(QLabel* label, const std::string& text) {
    const QString shown = qText(text);
    if (label->text() != shown)
        label->setText(shown);
}

// The title is also the button's accessible name.
inline void setTitle(QAbstractButton* button, const std::string& title) {
    const QString shown = qText(title);
    if (button->text() != shown) {
        button->setText(shown);
        button->setAccessibleName(shown);
    }
}

// A sheet's background with a hairline edge, so that it stands apart from the page behind it
// even where no window manager frames it.
inline void paintSheet(QWidget& sheet) {
    QPainter painter(&sheet);
    painter.fillRect(sheet.rect(), A50Visual::canvas());
    painter.setPen(A50Visual::hairline());
    painter.drawRect(sheet.rect().adjusted(0, 0, -1, -1));
}

} // namespace tonemoor::PiecesWidgets
