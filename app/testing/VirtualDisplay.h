#pragma once

#include "app/testing/ChildProcess.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace tonemoor::testing {

// An Xvfb server on a display number nobody else uses, with one screen of the given geometry.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1920x1080x24");
    ~VirtualDisplay();

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

// A client of an X display that watches the top-level windows other programs show on it.
// Waits are bounded by a timeout and wake on the server's events, never on a timer.
class WindowWatcher {
public:
    using Window = std::uint32_t;

    // Connects and starts listening, so windows mapped from now on are seen.
    explicit WindowWatcher(const std::string& display);
    ~WindowWatcher();
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    // The first top-level window with this title to be mapped; with `process`, the first that
    // process maps (as it names itself in _NET_WM_PID), where several programs show one title.
    std::optional<Window> waitForWindow(const std::string& title, std::chrono::milliseconds timeout,
                                        std::optional<pid_t> process = std::nullopt);
    // Waits until the window is taken off the screen (closed or hidden); false when the timeout
    // passes first.
    bool waitForUnmap(Window window, std::chrono::milliseconds timeout);
    // Waits until the window has this geometry; returns the geometry it has then.
    QRect waitForGeometry(Window window, const QRect& expected, std::chrono::milliseconds timeout);
    QRect geometry(Window window);
    // The window's pixels once two captures in a row agree and the corner is no longer black.
    // `settle`, when given, runs before each capture: it lets the program finish what it has
    // begun, so that two captures agree only once the program has nothing pending, even when a
    // busy machine stalls it between them.
    QImage captureSettled(Window window, std::chrono::milliseconds timeout,
                          const std::function<void()>& settle = {});
    // The window's area of the screen as the learner sees it, with the sheets and panels shown
    // over it (the window's own pixels there are undefined), settled the same way.
    QImage captureShownSettled(Window window, std::chrono::milliseconds timeout);
    // Brings the window in front of every other and gives it the keyboard focus, as a window
    // manager does for the window a learner clicks; returns once the server has done so.
    void bringToFront(Window window);
    // Moves the window so that its top left corner is at this point of the screen, as a learner
    // drags it aside; returns once it is there.
    void moveTo(Window window, QPoint topLeft, std::chrono::milliseconds timeout);
    // Asks the window to close, as a window manager's close button does; returns once the server
    // has passed the request on, so that whatever any client asks of it afterwards comes later.
    void requestClose(Window window);

private:
    bool waitForEvent(std::chrono::steady_clock::time_point deadline);
    QImage capture(Window drawable, const QRect& area);
    QImage settled(const std::function<QImage()>& capture, std::chrono::milliseconds timeout);
    std::string title(Window window);
    std::optional<pid_t> process(Window window);
    std::uint32_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    Window root_ = 0;
};

} // namespace tonemoor::testing
