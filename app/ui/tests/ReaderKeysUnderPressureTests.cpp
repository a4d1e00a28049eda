// Keys the program holds while it asks a listening screen reader about them, met as a learner
// meets them: shortcuts, windows that a held key opens or closes, fast typing, a registry that
// leaves. Real X key strokes on a virtual display, a test registry on the program's own
// accessibility bus.

#include "app/platform/KeyTimes.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/EventLoop.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/tests/ReaderListening.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "core/base/ManualClock.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using testing::DesktopInput;
namespace KeySym = testing::KeySym;
using testing::handled;
using testing::readerListening;
using testing::runEventsUntil;

::testing::AssertionResult active(QWidget& window, QWidget& focus) {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return ::testing::AssertionFailure() << "the window never became active";
    focus.setFocus(Qt::TabFocusReason);
    runEventsUntil([&] { return focus.hasFocus(); });
    return ::testing::AssertionSuccess();
}

// A field and a window shortcut (Control with Q, as the program's quit); the reader takes every
// key, as Orca's learn mode does, or none and late. A taken shortcut never acts; one not taken
// acts once, after the letters struck before it reached the field. The reader is asked about
// each key by the name it knows it by: Q by its letter, not the control character it types.
TEST(ReaderKeysUnderPressure, AShortcutWaitsForTheReaderAndTheKeysStruckBeforeIt) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    struct Case {
        const char* name;
        bool taken;
        QString field;
        int triggered;
    };
    for (const Case& c : {Case{"the reader takes every key", true, {}, 0},
                          Case{"the reader answers 300 ms late", false, QStringLiteral("ab"), 1}}) {
        SCOPED_TRACE(c.name);
        std::mutex askedMutex;
        QStringList asked;
        bus->takeKeys([&, taken = c.taken](const testing::BusKey& key) {
            const std::lock_guard lock(askedMutex);
            if (key.press)
                asked.append(key.text);
            return taken;
        });
        bus->answerAfter(c.taken ? 0ms : 300ms);
        QWidget window;
        auto* field = new QLineEdit(&window);
        auto* action = new QAction(&window);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        window.addAction(action);
        int triggered = 0;
        QString fieldWhenTriggered;
        QObject::connect(action, &QAction::triggered, &window, [&] {
            ++triggered;
            fieldWhenTriggered = field->text();
        });
        ASSERT_TRUE(active(window, *field));
        DesktopInput input;
        input.type("ab", 20);
        input.key(KeySym::letter('q'), KeySym::control, 30);
        handled(input, *bus, window);
        {
            const std::lock_guard lock(askedMutex);
            EXPECT_EQ(asked, (QStringList{"a", "b", "Control_L", "q"}));
        }
        EXPECT_EQ(field->text(), c.field);
        EXPECT_EQ(triggered, c.triggered) << "times the shortcut acted";
        if (triggered > 0) {
            EXPECT_EQ(fieldWhenTriggered, c.field)
                << "the shortcut acted before the letters struck before it";
        }
        bus->takeKeys(nullptr);
    }
    bus->answerAfter(0ms);
}

// A sheet that Escape closes, whose focused button Return would press; Return struck just after
// Escape, while the reader is still asked about Escape, reaches no closed sheet: not one kept
// hidden for later, nor one that goes once the event loop turns (WA_DeleteOnClose, deleteLater).
TEST(ReaderKeysUnderPressure, AKeyStruckAsItsDialogClosesReachesNoClosedDialog) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    struct Case {
        bool deleteOnClose;
        // When the reader answers; none: the registry hangs and both keys go on at once when the
        // wait runs out.
        std::optional<std::chrono::milliseconds> answer;
    };
    for (const Case c : {Case{false, 300ms}, Case{true, 300ms}, Case{true, std::nullopt}}) {
        const bool deleteOnClose = c.deleteOnClose;
        SCOPED_TRACE(std::string(deleteOnClose ? "deleted on close" : "kept hidden") +
                     (c.answer ? ", reader answers late" : ", registry hangs"));
        bus->answerAfter(c.answer);
        QWidget main;
        auto* mainButton = new QPushButton(QStringLiteral("Main"), &main);
        ASSERT_TRUE(active(main, *mainButton));
        auto* dialog = new QDialog(&main);
        dialog->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        auto* apply = new QPushButton(QStringLiteral("Apply"));
        (new QVBoxLayout(dialog))->addWidget(apply);
        int applied = 0;
        int accepted = 0;
        QObject::connect(apply, &QPushButton::clicked, [&] { ++applied; });
        QObject::connect(dialog, &QDialog::accepted, [&] { ++accepted; });
        ASSERT_TRUE(active(*dialog, *apply));
        DesktopInput input;
        input.key(KeySym::escape);
        input.key(KeySym::returnKey, 0, 20);
        handled(input, *bus, main);
        EXPECT_EQ(applied, 0) << "Return pressed a button of the sheet Escape had closed";
        EXPECT_EQ(accepted, 0) << "Return accepted the sheet Escape had closed";
    }
}

