#include "app/platform/KeyTimes.h"

#include "app/platform/GuiClock.h"
#include "core/base/Clock.h"
#include "core/base/SystemClock.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace tonemoor::KeyTimes {

namespace {

using namespace std::chrono_literals;

constexpr const char* notesName = "window-key-times";
constexpr const char* clockName = "input-clock";

Clock* given = nullptr;

// The bridge asks the reader with a call it waits at most 100 ms on, and hands the key on (or,
// when the reader took it, drops it) as the answer comes back to the program's thread; a bus
// thread that the machine's load holds back may take a while longer to pass the answer on.
constexpr std::chrono::milliseconds answered = 300ms;

// The toolkit's bridge to the accessibility bus, which holds each key back while it asks the reader:
// each answer (or the failure of a call) comes to it as a queued call.
bool isBridge(const QObject& object) {
    return qstrcmp(object.metaObject()->className(), "QSpiApplicationAdaptor") == 0;
}

// A key the bridge holds back: its kind, code and time, and the serial of the window system's key
// noted for it (0 for none).
struct Held {
    std::uint64_t serial = 0;
    bool press = false;
    std::uint32_t code = 0;
    std::uint32_t time = 0;     // the window system's
    std::uint32_t handedAt = 0; // the input clock's
};

// Posted as the bridge takes up an answer, ahead of the copies it then posts, if any: the copies
// that come after it and before the next such event are of the keys that answer handed on.
class Answer final : public QEvent {
public:
    Answer(std::vector<Held> handed, std::uint64_t unanswered)
        : QEvent(type()), handed(std::move(handed)), unanswered(unanswered) {}
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    // The keys handed to a window since the answer before: the bridge holds them too.
    const std::vector<Held> handed;
    // How many of the bridge's questions are still open once this answer is taken up.
    const std::uint64_t unanswered;
};

// The window system's keys not yet matched, oldest first.
class Notes final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit Notes(QCoreApplication& application) : QObject(&application) {
        setObjectName(notesName);
        application.installNativeEventFilter(this);
        application.installEventFilter(this);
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
        const std::uint32_t now = milliseconds();
        letGoUnhanded(now);
        if (pending_.size() == capacity)
            pending_.pop_front();
        pending_.push_back(
            {kind == XCB_KEY_PRESS, key->detail, key->time, now, std::nullopt, false, ++serials_});
        // The application's filters that came since (the bridge's among them) would see the key
        // before this one does.
        QCoreApplication::instance()->installEventFilter(this);
        return false;
    }

