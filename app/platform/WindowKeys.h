#pragma once

// Keys of the window system handed to another of the program's windows than the one the window
// system sent them to. On other platforms than X nothing is done.

class QWindow;

namespace tonemoor::WindowKeys {

// Gives `window` the keyboard and sends it again `key`, a key press or release the window system
// sent to another window (an X event, as a native event filter has it), with its time, so the
// program meets it as a key struck in `window`. False where that cannot be done.
bool handTo(QWindow& window, const void* key);

} // namespace tonemoor::WindowKeys
