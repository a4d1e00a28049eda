/*
 * Picks the window manager's request to close one window out of the raw X events. The constructor
 * looks up the two atoms that mark such a request and installs the filter, but only where there is
 * an X connection. The filter then compares each event with those atoms and the window's current
 * id before it asks the callback.
 */
#include "app/platform/WindowManagerClose.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tonemoor {

namespace {

std::uint32_t internedAtom(xcb_connection_t* connection, const char* name) {
    // The 0 has the server create the atom if it is missing, so a result of 0 means the request
    // failed.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    // xcb leaves the reply to its caller to free; free takes null as well.
    std::free(reply);
    return atom;
}

} // namespace

WindowManagerClose::WindowManagerClose(const QWidget& window, std::function<bool()> take)
    : window_(window), take_(std::move(take)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    protocols_ = internedAtom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = internedAtom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowManagerClose::~WindowManagerClose() {
    if (protocols_ != 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowManagerClose::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || protocols_ == 0 || deleteWindow_ == 0)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, so 161 must read as 33, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_)
        return false;
    // The id the window has now, without making one for a window that has none.
    const WId id = window_.internalWinId();
    if (id == 0 || request->window != id)
        return false;
    return take_();
}

} // namespace tonemoor
