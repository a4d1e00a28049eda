/*
 * Copies the contrast preference into the design kit and schedules a repaint of every widget, at
 * once and on each later change.
 */
#include "app/ui/toolkit/AccessibleLook.h"

#include "app/ui/design/A50Visual.h"

#include <QApplication>
#include <QWidget>

namespace tonemoor::AccessibleLook {

void follow(const AccessibilityPreferences& preferences) {
    const auto show = [&preferences] {
        A50Visual::setIncreasedContrast(preferences.increasedContrast());
        for (QWidget* widget : QApplication::allWidgets())
            widget->update();
    };
    show();
    // The preferences are also the connection's context, so it ends with them and the captured
    // reference is not used after that.
    QObject::connect(&preferences, &AccessibilityPreferences::changed, &preferences, show);
}

} // namespace tonemoor::AccessibleLook
