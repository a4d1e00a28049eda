#pragma once

// The keys a screen reader takes for its own commands never reach the program. While a reader
// listens for keys, each key the window system sends is held back and the desktop's registry of
// readers is asked whether one takes it; a key taken is dropped, and one not taken goes on to
// where it was going, in the order the keys came, with the window system's time and every other
// field it came with. The toolkit's own bridge asks the same, but stops waiting after a tenth of
// a second, which a reader on a busy machine often needs more than, and then lets the reader's
// commands act in the program too; its copies also lose the time that tells a quick second
// stroke from a deliberate one. So the program asks itself, and the bridge never has a key to
// ask about.

namespace tonemoor::ReaderKeys {

// From now on, for as long as the application lives; calling it again changes nothing.
void install();

} // namespace tonemoor::ReaderKeys
