#pragma once

namespace tonemoor {

class LocalStoreOpener;

// The whole program: works out the runtime profile, checks for a display, then runs the
// application until its main window closes. Returns the process's exit status; a test root
// that cannot be made or a missing display stop it with one line on standard error.
int runApplication(int argc, char** argv, LocalStoreOpener* stores);

} // namespace tonemoor