    // The key of the window system that `copy` copies: where the bridge's answers are seen, the
    // next of the keys the last answer handed on; otherwise the first not yet matched of its kind
    // and code, as the bridge hands keys on in the order it was given them, which is matched from
    // now on with those before it. Nothing when there is none.
    std::optional<std::uint32_t> match(bool press, std::uint32_t code) {
        letGoUnhanded(milliseconds());
        if (answerTaken_) {
            for (std::size_t at = copied_; at < held_.size(); ++at) {
                const Held& key = held_[at];
                if (key.press != press || key.code != code)
                    continue;
                copied_ = at + 1;
                ++copies_;
                std::erase_if(pending_, [&](const Native& native) { return native.serial == key.serial; });
                return key.time;
            }
        }
        const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const Native& native) {
            return native.press == press && native.code == code;
        });
        if (found == pending_.end())
            return std::nullopt;
        const std::uint32_t time = found->time;
        pending_.erase(pending_.begin(), found + 1);
        return time;
    }

    // The key of the window system sent on to a control with its time: no copy of it will come,
    // and the bridge did not hold it.
    void delivered(bool press, std::uint32_t code, std::uint64_t time) {
        std::erase_if(pending_, [&](const Native& native) {
            return native.press == press && native.code == code && native.time == time;
        });
        const auto same = [&](const Held& key) {
            return key.press == press && key.code == code && key.time == static_cast<std::uint32_t>(time);
        };
        if (const auto found = std::find_if(fresh_.begin(), fresh_.end(), same); found != fresh_.end()) {
            fresh_.erase(found);
            --open_;
        }
    }

    // The key of the window system has come to a window, where the bridge, when a reader
    // listens, holds it back and asks the reader: it is answered for within moments.
    void handed(bool press, std::uint32_t code, std::uint64_t time) {
        const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const Native& native) {
            return !native.handedAt && native.press == press && native.code == code && native.time == time;
        });
        // The bridge, when it holds keys, asks about each one, noted or not.
        if (fresh_.size() == capacity) {
            fresh_.erase(fresh_.begin());
            --open_;
        }
        fresh_.push_back({found != pending_.end() ? found->serial : 0, press, code,
                          static_cast<std::uint32_t>(time), milliseconds()});
        ++open_;
        if (found == pending_.end())
            return;
        found->handedAt = milliseconds();
        // Matched by the bridge's answers, which tell a key the reader took for certain.
        if (bridgeSeen_)
            return;
        // A key of its kind and code that the bridge has answered for with no copy never has one.
        const auto handedNow = found;
        pending_.erase(std::remove_if(pending_.begin(), handedNow,
                                      [&](const Native& native) {
                                          return native.answered && native.press == press &&
                                                 native.code == code;
                                      }),
                       handedNow);
        if (!checking_)
            checkAfter(answered);
    }

    // Input is timed by another clock from now on: a check awaited on the last one is made on
    // this one.
    void clockChanged() {
        ++generation_;
        checking_ = false;
        for (Native& native : pending_)
            if (native.handedAt)
                native.handedAt = milliseconds();
        if (std::any_of(pending_.begin(), pending_.end(),
                        [](const Native& native) { return native.handedAt && !native.answered; }))
            checkAfter(answered);
    }

protected:
    // The bridge takes up its answers one after the other, each as a queued call that hands on the
    // oldest key it holds (none when the reader took it) or, when it stopped waiting for the
    // reader, every key it holds; an answer may also come for a key an earlier one handed on
    // already. So the keys it holds are followed here as it takes them up: each answer's copies
    // come after its event and before the next one's, which tells what that answer did.
    bool event(QEvent* event) override {
        if (event->type() != Answer::type())
            return QObject::event(event);
        const auto& answer = *static_cast<const Answer*>(event);
        if (answerTaken_) {
            // The keys the last answer handed on, and those before them that never came (their
            // window closed); or, with no copy, the key it was for, which the reader took.
            const std::size_t done = copies_ != 0 ? copied_ : std::min<std::size_t>(1, held_.size());
            for (std::size_t at = 0; at < done; ++at)
                std::erase_if(pending_,
                              [&](const Native& native) { return native.serial == held_[at].serial; });
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done));
        }
        held_.insert(held_.end(), answer.handed.begin(), answer.handed.end());
        // The bridge holds no more keys than it has open questions, this answer's among them:
        // keys beyond that were handed on in ways not seen here.
        while (held_.size() > answer.unanswered + 1)
            held_.pop_front();
        answerTaken_ = true;
        copied_ = 0;
        copies_ = 0;
        return true;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall && isBridge(*watched)) {
            bridgeSeen_ = true;
            // Keys no question was asked about (none listened, and the toolkit dropped them).
            const std::uint32_t now = milliseconds();
            open_ -= std::erase_if(fresh_, [now](const Held& key) {
                return static_cast<std::int32_t>(now - key.handedAt) > longestHold;
            });
            open_ = std::max<std::int64_t>(open_ - 1, 0);
            QCoreApplication::postEvent(
                this, new Answer(std::exchange(fresh_, {}), static_cast<std::uint64_t>(open_)));
            return false;
        }
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            event->spontaneous() && watched->isWindowType()) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->timestamp() != 0)
                handed(event->type() == QEvent::KeyPress, key->nativeScanCode(), key->timestamp());
        }
        return false;
    }

