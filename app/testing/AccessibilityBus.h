#pragma once

// The test program's own widgets reached as a screen reader reaches them: over an accessibility
// bus of the test's own, through the bridge Qt offers there, by the calls assistive technology
// makes (an element's actions, its text, its value). A test that needs it starts with
//
//     if (!testing::onVirtualDisplayWithAccessibilityBus())
//         return;
//
// which runs the test again on a virtual display, in a program whose session bus the parent
// started; there an AccessibilityBus names that bus the accessibility bus too, as a desktop
// does, and reaches the program's widgets over it.

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QAccessibleInterface;
class QDBusConnection;
class QDBusMessage;
class QObject;

namespace tonemoor::testing {

class ChildProcess;

// A message bus of its own (dbus-daemon), for as long as the value lives.
class PrivateBus {
public:
    PrivateBus(); // throws when the bus does not start
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

// Runs the test's body on a virtual display (see OnVirtualDisplay.h), in a program whose session
// bus is a PrivateBus.
bool onVirtualDisplayWithAccessibilityBus(const std::string& screen = "1920x1080x24");

// A client of the program's accessibility bus, in the program itself. Each call goes out over
// the bus and returns once the bridge has answered it and the program has handled what the
// answer's work posted.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Whether the program's bridge answers on the bus, and why not.
    ::testing::AssertionResult ready() const;

    // Performs the element's action of this name ("Press", "ShowMenu", "Toggle", "Increase"…),
    // as a screen reader's object actions do; fails when the element offers none by that name.
    ::testing::AssertionResult act(QObject& element, const QString& action);
    // The same for an element without an object of its own (an item of a list).
    ::testing::AssertionResult act(QAccessibleInterface& element, const QString& action);
    // Replaces the element's text, as a screen reader types into a field.
    ::testing::AssertionResult setText(QObject& element, const QString& text);
    // Inserts text at a position of the element's text.
    ::testing::AssertionResult insertText(QObject& element, int position, const QString& text);
    // Sets the element's value (a slider's, a spin box's).
    ::testing::AssertionResult setValue(QObject& element, double value);
    // Gives the element the keyboard focus, as a screen reader moves it.
    ::testing::AssertionResult grabFocus(QObject& element);

private:
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments);
    ::testing::AssertionResult answered(const QDBusMessage& reply, const QString& what) const;

    class BusDirectory;

    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<BusDirectory> directory_;
    QString bridge_; // the program's name on the bus
};

} // namespace tonemoor::testing
