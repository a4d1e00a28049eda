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

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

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
