#pragma once

class QApplication;

namespace tonemoor::Appearance {

// The application's one look: Fusion widgets, Inter at 13 pixels and a fixed light palette,
// whatever the desktop's theme or the stored appearance preference says.
void applyLight(QApplication& application);

} // namespace tonemoor::Appearance
