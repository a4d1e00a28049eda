/*
 * Has the X server make pointer and keyboard events through XTEST, over a connection separate from
 * the toolkit's. Clicks, keys and text become fake-input requests, each with its own server-side
 * delay, and are flushed without waiting for the last of them to happen. Two calls do wait: one
 * until the server has made the events, the other until the application has taken them in as well.
 * Both rely on the server working through one client's requests in order, so input and markers
 * have to share this connection.
 */
#include "app/testing/DesktopInput.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tonemoor::testing {

namespace {

// Replies from xcb are allocated with malloc and belong to the caller. A failed request gives a
// null reply, which free accepts.
template <class Reply> struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
};

// How long a press is held before its release, as a quick hand holds it.
constexpr int pressHeld = 10;

// Sees the marker property change among the application's own X events, in their order.
class MarkerFilter : public QAbstractNativeEventFilter {
public:
    MarkerFilter(std::uint32_t window, std::uint32_t atom) : window_(window), atom_(atom) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, so it is masked off: 156 and 28
        // are both a property change.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
            if (change->window == window_ && change->atom == atom_)
                seen = true;
        }
        // False lets the toolkit go on handling the event; this filter only watches.
        return false;
    }
    bool seen = false;

private:
    std::uint32_t window_;
    std::uint32_t atom_;
};

} // namespace

DesktopInput::DesktopInput() {
    const char* display = std::getenv("DISPLAY");
    // xcb_connect returns a connection object even on failure, so the error has to be asked for
    // separately.
    connection_ = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection_) != 0)
        throw std::runtime_error("DesktopInput: cannot connect to the X display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    Freed<xcb_test_get_version_reply_t> version{
        xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr)};
    if (!version.reply)
        throw std::runtime_error("DesktopInput: the X server has no XTEST extension");
    const char name[] = "_TONEMOOR_TEST_DELIVERED";
    Freed<xcb_intern_atom_reply_t> atom{
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr)};
    if (!atom.reply)
        throw std::runtime_error("DesktopInput: cannot name the marker property");
    marker_ = atom.reply->atom;
}

DesktopInput::~DesktopInput() {
    xcb_disconnect(connection_);
}

// The delay counts from the moment the server reaches this request, so successive delays add up.
// The position matters only for motion. Nothing is flushed here; callers do that after their last
// event.
void DesktopInput::fake(std::uint8_t type, std::uint8_t detail, int after, QPoint at) {
    xcb_test_fake_input(connection_, type, detail, static_cast<std::uint32_t>(after), root_,
                        static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), XCB_NONE);
}

// With count 2 and interval 80, presses come at 0 and 80 ms after the move and releases at 10 and
// 90, since the second press waits 80 - 10 = 70. The interval must be at least pressHeld, as the
// delay is sent unsigned.
void DesktopInput::click(QPoint global, int count, int interval, int after) {
    fake(XCB_MOTION_NOTIFY, 0, after, global);
    for (int i = 0; i < count; ++i) {
        fake(XCB_BUTTON_PRESS, 1, i == 0 ? 0 : interval - pressHeld);
        fake(XCB_BUTTON_RELEASE, 1, pressHeld);
    }
    xcb_flush(connection_);
}

void DesktopInput::click(const QWidget& widget, int count, int interval, int after) {
    click(widget.mapToGlobal(widget.rect().center()), count, interval, after);
}

// Asks the server afresh on each call. The answer comes only after the events already queued have
// been made, so a key sent after others blocks this thread until then.
std::uint8_t DesktopInput::keyCode(std::uint32_t keySym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Freed<xcb_get_keyboard_mapping_reply_t> mapping{xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(first),
                                 static_cast<std::uint8_t>(count)),
        nullptr)};
    if (!mapping.reply)
        throw std::runtime_error("DesktopInput: cannot read the keyboard mapping");
    // The table holds perCode symbols for each key in turn: with 7 per key, the key at index 30
    // has entries 210 to 216.
    const int perCode = mapping.reply->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.reply);
    // The unshifted symbol of each key first, so that a letter is its own key and not a shifted one.
    for (int column = 0; column < perCode; ++column)
        for (int code = 0; code < count; ++code)
            if (symbols[code * perCode + column] == keySym)
                return static_cast<std::uint8_t>(first + code);
    throw std::runtime_error("DesktopInput: no key makes symbol " + std::to_string(keySym));
}

// Both codes are looked up before anything is queued, so an unknown symbol throws without leaving
// a modifier pressed.
void DesktopInput::key(std::uint32_t keySym, std::uint32_t modifier, int after, int held) {
    const std::uint8_t code = keyCode(keySym);
    if (modifier != 0) {
        const std::uint8_t heldModifier = keyCode(modifier);
        fake(XCB_KEY_PRESS, heldModifier, after);
        fake(XCB_KEY_PRESS, code, 0);
        fake(XCB_KEY_RELEASE, code, held);
        fake(XCB_KEY_RELEASE, heldModifier, 0);
    } else {
        fake(XCB_KEY_PRESS, code, after);
        fake(XCB_KEY_RELEASE, code, held);
    }
    xcb_flush(connection_);
}

void DesktopInput::type(const std::string& text, int interval) {
    constexpr std::string_view shiftedSigns = "~!@#$%^&*()_+{}|:\"<>?";
    for (const char c : text) {
        const bool shifted = (c >= 'A' && c <= 'Z') || shiftedSigns.find(c) != std::string_view::npos;
        // The interval runs from one key's release to the next press: at 50, with the default hold
        // of 10, presses are 60 ms apart.
        key(static_cast<unsigned char>(c), shifted ? KeySym::shift : 0, interval);
    }
}

void DesktopInput::waitForServer() {
    // The server answers this client's requests in order, and holds back its later ones while a
    // queued event waits for its time: the answer comes once every event is made.
    Freed<xcb_get_input_focus_reply_t> reply{
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
}

void DesktopInput::deliver(QWindow& window) {
    const auto id = static_cast<std::uint32_t>(window.winId());
    MarkerFilter filter(id, marker_);
    // Installed before the property changes, so the marker cannot slip past unseen.
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    const std::uint32_t value = ++deliveries_;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, id, marker_, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(connection_);
    // Only a hang reaches the safety timer.
    QEventLoop loop;
    // Its timeout also wakes the blocking wait below, which would otherwise sleep on when no event
    // comes.
    QTimer safety;
    safety.setSingleShot(true);
    safety.start(std::chrono::minutes(2));
    while (!filter.seen && safety.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
    if (!filter.seen)
        throw std::runtime_error("DesktopInput: the application never received the queued events");
    // The events read before the marker are handed to their windows in the same turn; what they
    // posted, and what that posted, in the next turns.
    for (int turn = 0; turn < 3; ++turn)
        loop.processEvents(QEventLoop::AllEvents);
}

} // namespace tonemoor::testing
