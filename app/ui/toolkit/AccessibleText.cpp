/*
 * Compares the wanted text with what the widget already holds and calls Qt's setter only when the
 * two differ.
 */
#include "app/ui/toolkit/AccessibleText.h"

#include <QWidget>

namespace tonemoor::AccessibleText {

void setName(QWidget& widget, const QString& name) {
    if (widget.accessibleName() != name)
        widget.setAccessibleName(name);
}

void setDescription(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() != description)
        widget.setAccessibleDescription(description);
}

} // namespace tonemoor::AccessibleText
