/*
 * Starts an Xvfb server on a display number of its own choosing, and observes and steers the
 * windows on a display over a plain xcb connection. The watcher subscribes to the root window's
 * events when it is made, and its waits take those events from one shared queue: an event that one
 * wait has consumed is gone for the next. A watcher therefore has to exist before the window it
 * looks for is mapped. Pictures are taken repeatedly until two in a row agree, and each wait is
 * bounded by a deadline.
 */
#include "app/testing/VirtualDisplay.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tonemoor::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as waiting without end. A deadline
// already past gives 0, so poll() still reports what is ready but does not block.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Owns a reply that xcb allocated with malloc(). A null reply, which stands for a failed request,
// is fine to free.
template <class Reply> struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
};

} // namespace

VirtualDisplay::VirtualDisplay(const std::string& screen) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Xvfb picks a free display number itself and writes it to this descriptor once it serves.
    const int childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 100);
    ::close(ends[1]);
    // The child gets the write end as descriptor 3, the number passed to -displayfd. The parent's
    // copy was moved to 100 or above, so it cannot itself be 3, and it is closed after the start
    // so that a server that dies shows up below as the end of the file.
    server_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb",
        // No auto-repeat: a stroke is a tap, and a server starved between a key's press and its
        // release would otherwise repeat the key as if a person held it.
        std::vector<std::string>{"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-r"},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}},
        ChildProcess::Options{.captureOutput = false, .fds = {{childEnd, 3}}});
    ::close(childEnd);

    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The number may arrive in pieces, so reading goes on until its newline. One deadline covers
    // all the rounds, and a timeout or a closed pipe ends the loop as well.
    for (;;) {
        pollfd watched{ends[0], POLLIN, 0};
        if (::poll(&watched, 1, millisecondsLeft(deadline)) <= 0)
            break;
        char buffer[16];
        const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(count));
        if (number.find('\n') != std::string::npos)
            break;
    }
    ::close(ends[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    // The text 7 and a newline has become 7 here, which gives the name :7. Nothing is left when
    // the server exited or stayed silent until the deadline.
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    server_->signal(SIGTERM);
    server_->waitFor(std::chrono::seconds(10));
}

WindowWatcher::WindowWatcher(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect() does not return null on failure but a connection in an error state, so that
    // state is what has to be asked.
    if (xcb_connection_has_error(connection_) != 0)
        throw std::runtime_error("cannot connect to display " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // On the root window this mask reports the mapping, unmapping, destruction and reconfiguring
    // of its direct children, which the waits below depend on.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

WindowWatcher::~WindowWatcher() {
    xcb_disconnect(connection_);
}

// Watches the socket only. Events that xcb has already read into its queue do not wake it, so the
// waiting loops empty that queue with xcb_poll_for_event() first.
bool WindowWatcher::waitForEvent(Clock::time_point deadline) {
    pollfd watched{xcb_get_file_descriptor(connection_), POLLIN, 0};
    return ::poll(&watched, 1, millisecondsLeft(deadline)) > 0;
}

std::uint32_t WindowWatcher::atom(const char* name) {
    Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr)};
    return reply.reply ? reply.reply->atom : 0;
}

std::string WindowWatcher::title(Window window) {
    // The UTF-8 title is preferred, and the older property serves when it is missing or empty. The
    // length of 1024 counts 4-byte units, so up to 4096 bytes are read.
    for (const std::uint32_t property : {atom("_NET_WM_NAME"), std::uint32_t{XCB_ATOM_WM_NAME}}) {
        Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr)};
        if (reply.reply && xcb_get_property_value_length(reply.reply) > 0)
            return {static_cast<const char*>(xcb_get_property_value(reply.reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply.reply))};
    }
    return {};
}

std::optional<pid_t> WindowWatcher::process(Window window) {
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr)};
    // A window without the property answers with length 0, and so has no known process;
    // waitForWindow() then does not match it when a process is asked for.
    if (!reply.reply || xcb_get_property_value_length(reply.reply) != 4)
        return std::nullopt;
    return static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply)));
}

// Sees only mappings whose events are still to be read, so a window that was mapped before the
// watcher was made is not found. Queued events are handled before the deadline is looked at, so
// even a timeout of 0 examines them.
std::optional<WindowWatcher::Window> WindowWatcher::waitForWindow(const std::string& wanted,
                                                                  std::chrono::milliseconds timeout,
                                                                  std::optional<pid_t> of) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::optional<Window> mapped;
            // The mask drops the top bit, which marks events that a client sent. The window is
            // copied out because the event is freed before title() asks the server about it.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (mapped && title(*mapped) == wanted && (!of || process(*mapped) == of))
                return mapped;
        }
        if (!waitForEvent(deadline))
            return std::nullopt;
    }
}

