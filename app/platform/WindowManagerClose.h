#pragma once

// The window manager asks a window to close (its close button, the taskbar's Close) with a
// WM_DELETE_WINDOW message. Qt drops that request for a window a modal window blocks, before
// the window hears of it; a window that answers it all the same hears it here first. On other
// platforms than X nothing arrives.

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

namespace tonemoor {

class WindowManagerClose final : public QAbstractNativeEventFilter {
public:
    // Listens to the application while it lives. `take` is asked about each request to close
    // `window`, and returns whether it answers it itself; Qt then never sees the request.
    WindowManagerClose(const QWidget& window, std::function<bool()> take);
    ~WindowManagerClose() override;
    WindowManagerClose(const WindowManagerClose&) = delete;
    WindowManagerClose& operator=(const WindowManagerClose&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    const QWidget& window_;
    std::function<bool()> take_;
    std::uint32_t protocols_ = 0;    // the atom WM_PROTOCOLS
    std::uint32_t deleteWindow_ = 0; // the atom WM_DELETE_WINDOW
};

} // namespace tonemoor
