#pragma once

#include "app/platform/AppRuntimeProfile.h"

#include <functional>
#include <optional>
#include <string>

namespace tonemoor::DisplayCheck {

// Why no window can be shown here, as one line that says how to run the program under a
// virtual display instead; nothing when a display is at hand or the platform was chosen
// explicitly (QT_QPA_PLATFORM other than xcb). `canConnect` tries an X display by name.
std::optional<std::string> problem(const EnvironmentLookup& environment, const std::string& program,
                                   const std::function<bool(const std::string& display)>& canConnect);

// Opens and closes a connection to the X display.
bool canConnectToX(const std::string& display);

} // namespace tonemoor::DisplayCheck
