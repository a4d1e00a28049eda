#pragma once

// A learner's hands on a real X server: clicks and keys that the server itself makes (the XTEST
// extension), so that the application meets them as it meets a mouse and a keyboard: stamped
// with the server's time, counted into double clicks by the toolkit, sent to the window that
// has the keyboard focus and held back from windows a modal dialog blocks.

#include <QPoint>

#include <cstdint>
#include <string>

struct xcb_connection_t;

class QWidget;
class QWindow;

namespace tonemoor::testing {

// Key symbols as the X server names them.
namespace KeySym {
inline constexpr std::uint32_t tab = 0xff09;
inline constexpr std::uint32_t returnKey = 0xff0d;
inline constexpr std::uint32_t escape = 0xff1b;
inline constexpr std::uint32_t keypadEnter = 0xff8d;
inline constexpr std::uint32_t space = 0x0020;
inline constexpr std::uint32_t shift = 0xffe1;
inline constexpr std::uint32_t control = 0xffe3;
inline constexpr std::uint32_t capsLock = 0xffe5;
inline constexpr std::uint32_t home = 0xff50;
inline constexpr std::uint32_t left = 0xff51;
inline constexpr std::uint32_t up = 0xff52;
inline constexpr std::uint32_t right = 0xff53;
inline constexpr std::uint32_t down = 0xff54;
inline constexpr std::uint32_t pageUp = 0xff55;
inline constexpr std::uint32_t pageDown = 0xff56;
inline constexpr std::uint32_t end = 0xff57;
inline constexpr std::uint32_t numLock = 0xff7f;
// The keypad's digits, as the keys make them while Num Lock is on.
constexpr std::uint32_t keypadDigit(int digit) {
    return 0xffb0 + static_cast<std::uint32_t>(digit);
}
// Lower-case letters are their own ASCII codes.
constexpr std::uint32_t letter(char c) {
    return static_cast<unsigned char>(c);
}
} // namespace KeySym

class DesktopInput {
public:
    // Connects to the display the application uses (DISPLAY); throws when it has no XTEST.
    DesktopInput();
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    // Each call queues its events; `after` is how long the server waits, in milliseconds by
    // its own clock, before it makes the first of them, so the spacing between presses is the
    // server's and never depends on how busy this process is.

    // Moves the pointer to a point of the screen and clicks the left button `count` times,
    // `interval` milliseconds apart (press to press).
    void click(QPoint global, int count = 1, int interval = 80, int after = 0);
    // The centre of a widget that is on the screen.
    void click(const QWidget& widget, int count = 1, int interval = 80, int after = 0);
    // Presses and releases the key, with `modifier` (a key symbol, 0 for none) held around it;
    // the key is held `held` milliseconds.
    void key(std::uint32_t keySym, std::uint32_t modifier = 0, int after = 0, int held = 10);
    // Types printable ASCII text a key a character, `interval` milliseconds apart, as a person
    // types on a US keyboard: the shift key held for capitals and the shifted signs.
    void type(const std::string& text, int interval);

    // Returns once the server has made every queued event, without letting the application
    // handle any: as the application meets them after a stretch in which it was busy.
    void waitForServer();
    // Returns once the application has received and handled every event queued so far, and
    // everything those events posted in turn: the server makes the queued events, then a
    // property change on `window` that the application sees after all of them.
    void deliver(QWindow& window);

private:
    std::uint8_t keyCode(std::uint32_t keySym);
    void fake(std::uint8_t type, std::uint8_t detail, int after, QPoint at = {});

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t marker_ = 0; // the atom of the property `deliver` changes
    std::uint32_t deliveries_ = 0;
};

} // namespace tonemoor::testing
