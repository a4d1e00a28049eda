#pragma once

class QApplication;
class QStyle;

namespace tonemoor::Appearance {

// The application's one look: Fusion widgets with slim scroll bars, Inter at 13 pixels and a
// fixed light palette, whatever the desktop's theme or the stored appearance preference says.
void applyLight(QApplication& application);

// The style applyLight sets, new and owned by the caller.
QStyle* makeStyle();

} // namespace tonemoor::Appearance
