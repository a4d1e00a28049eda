#include "app/platform/WindowKeys.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace tonemoor::WindowKeys {

bool handTo(QWindow& window, const void* key) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.handle())
        return false;
    const auto target = static_cast<xcb_window_t>(window.winId());
    // The keyboard first, so that the toolkit, which sends keys to the window it last saw take
    // the keyboard, has the window's before it meets the key.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
    // A release has the layout of a press; an event sent is 32 bytes.
    xcb_key_press_event_t again = *static_cast<const xcb_key_press_event_t*>(key);
    again.event = target;
    again.child = XCB_NONE;
    char bytes[32] = {};
    static_assert(sizeof again <= sizeof bytes);
    std::memcpy(bytes, &again, sizeof again);
    xcb_send_event(connection, false, target, XCB_EVENT_MASK_NO_EVENT, bytes);
    xcb_flush(connection);
    return true;
}

} // namespace tonemoor::WindowKeys
