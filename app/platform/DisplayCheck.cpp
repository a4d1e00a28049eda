/*
 * Decides from the environment, and if need be a trial connection, whether a window could open,
 * and words the refusal when it could not. The environment lookup and the connection attempt are
 * passed in, so the decision itself touches no display; canConnectToX has the signature canConnect
 * needs.
 */
#include "app/platform/DisplayCheck.h"

#include <xcb/xcb.h>

namespace tonemoor::DisplayCheck {

std::optional<std::string> problem(const EnvironmentLookup& environment, const std::string& program,
                                   const std::function<bool(const std::string& display)>& canConnect) {
    const auto platform = environment("QT_QPA_PLATFORM");
    // A value such as "offscreen" ends the check here, before DISPLAY is even read.
    if (platform && !platform->empty() && !platform->starts_with("xcb"))
        return std::nullopt;

    std::string reason;
    const auto display = environment("DISPLAY");
    if (!display || display->empty()) {
        // A Wayland session without X may still be served by Qt's Wayland platform.
        if (const auto wayland = environment("WAYLAND_DISPLAY"); wayland && !wayland->empty() && !platform)
            return std::nullopt;
        reason = "no display to open its window on (DISPLAY is not set)";
    } else if (!canConnect(*display)) {
        reason = "cannot open the display \"" + *display + "\"";
    } else {
        return std::nullopt;
    }
    return "tonemoor: " + reason +
           ". Without a desktop, run it under a virtual display: xvfb-run -a -s \"-screen 0 "
           "1920x1080x24\" " +
           program;
}

bool canConnectToX(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns a connection object even when it fails, so failure shows only through
    // this call, and the object must be released either way.
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

} // namespace tonemoor::DisplayCheck