// Return on the main window opens a modal dialog with a field; letters struck behind Return
// are the dialog's, also when the reader's answer about Return comes after them. With `bus`, a reader listens
// and answers after `answer`.
void typeBehindAKeyThatOpensAModalDialog(testing::AccessibilityBus* bus, std::chrono::milliseconds answer,
                                         bool exec) {
    SCOPED_TRACE(std::string(exec ? "exec()" : "open()") +
                 (bus ? ", reader answers after " + std::to_string(answer.count()) + " ms" : ", no reader"));
    if (bus)
        bus->answerAfter(answer);
    QWidget main;
    auto* opener = new QPushButton(QStringLiteral("Name…"), &main);
    QDialog dialog(&main);
    auto* field = new QLineEdit;
    (new QVBoxLayout(&dialog))->addWidget(field);
    QObject::connect(opener, &QPushButton::clicked, [&] {
        field->setFocus();
        // The virtual display has no window manager to give the dialog the keyboard.
        QTimer::singleShot(0, &dialog, [&] {
            if (QTest::qWaitForWindowExposed(&dialog))
                dialog.activateWindow();
        });
        if (exec) {
            QTimer::singleShot(4000, &dialog, [&] { dialog.reject(); });
            dialog.exec();
        } else {
            dialog.open();
        }
    });
    ASSERT_TRUE(active(main, *opener));
    DesktopInput input;
    input.key(KeySym::returnKey);
    // As a learner who knows the dialog comes types on soon after: the program without a reader
    // has shown the dialog by then.
    input.key('x', 0, 1000);
    input.key('y', 0, 150);
    input.deliver(*main.windowHandle());
    if (bus)
        bus->waitForKeys();
    (void)QTest::qWaitFor([&] { return field->text().size() >= 2 || (exec && !dialog.isVisible()); }, 4000);
    // Without a reader the first letter is lost on this display too (no window manager hands the
    // new dialog the keyboard at once): the last one, struck after the dialog is up, must come.
    EXPECT_TRUE(field->text().endsWith(u'y'))
        << "the letters struck behind Return reached: \"" << field->text().toStdString() << "\"";
    dialog.reject();
    QCoreApplication::processEvents();
}

TEST(ReaderKeysUnderPressure, KeysStruckBehindAKeyThatOpensAModalDialogGoToTheDialog) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    for (const auto answer : {0ms, 1200ms})
        for (const bool exec : {false, true})
            typeBehindAKeyThatOpensAModalDialog(bus.get(), answer, exec);
}

// The same without any reader: how the program meets these keys otherwise.
TEST(ReaderKeysUnderPressure, KeysStruckBehindAKeyThatOpensAModalDialogGoToTheDialogWithoutAReader) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    for (const bool exec : {false, true})
        typeBehindAKeyThatOpensAModalDialog(nullptr, 0ms, exec);
}

// The registry leaves while letters are typed, each held for it: every letter comes once, in
// order. A new registry comes, with a reader that takes every key: the keys are asked again.
TEST(ReaderKeysUnderPressure, WhenTheRegistryLeavesMidTypingAndAnotherComesKeysAreAskedAgain) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    bus->answerAfter(400ms);
    QWidget window;
    auto* field = new QLineEdit(&window);
    ASSERT_TRUE(active(window, *field));
    DesktopInput input;
    input.type("abc", 30);
    input.waitForServer();
    QCoreApplication::processEvents();
    bus.reset();
    (void)QTest::qWaitFor([&] { return field->text().size() >= 3; }, 5000);
    QTest::qWait(300);
    EXPECT_EQ(field->text(), QStringLiteral("abc")) << "each letter once, in order";

    bus = readerListening();
    ASSERT_NE(bus, nullptr);
    bus->takeKeys([](const testing::BusKey&) { return true; });
    input.key('z');
    handled(input, *bus, window);
    EXPECT_EQ(field->text(), QStringLiteral("abc")) << "the new registry's reader took z";
    bus->takeKeys(nullptr);
    input.key('d');
    handled(input, *bus, window);
    EXPECT_EQ(field->text(), QStringLiteral("abcd"));
}

