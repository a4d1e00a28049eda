#pragma once

// The learner's accessibility preferences that change how screens draw: reduced motion
// (moving pictures hold still or change a few times a second) and increased contrast
// (stronger outlines). Screens read them and redraw on changed(); tests set them directly.

#include <QObject>

namespace tonemoor {

class AccessibilityPreferences : public QObject {
    Q_OBJECT

public:
    explicit AccessibilityPreferences(QObject* parent = nullptr) : QObject(parent) {}

    bool reducedMotion() const { return reducedMotion_; }
    bool increasedContrast() const { return increasedContrast_; }

    // Each emits changed() once when the value changes, and nothing otherwise.
    void setReducedMotion(bool reduced);
    void setIncreasedContrast(bool increased);

    // Follows the desktop's settings: the "enable-animations" and "high-contrast" settings of
    // the desktop interface, read through the desktop settings portal and followed as they
    // change. TONEMOOR_REDUCED_MOTION and TONEMOOR_INCREASED_CONTRAST ("1" or "0") override
    // them, for screenshots and tests. Without a portal both stay off.
    void followDesktop();

signals:
    void changed();

private:
    bool reducedMotion_ = false;
    bool increasedContrast_ = false;
    bool following_ = false;
};

} // namespace tonemoor
