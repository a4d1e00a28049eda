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
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAccessibleInterface;
class QDBusConnection;
class QDBusMessage;
class QObject;

namespace tonemoor::testing {

class ChildProcess;

// An element as the bus names it: its path under the program's bridge.
struct BusElement {
    QString path;
    bool operator==(const BusElement&) const = default;
};

// What a screen reader reads of a value: the bus's numbers.
struct BusValue {
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    bool operator==(const BusValue&) const = default;
};

// One event the bridge sent over the bus, named as assistive technology names it
// ("object:state-changed:focused", "object:property-change:accessible-name", "focus:").
struct BusEvent {
    QString kind;
    BusElement source;
    int detail1 = 0;
    QString text; // what a text change inserted or removed
};

// A key the bridge offers the registry's keyboard listeners, as it tells it over the bus.
struct BusKey {
    bool press = false;
    int code = 0;      // the window system's key code
    int modifiers = 0; // the bus's bits: BusModifier
    QString text;      // "Return", "space", "Caps_Lock", … or the key's text
    int symbol = 0;    // the window system's key symbol
};

namespace BusModifier {
inline constexpr int shift = 1 << 0;
inline constexpr int shiftLock = 1 << 1;
inline constexpr int control = 1 << 2;
inline constexpr int alt = 1 << 3;
// The window system's second modifier, which the registry takes for Num Lock.
inline constexpr int numLock = 1 << 4;
} // namespace BusModifier

// States of an element, numbered as the bus numbers them.
namespace BusState {
inline constexpr int active = 1;
inline constexpr int enabled = 8;
inline constexpr int expanded = 10;
inline constexpr int focusable = 11;
inline constexpr int focused = 12;
inline constexpr int selected = 23;
inline constexpr int showing = 25;
inline constexpr int visible = 30;
} // namespace BusState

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
    // A client of the same bus for another program, one the test starts with
    // programEnvironment(): it reads that program once reach() has found it.
    struct AnotherProgram {};
    explicit AccessibilityBus(AnotherProgram);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Whether the program's bridge answers on the bus, and why not.
    ::testing::AssertionResult ready() const;
    // The variables that put a program the test starts on this test's buses, its widgets
    // offered there.
    static std::map<std::string, std::string> programEnvironment();
    // Waits for the bridge of the program with this process (AnotherProgram), as ready() says.
    ::testing::AssertionResult reach(pid_t program);

    // Performs the element's action of this name ("Press", "ShowMenu", "Toggle", "Increase"…),
    // as a screen reader's object actions do; fails when the element offers none by that name.
    ::testing::AssertionResult act(QObject& element, const QString& action);
    // The same for an element without an object of its own (an item of a list).
    ::testing::AssertionResult act(QAccessibleInterface& element, const QString& action);
    // The same for an element as the bus names it, one of another program's too.
    ::testing::AssertionResult act(const BusElement& element, const QString& action);
    // Replaces the element's text, as a screen reader types into a field.
    ::testing::AssertionResult setText(QObject& element, const QString& text);
    // Inserts text at a position of the element's text.
    ::testing::AssertionResult insertText(QObject& element, int position, const QString& text);
    // Sets the element's value (a slider's, a spin box's).
    ::testing::AssertionResult setValue(QObject& element, double value);
    // Gives the element the keyboard focus, as a screen reader moves it.
    ::testing::AssertionResult grabFocus(QObject& element);

    // Reading, as a screen reader reads: each is a call over the bus. A failed call fails the
    // test and reads as empty.
    static BusElement elementOf(QObject& element);
    static BusElement elementOf(QAccessibleInterface& element);
    BusElement root() const;
    QString name(const BusElement& element);
    QString description(const BusElement& element);
    QString roleName(const BusElement& element);
    QStringList interfaces(const BusElement& element);
    QStringList actionNames(const BusElement& element);
    bool has(const BusElement& element, int state);
    std::optional<BusElement> parent(const BusElement& element);
    std::vector<BusElement> children(const BusElement& element);
    // The whole text of its Text interface; none without one.
    std::optional<QString> text(const BusElement& element);
    // Its Value interface's numbers; none without one.
    std::optional<BusValue> value(const BusElement& element);
    // The children its Selection interface names as chosen; none without one.
    std::optional<std::vector<BusElement>> selectedChildren(const BusElement& element);
    // The first element below the application, in the tree's order, that holds the focus; a
    // screen reader finds it there when it missed the focus event.
    std::optional<BusElement> focused();
    // The element and its ancestors up to the application, as "role: name" lines.
    QStringList lineage(const BusElement& element);

    // From the first call on, the bridge sends events as it does while a screen reader
    // listens; each one arrived by then is kept. Answering for the desktop's registry of
    // listeners, as this client does, is what turns them on. As with a screen reader, which
    // listens for keys too, the program then offers each key to the registry before its widget
    // has it, a moment later (see waitForKeys).
    void listen();
    // From now on the registry's listeners take each key `taken` says yes to, as a screen reader
    // takes its own commands: the program never has it. Until then, and with no function, none.
    void takeKeys(std::function<bool(const BusKey&)> taken);
    // From now on the listeners answer for each key `after` it was offered, as a reader that a
    // busy machine holds back does; none: never, as a registry that hangs. At once until then.
    void answerAfter(std::optional<std::chrono::milliseconds> after);
    // Ends each question about a key that the registry left unanswered (answerAfter none) with
    // the error the program's own call gives once it times out.
    void timeOutUnanswered();
    // Returns once every key the program has had from the desktop since listening began has
    // reached its widget or been taken (after the desktop's keys are delivered: see
    // DesktopInput::deliver).
    void waitForKeys();
    // The events arrived so far (a call over the bus first, so everything sent before it is in).
    const std::vector<BusEvent>& events();
    void forgetEvents() { events_.clear(); }

private:
    bool joinBus();
    void findBridge(const std::function<bool(const QString&)>& accept);
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments);
    ::testing::AssertionResult answered(const QDBusMessage& reply, const QString& what) const;

    QDBusMessage read(const BusElement& element, const QString& interface, const QString& property);
    void received(const QDBusMessage& signal);

    class BusDirectory;
    class Registry;
    class EventSink;

    std::unique_ptr<QDBusConnection> connection_;
    std::unique_ptr<BusDirectory> directory_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<EventSink> sink_;
    QString bridge_; // the program's name on the bus
    std::vector<BusEvent> events_;
};

} // namespace tonemoor::testing
