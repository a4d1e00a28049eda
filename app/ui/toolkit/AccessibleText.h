#pragma once

// A widget's accessible name and description, set from a refresh. Qt reports every call of its
// setters as a change, so a screen that refreshes on each frame of a take had the screen reader
// hear the focused control's name again and again; these report only a real change.

#include <QString>

class QWidget;

namespace tonemoor::AccessibleText {

void setName(QWidget& widget, const QString& name);
void setDescription(QWidget& widget, const QString& description);

} // namespace tonemoor::AccessibleText
