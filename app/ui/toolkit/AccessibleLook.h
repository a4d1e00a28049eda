#pragma once

#include "app/ui/toolkit/AccessibilityPreferences.h"

namespace tonemoor::AccessibleLook {

// Keeps the design kit in step with the preferences from now on: increased contrast draws the
// stronger outlines of cards and buttons, and every widget repaints when a preference changes.
void follow(const AccessibilityPreferences& preferences);

} // namespace tonemoor::AccessibleLook
