#pragma once

// The application's way to its settings window, for controls on any screen or sheet that offer
// to open it ("Advanced settings…" in a practice surface's options): the window that owns the
// settings says how it opens them, and every such control opens them through here, wherever it
// is shown.

#include <functional>

class QObject;

namespace tonemoor::SettingsLink {

// From now on `open` opens the settings, for as long as `owner` lives.
void setOpener(QObject& owner, std::function<void()> open);

// Opens the settings; nothing when no window has said how.
void open();

} // namespace tonemoor::SettingsLink
