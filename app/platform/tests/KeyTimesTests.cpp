// The window system's times given back to the keys a screen reader's bridge hands on without
// them, on a virtual display: the keys are fed in as the X server sends them, and the copies are
// made as the bridge makes them (posted to the window, with the key's code, without its time).

#include "app/platform/KeyTimes.h"
#include "app/testing/OnVirtualDisplay.h"
#include "core/base/ManualClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QSpontaneKeyEvent>
#include <QWindow>

#include <optional>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

// Stands in for the toolkit's bridge to a screen reader, under the name the program knows it by
// (outside any namespace, as the toolkit's is), so that the test decides when each answer comes.
// It holds back every key the window system hands a window, asks the reader about each, and takes
// up the answers one by one as they come, whichever key they were for: an answer hands on the
// oldest key it holds, or drops it when the reader took it; when the bridge stops waiting for an
// answer, it hands on every key it holds.
class QSpiApplicationAdaptor final : public QObject {
    Q_OBJECT

public:
    QSpiApplicationAdaptor() { qApp->installEventFilter(this); }

public slots:
    void answered(bool taken) {
        if (held_.empty())
            return;
        std::unique_ptr<QKeyEvent> key = std::move(held_.front());
        held_.pop_front();
        if (!taken)
            QCoreApplication::postEvent(window_, key.release());
    }
    void stoppedWaiting() {
        while (!held_.empty()) {
            QCoreApplication::postEvent(window_, held_.front().release());
            held_.pop_front();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !event->spontaneous() || !watched->isWindowType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        window_ = watched;
        // A copy without the window system's time.
        held_.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(),
                                                    key->nativeScanCode(), key->nativeVirtualKey(),
                                                    key->nativeModifiers(), key->text()));
        return true;
    }

private:
    QObject* window_ = nullptr;
    std::deque<std::unique_ptr<QKeyEvent>> held_;
};

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t returnCode = 36;
constexpr std::uint8_t insertCode = 118;

// A key as the X server sends it, through the application's native filters.
void sent(bool press, std::uint8_t code, std::uint32_t time) {
    xcb_key_press_event_t event{};
    event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    event.detail = code;
    event.time = time;
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

// A key as the X server sends it, coming on to `window` as the toolkit makes it of it: there the
// bridge, when a reader listens, holds it back.
void struck(QWindow& window, bool press, std::uint8_t code, std::uint32_t time) {
    sent(press, code, time);
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, code, 0, 0,
                    QStringLiteral("\r"));
    event.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // As the toolkit delivers what the window system sends: through the application's filters,
    // the bridge's among them.
    QCoreApplication::instance()->notify(&window, &event);
}

// The time a key handed on to `receiver` has once given back: the bridge's copy of Return has
// the key's code, a key the program makes up has none.
std::uint64_t handedOn(QObject& receiver, bool press, std::uint8_t code = returnCode, bool repeat = false) {
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, code, 0, 0,
                    QStringLiteral("\r"), repeat);
    KeyTimes::restore(receiver, event);
    return event.timestamp();
}

TEST(KeyTimes, EachCopyTakesTheTimeOfTheKeyItCopiesInTheOrderTheServerSentThem) {
    if (!testing::onVirtualDisplay())
        return;
    KeyTimes::install();
    // Once: a second set of notes would leave every key noted twice.
    KeyTimes::install();
    QWindow window;

    // A quick double Return, all four held while the bridge waits for the reader.
    sent(true, returnCode, 1000);
    sent(false, returnCode, 1010);
    sent(true, returnCode, 1060);
    sent(false, returnCode, 1070);
    EXPECT_EQ(handedOn(window, true), 1000u);
    EXPECT_EQ(handedOn(window, false), 1010u);
    EXPECT_EQ(handedOn(window, true), 1060u);
    EXPECT_EQ(handedOn(window, false), 1070u);
    EXPECT_EQ(handedOn(window, true), 0u) << "no key left to copy";

    // The reader takes a key of its own, which is never handed on; the next Return is Return's.
    sent(true, insertCode, 2000);
    sent(false, insertCode, 2010);
    sent(true, returnCode, 2100);
    sent(false, returnCode, 2110);
    EXPECT_EQ(handedOn(window, true), 2100u);
    EXPECT_EQ(handedOn(window, false), 2110u);

    // A held key repeats as a release and a press of one time, which tells it from a new stroke.
    sent(true, returnCode, 3000);
    sent(false, returnCode, 3400);
    sent(true, returnCode, 3400);
    sent(false, returnCode, 3500);
    EXPECT_EQ(handedOn(window, true), 3000u);
    EXPECT_EQ(handedOn(window, false, returnCode, true), 3400u);
    EXPECT_EQ(handedOn(window, true, returnCode, true), 3400u);
    EXPECT_EQ(handedOn(window, false), 3500u);

    // Keys the program makes up get no time of the learner's and take none from the next copy.
    sent(true, returnCode, 4000);
    EXPECT_EQ(handedOn(window, true, 0), 0u) << "no key code of the window system";
    QObject control;
    EXPECT_EQ(handedOn(control, true), 0u) << "sent to a control, not handed on to a window";
    EXPECT_EQ(handedOn(window, true), 4000u);
}

} // namespace
} // namespace tonemoor

