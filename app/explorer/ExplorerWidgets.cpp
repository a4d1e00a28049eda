#include "app/explorer/ExplorerWidgets.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/toolkit/PressGate.h"

#include <QPushButton>
#include <QToolButton>

namespace tonemoor::ExplorerWidgets {

QToolButton* segment(const QString& title, const QString& objectName, QWidget* parent) {
    auto* made = new QToolButton(parent);
    // A button reads "&" as a shortcut mark.
    made->setText(QString(title).replace('&', "&&"));
    made->setObjectName(objectName);
    made->setAccessibleName(title);
    made->setCheckable(true);
    // A segment puts its tab or list in place of another: a quick second stroke is no second press.
    new PressGate(*made);
    made->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    made->setFont(A50Visual::font(12, QFont::Medium));
    made->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; background: %2; color: %3; "
                                       "padding: 6px 10px; } QToolButton:checked { background: %4; color: white; }")
                            .arg(A50Visual::hairline().name(), A50Visual::surface().name(), A50Visual::ink().name(),
                                 A50Visual::accent().name()));
    // The style sheet draws the segment, and no focus with it.
    FocusRing::overlay(*made, 0);
    return made;
}

QPushButton* pushButton(const QString& title, const char* objectName, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    made->setObjectName(objectName);
    made->setAccessibleName(title);
    made->setFont(A50Visual::font(13));
    return made;
}

void fill(std::initializer_list<QWidget*> widgets, const QColor& colour) {
    for (QWidget* widget : widgets) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
}

} // namespace tonemoor::ExplorerWidgets