// A registry that hangs costs the keys struck then one wait, also after the program's call about
// the key it hung on has timed out: while it stays silent the keys go on at once. Once it answers
// again, or another registry takes its place, keys are held for the answer again, and a key the
// reader takes never reaches the field. The program's wait runs on a clock of the test's.
TEST(ReaderKeysUnderPressure, ARegistryThatHangsCostsOneWaitAlsoAfterTheCallTimesOut) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    ManualClock clock;
    KeyTimes::useClock(&clock);
    const std::shared_ptr<void> realClockAfter(nullptr, [](void*) { KeyTimes::useClock(nullptr); });
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    QObject* const keys =
        qApp->findChild<QObject*>(QStringLiteral("reader-keys"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(keys, nullptr);
    const auto held = [keys] { return keys->property("held").toInt(); };
    const auto unanswered = [keys] { return keys->property("unanswered").toInt(); };
    for (const bool anotherRegistry : {false, true}) {
        SCOPED_TRACE(anotherRegistry ? "another registry comes" : "the registry answers again");
        QWidget window;
        auto* field = new QLineEdit(&window);
        ASSERT_TRUE(active(window, *field));
        DesktopInput input;

        bus->answerAfter(std::nullopt);
        input.key('a');
        input.deliver(*window.windowHandle());
        ASSERT_GT(held(), 0) << "a was not held for the registry";
        clock.advance(1500ms);
        runEventsUntil([&] { return held() == 0; });
        ASSERT_EQ(field->text(), QStringLiteral("a")) << "a went on once the wait ran out";

        // The program's call about a gives up; the registry still hangs.
        bus->timeOutUnanswered();
        runEventsUntil([&] { return unanswered() == 0; });
        input.key('b');
        input.deliver(*window.windowHandle());
        EXPECT_EQ(held(), 0) << "b waits for a registry that has not answered since";
        EXPECT_EQ(field->text(), QStringLiteral("ab"));
        clock.advance(1500ms);
        runEventsUntil([&] { return held() == 0; });

        if (anotherRegistry) {
            bus.reset();
            runEventsUntil([keys] { return !keys->property("readerListens").toBool(); });
            bus = readerListening();
            ASSERT_NE(bus, nullptr);
        } else {
            bus->answerAfter(0ms);
            bus->timeOutUnanswered();
            input.key('c');
            input.deliver(*window.windowHandle());
            runEventsUntil([&] { return held() == 0 && unanswered() == 0; });
        }
        bus->takeKeys([](const testing::BusKey&) { return true; });
        input.key('z');
        handled(input, *bus, window);
        EXPECT_FALSE(field->text().contains(u'z')) << "the reader took z";
        bus->takeKeys(nullptr);
    }
}

// A screen reader's review commands on the keypad (its desktop layout) are the keypad's keys
// while Num Lock is off; with Num Lock on they are digits the reader leaves to the program. The
// reader tells them apart by Num Lock among the modifiers the program tells the registry of.
TEST(ReaderKeysUnderPressure, KeypadDigitsWithNumLockOnReachTheField) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    bus->takeKeys([](const testing::BusKey& key) {
        const bool keypad = key.symbol >= 0xff80 && key.symbol <= 0xffbd;
        return keypad && !(key.modifiers & testing::BusModifier::numLock);
    });
    QWidget window;
    auto* field = new QLineEdit(&window);
    ASSERT_TRUE(active(window, *field));
    DesktopInput input;
    input.key(KeySym::numLock);
    input.key(KeySym::keypadDigit(1), 0, 20);
    input.key(KeySym::keypadDigit(2), 0, 20);
    input.type("3", 20);
    input.key(KeySym::numLock, 0, 20);
    handled(input, *bus, window);
    EXPECT_EQ(field->text(), QStringLiteral("123"));
    bus->takeKeys(nullptr);
}

// Text typed fast while the reader answers each key late, or at once: every letter once, in
// the order struck, Shift and all.
TEST(ReaderKeysUnderPressure, FastTypingArrivesWholeAndInOrder) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    for (const auto answer : {0ms, 250ms}) {
        SCOPED_TRACE("reader answers after " + std::to_string(answer.count()) + " ms");
        bus->answerAfter(answer);
        QWidget window;
        auto* field = new QLineEdit(&window);
        ASSERT_TRUE(active(window, *field));
        DesktopInput input;
        input.type("/home/Learner/A50 take_2.mid", 12);
        handled(input, *bus, window);
        EXPECT_EQ(field->text(), QStringLiteral("/home/Learner/A50 take_2.mid"));
    }
}

} // namespace
} // namespace tonemoor
