#include "app/platform/KeyTimes.h"

#include "core/base/SystemClock.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>

namespace tonemoor::KeyTimes {

namespace {

constexpr const char* notesName = "window-key-times";

std::uint32_t monotonicMilliseconds() {
    return static_cast<std::uint32_t>(SystemClock::currentHostTime() / 1'000'000);
}

// The window system's keys not yet matched, oldest first. The bridge answers within moments, so
// a key noted long ago, or far back among many, was handed on another way (taken by the reader,
// or sent where no control had the focus) and is let go.
class Notes final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Notes(QCoreApplication& application) : QObject(&application) {
        setObjectName(notesName);
        application.installNativeEventFilter(this);
    }
    ~Notes() override {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    static Notes* of(const QCoreApplication& application) {
        return application.findChild<Notes*>(notesName, Qt::FindDirectChildrenOnly);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const int kind = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        // A release has the layout of a press.
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        const std::uint32_t now = monotonicMilliseconds();
        letGoOld(now);
        if (pending_.size() == capacity)
            pending_.pop_front();
        pending_.push_back({kind == XCB_KEY_PRESS, key->detail, key->time, now});
        return false;
    }

    // The key of the window system that `copy` copies: the first not yet matched of its kind and
    // code, as the bridge hands keys on in the order it was given them; it and those before it
    // are matched from now on. Nothing when there is none.
    std::optional<std::uint32_t> match(bool press, std::uint32_t code) {
        letGoOld(monotonicMilliseconds());
        const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const Native& native) {
            return native.press == press && native.code == code;
        });
        if (found == pending_.end())
            return std::nullopt;
        const std::uint32_t time = found->time;
        pending_.erase(pending_.begin(), found + 1);
        return time;
    }

    // The key of the window system sent on to a control with its time: no copy of it will come.
    void delivered(bool press, std::uint32_t code, std::uint64_t time) {
        std::erase_if(pending_, [&](const Native& native) {
            return native.press == press && native.code == code && native.time == time;
        });
    }

private:
    struct Native {
        bool press = false;
        std::uint32_t code = 0;
        std::uint32_t time = 0;    // the window system's
        std::uint32_t notedAt = 0; // this machine's monotonic clock
    };
    static constexpr std::size_t capacity = 64;
    static constexpr std::int32_t longestHold = 5000;

    void letGoOld(std::uint32_t now) {
        while (!pending_.empty() && static_cast<std::int32_t>(now - pending_.front().notedAt) > longestHold)
            pending_.pop_front();
    }

    std::deque<Native> pending_;
};

} // namespace

void install() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || Notes::of(*application) || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Owned by the application, so it goes with it.
    new Notes(*application);
}

void restore(QObject& receiver, QEvent& event) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return;
    auto& key = static_cast<QKeyEvent&>(event);
    const std::uint32_t code = key.nativeScanCode();
    const QCoreApplication* application = QCoreApplication::instance();
    Notes* notes = application ? Notes::of(*application) : nullptr;
    if (!notes || code == 0)
        return;
    const bool press = event.type() == QEvent::KeyPress;
    if (event.spontaneous()) {
        // A window passes the window system's key on to its focus as it came: then it was not
        // held back.
        if (receiver.isWidgetType() && key.timestamp() != 0)
            notes->delivered(press, code, key.timestamp());
        return;
    }
    if (key.timestamp() != 0 || !receiver.isWindowType())
        return;
    // The window passes the copy, with the time given back, on to its focus.
    if (const std::optional<std::uint32_t> time = notes->match(press, code))
        key.setTimestamp(*time);
}

} // namespace tonemoor::KeyTimes