private:
    struct Native {
        bool press = false;
        std::uint32_t code = 0;
        std::uint32_t time = 0;                // the window system's
        std::uint32_t notedAt = 0;             // the input clock's
        std::optional<std::uint32_t> handedAt; // the input clock's, once it came to a window
        // The bridge's answer for it has come, and so has its copy if it had one.
        bool answered = false;
        std::uint64_t serial = 0;
    };
    static constexpr std::size_t capacity = 64;
    // A key that never came to a window as such (the toolkit dropped it) is let go at last.
    static constexpr std::int32_t longestHold = 5000;

    void letGoUnhanded(std::uint32_t now) {
        std::erase_if(pending_, [now](const Native& native) {
            return !native.handedAt && static_cast<std::int32_t>(now - native.notedAt) > longestHold;
        });
    }

    // In `delay`, marks the keys handed to a window the bridge's answer time before as answered
    // for: their answers have been posted to the program by then. The answer for a key, and the
    // copy it posts in turn, come before anything posted after them; once a call posted then, and
    // a second one it posts, have run, every copy of those keys has come.
    void checkAfter(std::chrono::milliseconds delay) {
        checking_ = true;
        clock().callAfter(delay, [notes = QPointer<Notes>(this), generation = generation_] {
            if (!notes || notes->generation_ != generation)
                return;
            const std::uint32_t cutoff = milliseconds() - static_cast<std::uint32_t>(answered.count());
            QMetaObject::invokeMethod(
                notes.data(),
                [notes, cutoff, generation] {
                    QMetaObject::invokeMethod(
                        notes.data(),
                        [notes, cutoff, generation] { notes->markAnswered(cutoff, generation); },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        });
    }

    void markAnswered(std::uint32_t cutoff, std::uint64_t generation) {
        if (generation != generation_)
            return;
        // Let go once the next key of their kind and code comes to a window: a copy that comes
        // later than the bridge's wait, on a machine that held the bridge back, still finds its key.
        for (Native& native : pending_)
            if (native.handedAt && static_cast<std::int32_t>(cutoff - *native.handedAt) >= 0)
                native.answered = true;
        checking_ = false;
        std::optional<std::uint32_t> next;
        for (const Native& native : pending_)
            if (native.handedAt && !native.answered &&
                (!next || static_cast<std::int32_t>(*next - *native.handedAt) > 0))
                next = native.handedAt;
        if (next) {
            const std::int32_t left = static_cast<std::int32_t>(
                *next + static_cast<std::uint32_t>(answered.count()) - milliseconds());
            checkAfter(std::chrono::milliseconds(std::max(left, 0)));
        }
    }

    std::deque<Native> pending_;
    std::uint64_t serials_ = 0;
    // Whether the bridge's answers are seen: then each copy is matched to its key by them.
    bool bridgeSeen_ = false;
    // The keys handed to a window since the bridge's last answer, and how many questions about
    // keys the bridge has open.
    std::vector<Held> fresh_;
    std::int64_t open_ = 0;
    // The keys the bridge held as it took up the last answer whose event has come, oldest first;
    // how far the copies since that event have come through them, and how many there were.
    std::deque<Held> held_;
    bool answerTaken_ = false;
    std::size_t copied_ = 0;
    std::size_t copies_ = 0;
    bool checking_ = false;
    // Counts the clocks input has been timed by; a check awaited on an earlier one is void.
    std::uint64_t generation_ = 0;
};

} // namespace

void useClock(Clock* clock) {
    given = clock;
    if (const QCoreApplication* application = QCoreApplication::instance())
        if (Notes* notes = Notes::of(*application))
            notes->clockChanged();
}

Clock& clock() {
    if (given)
        return *given;
    QCoreApplication* application = QCoreApplication::instance();
    auto* own = application->findChild<GuiClock*>(clockName, Qt::FindDirectChildrenOnly);
    if (!own) {
        // Owned by the application, so it goes with it.
        own = new GuiClock(application);
        own->setObjectName(clockName);
    }
    return *own;
}

std::uint32_t milliseconds() {
    const HostTime now = given ? given->hostTime() : SystemClock::currentHostTime();
    return static_cast<std::uint32_t>(now / 1'000'000);
}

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
