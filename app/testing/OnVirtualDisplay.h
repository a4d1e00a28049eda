#pragma once

// Runs a test's body on a real X server. The offscreen platform the test programs use has no
// window system: it hides modality, focus hand-over and click counting, which are the server's
// and the toolkit's. A test that needs them starts with
//
//     if (!testing::onVirtualDisplay())
//         return;
//
// which, on the offscreen platform, starts an Xvfb server, runs this one test again in a child
// process of the same program whose application is on that server, takes over its verdict and
// returns false; in the child it returns true and the body runs there.

#include <map>
#include <string>

namespace tonemoor::testing {

bool onVirtualDisplay(const std::string& screen = "1920x1080x24");
// The same, with these variables added to the environment of the program there.
bool onVirtualDisplay(const std::string& screen, const std::map<std::string, std::string>& environment);

} // namespace tonemoor::testing