// Destruction counts as well as unmapping. Map events met on the way are dropped, so a later
// waitForWindow() will not see them.
bool WindowWatcher::waitForUnmap(Window window, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto type = event->response_type & 0x7f;
            const bool gone =
                (type == XCB_UNMAP_NOTIFY && reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window) ||
                (type == XCB_DESTROY_NOTIFY && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window);
            std::free(event);
            if (gone)
                return true;
        }
        if (!waitForEvent(deadline))
            return false;
    }
}

QRect WindowWatcher::geometry(Window window) {
    Freed<xcb_get_geometry_reply_t> reply{
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    if (!reply.reply)
        return {};
    return {reply.reply->x, reply.reply->y, reply.reply->width, reply.reply->height};
}

// Returns the last geometry read even when it is not the expected one, so a caller that cares has
// to compare. It discards every queued event, including mappings that waitForWindow() might still
// need.
QRect WindowWatcher::waitForGeometry(Window window, const QRect& expected,
                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Configure events say that something changed; the server's answer says what is.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
        const QRect current = geometry(window);
        if (current == expected || !waitForEvent(deadline))
            return current;
    }
}

QImage WindowWatcher::capture(Window drawable, const QRect& area) {
    Freed<xcb_get_image_reply_t> reply{xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr)};
    if (!reply.reply || reply.reply->depth != 24)
        return {};
    // A 24-bit TrueColor screen sends 32-bit pixels, blue first, which is QImage's RGB32.
    const QImage view(xcb_get_image_data(reply.reply), area.width(), area.height(), area.width() * 4,
                      QImage::Format_RGB32);
    // The view only borrows the reply's memory, which is freed on return, so the pixels are copied
    // first.
    return view.copy();
}

QImage WindowWatcher::settled(const std::function<QImage()>& capture, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    QImage previous = capture();
    for (;;) {
        QImage next = capture();
        // The bottom left pixel stands for the whole window: while it is black the window counts
        // as not yet painted, even if two pictures agree. A null picture never counts as painted.
        // At the deadline the latest picture is returned whatever it shows, so it may be null.
        const bool painted = !next.isNull() && next.pixel(0, next.height() - 1) != qRgb(0, 0, 0);
        if ((painted && next == previous) || Clock::now() >= deadline)
            return next;
        previous = std::move(next);
    }
}

// The settle callback runs before each picture, not once, so both of the two pictures that must
// agree follow a settling. The size is asked anew each time, as the window may be resized in
// between.
QImage WindowWatcher::captureSettled(Window window, std::chrono::milliseconds timeout,
                                     const std::function<void()>& settle) {
    return settled(
        [&] {
            if (settle)
                settle();
            return capture(window, QRect(QPoint(0, 0), geometry(window).size()));
        },
        timeout);
}

QImage WindowWatcher::captureShownSettled(Window window, std::chrono::milliseconds timeout) {
    return settled(
        [&] {
            // geometry() gives a position relative to the parent window, so the origin is
            // translated to the root's coordinates. Taking the picture from the root includes
            // whatever lies over the window.
            const QRect area = geometry(window);
            Freed<xcb_translate_coordinates_reply_t> origin{xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)};
            if (!origin.reply)
                return QImage();
            return capture(root_,
                           QRect(origin.reply->dst_x, origin.reply->dst_y, area.width(), area.height()));
        },
        timeout);
}

void WindowWatcher::bringToFront(Window window) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // Waiting for any reply makes sure that the server has carried out the two requests before
    // this returns, since it handles a connection's requests in order.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void WindowWatcher::moveTo(Window window, QPoint topLeft, std::chrono::milliseconds timeout) {
    // The values follow the order of the mask's bits, x before y. A negative coordinate keeps its
    // bit pattern in the cast, and the server reads it as signed again.
    const std::uint32_t position[] = {static_cast<std::uint32_t>(topLeft.x()), static_cast<std::uint32_t>(topLeft.y())};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    waitForGeometry(window, QRect(topLeft, geometry(window).size()), timeout);
}

void WindowWatcher::requestClose(Window window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    // The message a window manager sends when its close button is used: the program is asked to
    // close the window and may refuse, unlike with xcb_destroy_window().
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // Answered once the server has sent the message: what any client asks of it later comes after.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace tonemoor::testing