namespace tonemoor {
namespace {

// The times the bridge's copies reach the window with, once given back, as the program's first
// filter gives them back.
class Copies final : public QObject {
public:
    explicit Copies(QWindow& window) : window_(window) { qApp->installEventFilter(this); }
    std::vector<std::uint64_t> times;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && !event->spontaneous() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            KeyTimes::restore(*watched, *event);
            times.push_back(static_cast<QKeyEvent*>(event)->timestamp());
        }
        return false;
    }

private:
    QWindow& window_;
};

// The reader's answers come as queued calls, in an order of their own: they are taken up here at
// once, ahead of the copies earlier answers handed on, which wait their turn.
void answer(QSpiApplicationAdaptor& bridge, const char* how, std::optional<bool> taken = std::nullopt) {
    if (taken)
        QMetaObject::invokeMethod(&bridge, how, Qt::QueuedConnection, Q_ARG(bool, *taken));
    else
        QMetaObject::invokeMethod(&bridge, how, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(&bridge, QEvent::MetaCall);
}

// Under load the bridge stops waiting for an answer the reader gives late, hands on every key it
// holds, and then takes up the answers that do come for keys it has handed on already as if they
// were for the keys it was given since: each copy still takes the time of the key it copies.
TEST(KeyTimes, EachCopyKeepsItsKeysTimeWhenTheBridgeStopsWaitingAndLaterAnswersComeAnyway) {
    if (!testing::onVirtualDisplay())
        return;
    KeyTimes::install();
    QSpiApplicationAdaptor bridge;
    QWindow window;
    Copies copies(window);

    // Return struck, and struck again: the reader is slow to answer for the first.
    struck(window, true, returnCode, 1000);
    struck(window, false, returnCode, 1010);
    struck(window, true, returnCode, 1500);
    answer(bridge, "stoppedWaiting");
    // The third stroke comes while the answers for the second are on their way; they take its keys
    // up, the reader having taken the second.
    struck(window, false, returnCode, 1510);
    struck(window, true, returnCode, 2000);
    answer(bridge, "answered", true);
    answer(bridge, "answered", true);
    struck(window, false, returnCode, 2010);
    QCoreApplication::sendPostedEvents();
    // The bridge stops waiting for the next answer, and the rest come for keys it no longer holds.
    answer(bridge, "stoppedWaiting");
    answer(bridge, "answered", false);
    answer(bridge, "answered", false);
    QCoreApplication::sendPostedEvents();
    // Another stroke, answered in time.
    struck(window, true, returnCode, 3000);
    struck(window, false, returnCode, 3010);
    answer(bridge, "answered", false);
    answer(bridge, "answered", false);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(copies.times, (std::vector<std::uint64_t>{1000, 1010, 1500, 2010, 3000, 3010}));
}

// The input timed by a clock the test moves on, for as long as it lives.
struct TimedByTheTest {
    ManualClock clock{86'400'000'000'000};
    TimedByTheTest() { KeyTimes::useClock(&clock); }
    ~TimedByTheTest() { KeyTimes::useClock(nullptr); }
    TimedByTheTest(const TimedByTheTest&) = delete;
    TimedByTheTest& operator=(const TimedByTheTest&) = delete;

    // The bridge's wait for the reader's answer over: its answers, and the copies they hand on,
    // come to the program's thread, which turns.
    void answered() {
        clock.advance(1s);
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
    }
};

// A screen reader takes keys of its own (its "where am I", struck with its key held; learn mode):
// the bridge never hands them on. The next stroke of that key is timed as itself, not as that one.
TEST(KeyTimes, AKeyTheReaderTookIsLetGoOnceTheBridgeHasAnsweredForIt) {
    if (!testing::onVirtualDisplay())
        return;
    KeyTimes::install();
    TimedByTheTest timed;
    QWindow window;

    // Return, taken by the reader.
    struck(window, true, returnCode, 1000);
    struck(window, false, returnCode, 1010);
    timed.answered();
    // Return struck twice, quickly.
    struck(window, true, returnCode, 3000);
    struck(window, false, returnCode, 3010);
    struck(window, true, returnCode, 3060);
    struck(window, false, returnCode, 3070);
    EXPECT_EQ(handedOn(window, true), 3000u);
    EXPECT_EQ(handedOn(window, false), 3010u);
    EXPECT_EQ(handedOn(window, true), 3060u);
    EXPECT_EQ(handedOn(window, false), 3070u);

    // A program busy past the bridge's wait: the copies it handed on before the wait was over
    // come before anything posted after it, and keep their times.
    struck(window, true, returnCode, 5000);
    struck(window, false, returnCode, 5010);
    timed.clock.advance(1s);
    EXPECT_EQ(handedOn(window, true), 5000u);
    EXPECT_EQ(handedOn(window, false), 5010u);
    timed.answered();

    // A key noted but never handed to a window is kept the longest a bridge may hold keys back.
    sent(true, returnCode, 7000);
    timed.answered();
    EXPECT_EQ(handedOn(window, true), 7000u);
}

} // namespace
} // namespace tonemoor

#include "KeyTimesTests.moc"
