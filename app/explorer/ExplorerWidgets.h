#pragma once

// Small pieces the explorer's page and sheets build from: texts from the models, the segments
// of a picker, plain buttons in the kit's font, and scroll areas on one colour.

#include "app/ui/toolkit/QtText.h"

#include <QString>

#include <string_view>

class QColor;
class QPushButton;
class QToolButton;
class QWidget;

namespace tonemoor::ExplorerWidgets {

using tonemoor::qText;

// One checkable segment of a picker, showing its title as written (an "&" included).
QToolButton* segment(const QString& title, const QString& objectName, QWidget* parent);
QPushButton* pushButton(const QString& title, const char* objectName, QWidget* parent);
// Paints the widgets' background in the colour.
void fill(std::initializer_list<QWidget*> widgets, const QColor& colour);

} // namespace tonemoor::ExplorerWidgets
