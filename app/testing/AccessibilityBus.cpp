/*
 * Lets a test drive and read a program's widgets over D-Bus as a screen reader would, against a
 * private bus in place of the desktop's. A PrivateBus starts the daemon, joinBus connects to it
 * and answers for the bus's address, and findBridge then looks for the connection that offers the
 * accessible root. Actions and reads go through call(), which keeps this thread's events running
 * because the bridge may live on it. listen() must come before events, keys or delayed answers
 * mean anything: it connects an EventSink that fills events_ and starts a Registry, which answers
 * on its own thread under a mutex.
 */
#include "app/testing/AccessibilityBus.h"

#include "app/testing/ChildProcess.h"
#include "app/testing/OnVirtualDisplay.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace tonemoor::testing {

namespace {

using namespace std::chrono_literals;

// Where the bridge offers each element: its id in the accessibility cache below this path, the
// application itself at "root".
const QString elementPaths = QStringLiteral("/org/a11y/atspi/accessible/");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// Where the test program learns its accessibility bus.
const char* const accessibilityBusVariable = "TONEMOOR_TEST_ACCESSIBILITY_BUS";

// Null gives an empty path, so callers need no check of their own before asking. For an element
// whose unique id is 2147483649 the path is "/org/a11y/atspi/accessible/2147483649".
QString pathOf(QAccessibleInterface* element) {
    return element ? elementPaths + QString::number(QAccessible::uniqueId(element)) : QString();
}

// An object without an accessible interface ends in the null case above, so its path is empty too.
QString pathOf(QObject& element) {
    return pathOf(QAccessible::queryAccessibleInterface(&element));
}

// A listener as the desktop's registry lists it: its bus name and the events it asked for.
struct Listener {
    // Events are sent on the connection the bridge was given, so this is the unique name of the
    // test's own connection.
    QString bus;
    QString event;
};

// A keyboard listener as the desktop's registry lists it, "(souua(iisi)u(bbb))": its bus name and
// path, the kinds of keys it takes, the keys (none: all), the modifiers and how it listens.
struct KeyDefinition {
    // The order of these fields is the order on the wire, "(iisi)"; the two stream operators below
    // must both follow any change here.
    int code = 0;
    int symbol = 0;
    QString name;
    int unused = 0;
};

struct KeystrokeListener {
    QString bus;
    QDBusObjectPath path;
    uint type = 0;
    uint kinds = 0;
    QList<KeyDefinition> keys;
    uint mask = 0;
    // These three flags travel as a nested structure of their own, "(bbb)". Their defaults are
    // what the registry offers, since keystrokeListeners names only the fields before them.
    bool synchronous = true;
    bool preemptive = true;
    bool global = false;
};

} // namespace
} // namespace tonemoor::testing

// The macro specialises a template of Qt's at global scope, which is why the namespaces close
// above and open again below. It has to stand before the first QVariant::fromValue of these types.
Q_DECLARE_METATYPE(tonemoor::testing::KeyDefinition)
Q_DECLARE_METATYPE(tonemoor::testing::KeystrokeListener)

namespace tonemoor::testing {
namespace {

// These operators stand in the same namespace as their types, so that QtDBus finds them by
// argument-dependent lookup when listen() registers the types. Registration needs both directions,
// even for a type that is only sent.
QDBusArgument& operator<<(QDBusArgument& argument, const KeyDefinition& key) {
    argument.beginStructure();
    argument << key.code << key.symbol << key.name << key.unused;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KeyDefinition& key) {
    argument.beginStructure();
    argument >> key.code >> key.symbol >> key.name >> key.unused;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const KeystrokeListener& listener) {
    argument.beginStructure();
    argument << listener.bus << listener.path << listener.type << listener.kinds << listener.keys
             << listener.mask;
    // The inner structure gives the signature its "(bbb)". Without it the three flags would lie
    // flat in the outer structure, and a receiver expecting the nested form would not match the
    // message.
    argument.beginStructure();
    argument << listener.synchronous << listener.preemptive << listener.global;
    argument.endStructure();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KeystrokeListener& listener) {
    argument.beginStructure();
    argument >> listener.bus >> listener.path >> listener.type >> listener.kinds >> listener.keys >>
        listener.mask;
    // Entered and left exactly as it was written: a demarshaller has to open each nested structure
    // before it can read what is inside.
    argument.beginStructure();
    argument >> listener.synchronous >> listener.preemptive >> listener.global;
    argument.endStructure();
    argument.endStructure();
    return argument;
}

// The program's own keeper of the keys a screen reader takes, which holds each key while the
// registry is asked about it: what it holds and whether it knows a reader listens for keys.
QObject* readerKeys() {
    // Null if the application has no direct child of that name; both users of this test for it.
    return qApp->findChild<QObject*>(QStringLiteral("reader-keys"), Qt::FindDirectChildrenOnly);
}

// QtDBus works out the type's signature by running this operator, here "(ss)", so what is streamed
// must not depend on the values held.
QDBusArgument& operator<<(QDBusArgument& argument, const Listener& listener) {
    argument.beginStructure();
    argument << listener.bus << listener.event;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Listener& listener) {
    argument.beginStructure();
    argument >> listener.bus >> listener.event;
    argument.endStructure();
    return argument;
}

// "(so)": where an element is, as the bus refers to one.
struct Reference {
    QString service;
    QDBusObjectPath path;
};

// Only the reading direction exists, as references are taken out of replies and never sent from
// here.
const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// "StateChanged" reads "state-changed".
QString dashed(const QString& member) {
    QString out;
    for (const QChar c : member) {
        // The first capital gets no dash because nothing has been written yet; each later one
        // does, so two capitals in a row, as in "ABc", give "a-bc".
        if (c.isUpper() && !out.isEmpty())
            out += '-';
        out += c.toLower();
    }
    return out;
}

} // namespace

// Answers a program that asks the session bus where the accessibility bus is.
class AccessibilityBus::BusDirectory final : public QDBusVirtualObject {
public:
    explicit BusDirectory(QString address) : address_(std::move(address)) {}

    // An empty description: callers have to know the method they want, as the bridge does.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // False tells QtDBus that the call was not handled, and it then answers the caller with an
        // error itself.
        if (message.member() != QLatin1String("GetAddress"))
            return false;
        connection.send(message.createReply(address_));
        return true;
    }

private:
    QString address_;
};

// Takes the bridge's events as they arrive.
class AccessibilityBus::EventSink final : public QObject {
    Q_OBJECT

public:
    // QtDBus delivers signals to a named slot of a QObject, not to a callable, so this object
    // stands between the connection and the function it forwards to.
    explicit EventSink(std::function<void(const QDBusMessage&)> take) : take_(std::move(take)) {}

public slots:
    void received(const QDBusMessage& signal) { take_(signal); }

private:
    std::function<void(const QDBusMessage&)> take_;
};

// Answers the program's bridge, as the desktop's registry does, that a screen reader listens
// for every event and for every key, and the program whether the reader takes a key. It answers
// on a thread of its own: the bridge asks with a call that blocks the program's thread, which is
// this test's too.
class AccessibilityBus::Registry final : public QDBusVirtualObject {
public:
    // The object has no parent and is moved by the thread that made it, both of which moveToThread
    // requires. From then on its bus calls and timers run on thread_, while the public setters are
    // still called from the test's thread.
    Registry() {
        thread_.start();
        moveToThread(&thread_);
    }
    ~Registry() override {
        // The thread must have ended before the member thread_ is destroyed, as destroying a
        // running QThread aborts the program. AccessibilityBus takes the object off the bus before
        // this runs, so no new call is on its way.
        thread_.quit();
        thread_.wait();
    }

    // Shared by the answer to GetRegisteredEvents and by the signal that announces the listener,
    // so that the two agree.
    static QStringList listened() { return {"object:", "window:", "focus:"}; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // The program offers each key to the registry's keyboard listeners first, and gives it to
        // its widget once told that none took it.
        if (message.member() == QLatin1String("NotifyListenersSync")) {
            // The test's function is asked at once, whatever delay is set, so it sees a key even
            // when the answer comes late or never.
            const bool take = takes(message);
            const std::optional<std::chrono::milliseconds> after = answerAfter();
            // A registry that hangs never answers; the question is kept for timeOutUnanswered.
            if (!after) {
                // The lock is taken here afresh: takes() and answerAfter() have each released it,
                // and the mutex is not recursive.
                const std::lock_guard lock(mutex_);
                // The connection is kept beside the question because the late error has to go back
                // by the way the question came.
                unanswered_.push_back({message, connection});
                // True although nothing was sent: false would make QtDBus answer with an error at
                // once, and the caller would not be left waiting.
                return true;
            }
            // Built now, so a delayed answer keeps the decision made when the key came. A delay is
            // timed by this thread's event loop instead of a sleep, so further questions are
            // answered meanwhile.
            QDBusMessage reply = message.createReply(take);
            if (*after == 0ms)
                connection.send(reply);
            else
                QTimer::singleShot(*after, this, [connection, reply] { connection.send(reply); });
            return true;
        }
        if (message.member() == QLatin1String("GetKeystrokeListeners")) {
            connection.send(message.createReply(QVariant::fromValue(keystrokeListeners(connection))));
            return true;
        }
        if (message.member() != QLatin1String("GetRegisteredEvents"))
            return false;
        // One entry for each kind of event, all with this connection's name, sent as "a(ss)".
        QList<Listener> listeners;
        for (const QString& event : listened())
            listeners.append({connection.baseService(), event});
        connection.send(message.createReply(QVariant::fromValue(listeners)));
        // Raised after the answer has been sent, so that listen(), which waits for it to leave 0,
        // goes on only once the bridge has been given its list.
        ++asked;
        return true;
    }

    // The function runs on the registry's thread with mutex_ held. It must not call takeKeys,
    // answerAfter or timeOutUnanswered, which would wait for the same mutex forever, and data it
    // shares with the test needs its own protection. An empty function means that no key is taken.
    void takeKeys(std::function<bool(const BusKey&)> taken) {
        const std::lock_guard lock(mutex_);
        taking_ = std::move(taken);
    }

    // Zero answers at once, a longer time delays the answer, and nullopt withholds it until
    // timeOutUnanswered. The choice is read as each key arrives, so answers already being timed
    // keep their delay.
    void answerAfter(std::optional<std::chrono::milliseconds> after) {
        const std::lock_guard lock(mutex_);
        after_ = after;
    }

    // Ends every question left unanswered with the error the caller's bus gives when its call
    // times out.
    void timeOutUnanswered() {
        // Runs on the test's thread while the registry's thread may be adding a question, hence
        // the lock. Each question is dropped once answered, so none gets a second reply.
        const std::lock_guard lock(mutex_);
        for (const auto& [question, connection] : unanswered_)
            connection.send(
                question.createErrorReply(QDBusError::NoReply, QStringLiteral("Did not receive a reply.")));
        unanswered_.clear();
    }

    // The one keyboard listener this registry has: a screen reader's, which hears every key.
    static QList<KeystrokeListener> keystrokeListeners(const QDBusConnection& connection) {
        // The three flags are left to their defaults: synchronous, preemptive and not global. The
        // empty list of keys stands for all keys.
        return {KeystrokeListener{connection.baseService(),
                                  QDBusObjectPath(QStringLiteral("/org/a11y/atspi/listeners/0")),
                                  0,
                                  3,
                                  {},
                                  0}};
    }

    // Atomic because the registry's thread counts while the test's thread polls in listen().
    std::atomic<int> asked{0};

private:
    // Whether the listeners take the key the program offers in `message`: a structure of its kind
    // (0 a press), key symbol, key code, modifiers, time, text and whether the text is text.
    bool takes(const QDBusMessage& message) {
        const std::lock_guard lock(mutex_);
        // Without a function from the test the reader listens but takes nothing, and the program's
        // widgets get their keys.
        if (!taking_)
            return false;
        const QDBusArgument argument = message.arguments().value(0).value<QDBusArgument>();
        QList<QVariant> fields;
        // The fields are gathered as variants first, so that their number can be checked before
        // one is read by its index.
        argument.beginStructure();
        while (!argument.atEnd())
            fields.append(argument.asVariant());
        argument.endStructure();
        // Index 5, the text, is the last one used, so six fields are enough and the seventh may be
        // missing.
        if (fields.size() < 6)
            return false;
        // The order differs from the message's. The fields 0, 97, 38, 0, time, "a", true become a
        // press with code 38, modifiers 0, text "a" and symbol 97.
        return taking_(BusKey{fields[0].toUInt() == 0, fields[2].toInt(), fields[3].toInt(),
                              fields[5].toString(), fields[1].toInt()});
    }

    std::optional<std::chrono::milliseconds> answerAfter() {
        const std::lock_guard lock(mutex_);
        return after_;
    }

    QThread thread_;
    // Guards taking_, after_ and unanswered_, which the test's thread and the registry's thread
    // both use.
    std::mutex mutex_;
    std::function<bool(const BusKey&)> taking_;
    // Answers at once until the test asks for something else.
    std::optional<std::chrono::milliseconds> after_ = 0ms;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> unanswered_;
};

PrivateBus::PrivateBus() {
    // The address is printed to descriptor 2, standard error, which is why the wait below looks at
    // the error text. With --nofork the daemon stays the process that was started, so daemon_
    // holds the bus itself.
    daemon_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--print-address=2"},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    // The address is the first whole line the daemon writes.
    if (!daemon_->waitForErrorText("\n", 30s))
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->errorsSoFar());
    const std::string& said = daemon_->errorsSoFar();
    // Cut at the first line end, as the daemon may write more to the same stream:
    // "unix:path=/tmp/a\nwarning" gives "unix:path=/tmp/a".
    address_ = said.substr(0, said.find('\n'));
    // A D-Bus address begins with its transport and a colon, so a first line without one is some
    // other message. It is reported here and not as a failed connection later.
    if (address_.find(':') == std::string::npos)
        throw std::runtime_error("dbus-daemon said no address: " + said);
}

// Defined here because deleting through the unique_ptr needs the complete ChildProcess, which this
// source includes.
PrivateBus::~PrivateBus() = default;

bool onVirtualDisplayWithAccessibilityBus(const std::string& screen) {
    // A program already on xcb starts no second bus.
    if (QGuiApplication::platformName() == "xcb")
        return true;
    // Lives until onVirtualDisplay has returned, so the bus outlasts whatever uses its address in
    // the meantime.
    const PrivateBus bus;
    // The program's session bus, which the client below makes its accessibility bus too; the
    // program offers its widgets there without asking whether a screen reader runs.
    return onVirtualDisplay(screen, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                     {accessibilityBusVariable, bus.address()},
                                     {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
}

AccessibilityBus::AccessibilityBus() {
    // The bus has to be joined first: the bridge asks for the accessibility bus as it comes up,
    // and the directory that joinBus registers is what answers it. Without a bus the object stays
    // unusable and ready() says why.
    if (!joinBus())
        return;
    // Asking whether accessibility is active brings the program's bridge up, if it was not yet;
    // it then asks for the bus, joins it and answers for the application's root.
    (void)QAccessible::isActive();
    const QString own = connection_->baseService();
    findBridge([&](const QString& name) { return name != own; });
}

AccessibilityBus::AccessibilityBus(AnotherProgram) {
    // Only joins the bus. The program under test is another process, which reach() looks for once
    // it has been started.
    joinBus();
}

std::map<std::string, std::string> AccessibilityBus::programEnvironment() {
    // The program gets the accessibility bus as its session bus, since the org.a11y.Bus service
    // that leads a bridge on is registered there. The address is empty if this test was not
    // started with a bus.
    const std::string address = qEnvironmentVariable(accessibilityBusVariable).toStdString();
    return {{"DBUS_SESSION_BUS_ADDRESS", address}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

::testing::AssertionResult AccessibilityBus::reach(pid_t program) {
    if (connection_ && connection_->isConnected())
        findBridge([&](const QString& name) {
            // Several connections may offer an accessible root, so the one wanted is told by the
            // process that owns it.
            return connection_->interface()->servicePid(name).value() == static_cast<uint>(program);
        });
    // Returned in every case, so a missing bus, a lost connection and a bridge that was not found
    // each give their own message.
    return ready();
}

bool AccessibilityBus::joinBus() {
    const QString address = qEnvironmentVariable(accessibilityBusVariable);
    // connection_ stays null here, which ready() tells apart from a connection that was tried and
    // failed.
    if (address.isEmpty())
        return false;
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("tonemoor-test-screen-reader")));
    if (!connection_->isConnected())
        return false;
    // The desktop names its accessibility bus through the session bus; here this client does,
    // and names the session bus itself. (Qt 6.4 never turns its bridge on for a bus named in
    // AT_SPI_BUS_ADDRESS.)
    directory_ = std::make_unique<BusDirectory>(address);
    // The object is put in place before the name is claimed, so a program that finds the name also
    // finds something that answers.
    connection_->registerVirtualObject(QStringLiteral("/org/a11y/bus"), directory_.get());
    connection_->registerService(QStringLiteral("org.a11y.Bus"));
    return true;
}

void AccessibilityBus::findBridge(const std::function<bool(const QString&)>& accept) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Does nothing if a bridge is already known, so one AccessibilityBus stays with the bridge it
    // found first. The time is looked at between rounds, and a round with slow programs can run
    // past it.
    while (bridge_.isEmpty() && std::chrono::steady_clock::now() < deadline) {
        for (const QString& name : connection_->interface()->registeredServiceNames().value()) {
            // Unique names start with ':', and a connection may also own well-known names;
            // skipping those avoids asking it twice. This client's own connection offers no
            // accessible root.
            if (!name.startsWith(':') || name == connection_->baseService() || !accept(name))
                continue;
            // GetRole on the root has no effect on the program, and only a connection with a
            // bridge gives it a proper reply. BlockWithGui keeps events running during the wait,
            // without which a bridge on this thread could not answer.
            const QDBusMessage probe =
                QDBusMessage::createMethodCall(name, elementPaths + "root", accessibleInterface, "GetRole");
            if (connection_->call(probe, QDBus::BlockWithGui, 10000).type() == QDBusMessage::ReplyMessage)
                bridge_ = name;
        }
        if (bridge_.isEmpty()) {
            // Looked for again shortly, the program's events running meanwhile.
            QEventLoop pause;
            QTimer::singleShot(50ms, &pause, &QEventLoop::quit);
            pause.exec();
        }
    }
}

AccessibilityBus::~AccessibilityBus() {
    // The object leaves the bus on the registry's own thread, and the call blocks until that is
    // done. No bus call can then be running in the registry when it is destroyed, and connection_
    // is still there to unregister it.
    if (registry_)
        QMetaObject::invokeMethod(
            registry_.get(),
            [this] { connection_->unregisterObject(QStringLiteral("/org/a11y/atspi/registry")); },
            Qt::BlockingQueuedConnection);
    // The connection is known to QtDBus by name, so destroying this handle would not close it, and
    // a later connectToBus with the same name would get the old one.
    if (connection_)
        QDBusConnection::disconnectFromBus(connection_->name());
}

::testing::AssertionResult AccessibilityBus::ready() const {
    // Checked from the outside in: each test relies on the one before it, and the first that fails
    // names the step that went wrong.
    if (!connection_)
        return ::testing::AssertionFailure() << "no accessibility bus for this program: "
                                                "start the test with onVirtualDisplayWithAccessibilityBus";
    if (!connection_->isConnected())
        return ::testing::AssertionFailure() << "cannot connect to the accessibility bus: "
                                             << connection_->lastError().message().toStdString();
    if (bridge_.isEmpty())
        return ::testing::AssertionFailure()
               << "the program's bridge never answered on the accessibility bus";
    return ::testing::AssertionSuccess();
}

QDBusMessage AccessibilityBus::call(const QString& path, const QString& interface, const QString& method,
                                    const QList<QVariant>& arguments) {
    // Addressed to the bridge's unique name, so the answer comes from the program that was found
    // even if others are on the bus. ready() has to hold before, as connection_ is used unchecked.
    QDBusMessage message = QDBusMessage::createMethodCall(bridge_, path, interface, method);
    message.setArguments(arguments);
    // The bridge answers on this thread, so the call is waited for with the events running; the
    // answer comes after everything its work posted here, which has run by then.
    QDBusPendingCallWatcher watcher(connection_->asyncCall(message));
    QEventLoop answer;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &answer, &QEventLoop::quit);
    // Reached only by a hang.
    QTimer::singleShot(2min, &answer, &QEventLoop::quit);
    answer.exec();
    // The loop ended by the timer and not by the answer. The caller gets an ordinary error
    // message, so answered() reports a hang like any other failure.
    if (!watcher.isFinished())
        return QDBusMessage::createError(QStringLiteral("tonemoor.Test.NoAnswer"), "no answer in time");
    // Gives events still queued when the loop quit their turn before the caller looks at the
    // result.
    QCoreApplication::processEvents();
    return watcher.reply();
}

::testing::AssertionResult AccessibilityBus::answered(const QDBusMessage& reply, const QString& what) const {
    // An error from the bridge and the time-out made up in call() both fail here, with their name
    // and text in the message.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what.toStdString() << ": " << reply.errorName().toStdString()
                                         << " " << reply.errorMessage().toStdString();
}

::testing::AssertionResult AccessibilityBus::act(QObject& element, const QString& action) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&element);
    if (accessible == nullptr)
        return ::testing::AssertionFailure() << element.objectName().toStdString() << " is not accessible";
    return act(*accessible, action);
}

::testing::AssertionResult AccessibilityBus::act(QAccessibleInterface& element, const QString& action) {
    return act(elementOf(element), action);
}

::testing::AssertionResult AccessibilityBus::act(const BusElement& element, const QString& action) {
    if (auto isReady = ready(); !isReady)
        return isReady;
    const QStringList names = actionNames(element);
    // The bus performs an action by its number, so the name is looked up in the program's current
    // list. With the actions "Press" and "SetFocus", "SetFocus" is sent as 1; a name not offered
    // gives -1 and fails with the list of those that are.
    const auto index = names.indexOf(action);
    if (index < 0)
        return ::testing::AssertionFailure()
               << "\"" << name(element).toStdString() << "\" offers no action \"" << action.toStdString()
               << "\", only: " << names.join(", ").toStdString();
    return answered(call(element.path, "org.a11y.atspi.Action", "DoAction", {static_cast<int>(index)}),
                    "DoAction " + action);
}

::testing::AssertionResult AccessibilityBus::setText(QObject& element, const QString& text) {
    if (auto isReady = ready(); !isReady)
        return isReady;
    return answered(call(pathOf(element), "org.a11y.atspi.EditableText", "SetTextContents", {text}),
                    "SetTextContents");
}

::testing::AssertionResult AccessibilityBus::insertText(QObject& element, int position, const QString& text) {
    if (auto isReady = ready(); !isReady)
        return isReady;
    return answered(call(pathOf(element), "org.a11y.atspi.EditableText", "InsertText",
                         {position, text, static_cast<int>(text.size())}),
                    "InsertText");
}

::testing::AssertionResult AccessibilityBus::setValue(QObject& element, double value) {
    if (auto isReady = ready(); !isReady)
        return isReady;
    // Properties.Set takes its value as a variant, so the number is wrapped in a QDBusVariant. A
    // bare double would give the call the signature "ssd" where "ssv" is wanted.
    return answered(call(pathOf(element), "org.freedesktop.DBus.Properties", "Set",
                         {QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"),
                          QVariant::fromValue(QDBusVariant(value))}),
                    "Set CurrentValue");
}

::testing::AssertionResult AccessibilityBus::grabFocus(QObject& element) {
    if (auto isReady = ready(); !isReady)
        return isReady;
    const QDBusMessage reply = call(pathOf(element), "org.a11y.atspi.Component", "GrabFocus", {});
    if (auto asked = answered(reply, "GrabFocus"); !asked)
        return asked;
    // A proper reply can still say no: the call succeeded, but the element did not take the focus.
    // That is a failure of its own, apart from an error reply.
    if (!reply.arguments().value(0).toBool())
        return ::testing::AssertionFailure() << element.objectName().toStdString() << " took no focus";
    return ::testing::AssertionSuccess();
}

} // namespace tonemoor::testing

namespace tonemoor::testing {

BusElement AccessibilityBus::elementOf(QObject& element) {
    return {pathOf(element)};
}

BusElement AccessibilityBus::elementOf(QAccessibleInterface& element) {
    return {pathOf(&element)};
}

BusElement AccessibilityBus::root() const {
    return {elementPaths + "root"};
}

QDBusMessage AccessibilityBus::read(const BusElement& element, const QString& interface,
                                    const QString& property) {
    // The reply carries the value inside a variant, so callers unwrap a QDBusVariant before they
    // convert it.
    return call(element.path, "org.freedesktop.DBus.Properties", "Get", {interface, property});
}

QString AccessibilityBus::name(const BusElement& element) {
    const QDBusMessage reply = read(element, accessibleInterface, "Name");
    // EXPECT marks the test as failed but does not stop it, so the reading methods still return a
    // value after a failed call.
    EXPECT_TRUE(answered(reply, "Name of " + element.path));
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

QString AccessibilityBus::description(const BusElement& element) {
    const QDBusMessage reply = read(element, accessibleInterface, "Description");
    EXPECT_TRUE(answered(reply, "Description of " + element.path));
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

QString AccessibilityBus::roleName(const BusElement& element) {
    const QDBusMessage reply = call(element.path, accessibleInterface, "GetRoleName", {});
    EXPECT_TRUE(answered(reply, "GetRoleName of " + element.path));
    return reply.arguments().value(0).toString();
}

QStringList AccessibilityBus::interfaces(const BusElement& element) {
    const QDBusMessage reply = call(element.path, accessibleInterface, "GetInterfaces", {});
    EXPECT_TRUE(answered(reply, "GetInterfaces of " + element.path));
    return reply.arguments().value(0).toStringList();
}

QStringList AccessibilityBus::actionNames(const BusElement& element) {
    const QDBusMessage reply = call(element.path, "org.a11y.atspi.Action", "GetActions", {});
    EXPECT_TRUE(answered(reply, "GetActions of " + element.path));
    // A list of structures reaches QtDBus as an undecoded QDBusArgument and has to be walked by
    // hand, here as "a(sss)".
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    QStringList names;
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keys;
        list.beginStructure();
        // All three strings are read although only the name is kept. The names stay in the
        // bridge's order, so a position in the result is the number that DoAction takes.
        list >> name >> description >> keys;
        list.endStructure();
        names.append(name);
    }
    list.endArray();
    return names;
}

bool AccessibilityBus::has(const BusElement& element, int state) {
    const QDBusMessage reply = call(element.path, accessibleInterface, "GetState", {});
    EXPECT_TRUE(answered(reply, "GetState of " + element.path));
    // Two words of flags, the state's number its bit.
    const QDBusArgument words = reply.arguments().value(0).value<QDBusArgument>();
    QList<uint> flags;
    words >> flags;
    // State 37 is in word 1, as 37 / 32 is 1, at bit 37 % 32 = 5. A state beyond the words that
    // came counts as not set.
    const int word = state / 32;
    return word < flags.size() && (flags[word] & (1u << (state % 32))) != 0;
}

std::optional<BusElement> AccessibilityBus::parent(const BusElement& element) {
    const QDBusMessage reply = read(element, accessibleInterface, "Parent");
    EXPECT_TRUE(answered(reply, "Parent of " + element.path));
    Reference parent;
    // Being a property, the reference is packed in a variant, unlike the ones GetChildren returns,
    // so it is unwrapped once more before it is read.
    reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>() >> parent;
    const QString path = parent.path.path();
    // The bus has no empty reference and uses a null path instead, which becomes nullopt here so
    // that callers never ask an element that does not exist.
    if (path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null"))
        return std::nullopt;
    return BusElement{path};
}

std::vector<BusElement> AccessibilityBus::children(const BusElement& element) {
    const QDBusMessage reply = call(element.path, accessibleInterface, "GetChildren", {});
    EXPECT_TRUE(answered(reply, "GetChildren of " + element.path));
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    std::vector<BusElement> found;
    list.beginArray();
    while (!list.atEnd()) {
        Reference child;
        list >> child;
        // Only the path is kept: call() sends everything to bridge_, so the service named in the
        // reference is not used.
        found.push_back({child.path.path()});
    }
    list.endArray();
    return found;
}

std::optional<QString> AccessibilityBus::text(const BusElement& element) {
    // Asked first, because GetText on an element without text would be an error. The caller can
    // tell nullopt, no text interface, from an empty text.
    if (!interfaces(element).contains("org.a11y.atspi.Text"))
        return std::nullopt;
    // From offset 0 to -1, which stands for the end of the text.
    const QDBusMessage reply = call(element.path, "org.a11y.atspi.Text", "GetText", {0, -1});
    EXPECT_TRUE(answered(reply, "GetText of " + element.path));
    return reply.arguments().value(0).toString();
}

std::optional<BusValue> AccessibilityBus::value(const BusElement& element) {
    if (!interfaces(element).contains("org.a11y.atspi.Value"))
        return std::nullopt;
    // Each number is a read of its own with events running in between, so a value that changes
    // meanwhile may not match the limits read after it.
    const auto number = [&](const char* property) {
        const QDBusMessage reply = read(element, "org.a11y.atspi.Value", property);
        EXPECT_TRUE(answered(reply, QString(property) + " of " + element.path));
        return reply.arguments().value(0).value<QDBusVariant>().variant().toDouble();
    };
    return BusValue{number("CurrentValue"), number("MinimumValue"), number("MaximumValue"),
                    number("MinimumIncrement")};
}

std::optional<std::vector<BusElement>> AccessibilityBus::selectedChildren(const BusElement& element) {
    if (!interfaces(element).contains("org.a11y.atspi.Selection"))
        return std::nullopt;
    const QDBusMessage count = read(element, "org.a11y.atspi.Selection", "NSelectedChildren");
    EXPECT_TRUE(answered(count, "NSelectedChildren of " + element.path));
    std::vector<BusElement> found;
    // Read once before the loop. An element that can have a selection but has none gives an empty
    // vector, not nullopt.
    const int selected = count.arguments().value(0).value<QDBusVariant>().variant().toInt();
    for (int index = 0; index < selected; ++index) {
        const QDBusMessage reply =
            call(element.path, "org.a11y.atspi.Selection", "GetSelectedChild", {index});
        EXPECT_TRUE(answered(reply, "GetSelectedChild of " + element.path));
        Reference child;
        reply.arguments().value(0).value<QDBusArgument>() >> child;
        found.push_back({child.path.path()});
    }
    return found;
}

std::optional<BusElement> AccessibilityBus::focused() {
    // Depth first, in the tree's order, through what is showing.
    std::vector<BusElement> open = {root()};
    while (!open.empty()) {
        const BusElement next = open.back();
        open.pop_back();
        // The root is passed over even if it has the state, so the result is an element inside the
        // application.
        if (next != root() && has(next, BusState::focused))
            return next;
        // Pushed last to first: of children A, B and C, A ends on top and is visited with all
        // below it before B. Children that are not showing are left out together with everything
        // under them.
        std::vector<BusElement> below = children(next);
        for (auto child = below.rbegin(); child != below.rend(); ++child)
            if (has(*child, BusState::showing))
                open.push_back(*child);
    }
    return std::nullopt;
}

QStringList AccessibilityBus::lineage(const BusElement& element) {
    QStringList lines;
    std::optional<BusElement> at = element;
    // Bounded: a tree whose parents run in a circle ends the walk.
    for (int depth = 0; at && depth < 64; ++depth) {
        // One "role: name" line for each step, beginning with the element itself and ending with
        // the root, if the walk reaches it within 64 steps.
        lines << roleName(*at) + ": " + name(*at);
        if (*at == root())
            break;
        at = parent(*at);
    }
    return lines;
}

void AccessibilityBus::listen() {
    // A second call does nothing, as the registry is already in place. takeKeys, answerAfter and
    // timeOutUnanswered have no effect until this has run.
    if (registry_ || !ready())
        return;
    // QtDBus can only send a custom type or a list of one after it is registered, so this comes
    // before the registry can be asked anything.
    qDBusRegisterMetaType<Listener>();
    qDBusRegisterMetaType<QList<Listener>>();
    qDBusRegisterMetaType<KeyDefinition>();
    qDBusRegisterMetaType<QList<KeyDefinition>>();
    qDBusRegisterMetaType<KeystrokeListener>();
    qDBusRegisterMetaType<QList<KeystrokeListener>>();
    // Connected before the bridge hears of a listener, so that the first events it sends are not
    // lost.
    sink_ = std::make_unique<EventSink>([this](const QDBusMessage& signal) { received(signal); });
    for (const QString& interface :
         {QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("org.a11y.atspi.Event.Window"),
          QStringLiteral("org.a11y.atspi.Event.Focus")})
        connection_->connect(bridge_, QString(), interface, QString(), sink_.get(),
                             SLOT(received(QDBusMessage)));
    registry_ = std::make_unique<Registry>();
    const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
    // From the registry's own thread, where the bus hands it its calls.
    QMetaObject::invokeMethod(
        registry_.get(),
        [this, registryPath] {
            // SubPath hands the registry the calls to paths below this one too, such as the
            // deviceeventcontroller path used for keys.
            connection_->registerVirtualObject(registryPath, registry_.get(), QDBusConnection::SubPath);
        },
        Qt::BlockingQueuedConnection);
    connection_->registerService(QStringLiteral("org.a11y.atspi.Registry"));
    // The bridge asks which events are listened for when told that a listener came.
    QDBusMessage came = QDBusMessage::createSignal(registryPath, QStringLiteral("org.a11y.atspi.Registry"),
                                                   QStringLiteral("EventListenerRegistered"));
    // One event is enough to announce the listener: the bridge reacts by asking for the whole
    // list.
    came.setArguments({connection_->baseService(), Registry::listened().front()});
    connection_->send(came);
    // Reached only by a hang.
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (registry_->asked == 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(registry_->asked, 0) << "the bridge never asked which events are listened for";
    // The reader listens for keys too, which the program learns as it asks the registry again.
    QDBusMessage keys = QDBusMessage::createSignal(registryPath + "/deviceeventcontroller",
                                                   QStringLiteral("org.a11y.atspi.DeviceEventListener"),
                                                   QStringLiteral("KeystrokeListenerRegistered"));
    // The same listener that GetKeystrokeListeners returns, so the announcement and the later
    // answer agree.
    keys.setArguments({QVariant::fromValue(Registry::keystrokeListeners(*connection_).front())});
    connection_->send(keys);
    // Looked up in this process's application. If it is not there the wait is skipped and the
    // expectation below fails.
    QObject* const program = readerKeys();
    while (program && !program->property("readerListens").toBool() &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(program && program->property("readerListens").toBool())
        << "the program never learnt that a reader listens for keys";
}

void AccessibilityBus::takeKeys(std::function<bool(const BusKey&)> taken) {
    // Without listen() there is no registry, and the function is dropped without a message.
    if (registry_)
        registry_->takeKeys(std::move(taken));
}

void AccessibilityBus::answerAfter(std::optional<std::chrono::milliseconds> after) {
    if (registry_)
        registry_->answerAfter(after);
}

void AccessibilityBus::timeOutUnanswered() {
    if (registry_)
        registry_->timeOutUnanswered();
}

void AccessibilityBus::waitForKeys() {
    QObject* const program = readerKeys();
    // Read anew each time round, as the number falls while events run. Without a keeper it is 0,
    // and the wait ends at once.
    const auto held = [program] { return program ? program->property("held").toInt() : 0; };
    // Reached only by a hang.
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (held() > 0 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(held() > 0) << "keys never reached the program's widgets";
}

const std::vector<BusEvent>& AccessibilityBus::events() {
    // Signals sent before the answer to a call arrive before it.
    if (ready())
        (void)call(root().path, accessibleInterface, "GetRole", {});
    // Runs anything those signals posted to this thread before the list is handed out.
    QCoreApplication::processEvents();
    // The vector itself and not a copy: it grows whenever events run, which also makes iterators
    // and references into it invalid. Copy it to compare before and after.
    return events_;
}

void AccessibilityBus::received(const QDBusMessage& signal) {
    // The last part of the interface name: "org.a11y.atspi.Event.Object" gives "object".
    const QString family = signal.interface().section('.', -1).toLower();
    const QString detail = signal.arguments().value(0).toString();
    // StateChanged on the Object interface with the detail "focused" becomes
    // "object:state-changed:focused". The focus family leaves its member out and is "focus:", the
    // form in which a listener asks for it.
    QString kind = family + ":" + (family == QLatin1String("focus") ? QString() : dashed(signal.member()));
    if (!detail.isEmpty())
        kind += ":" + detail;
    // Of the arguments, 1 is kept as a number and 3 as text, while 2 is skipped. Data with no text
    // form, such as a reference to an element, leaves the text empty.
    events_.push_back({kind,
                       {signal.path()},
                       signal.arguments().value(1).toInt(),
                       signal.arguments().value(3).value<QDBusVariant>().variant().toString()});
}

} // namespace tonemoor::testing

#include "AccessibilityBus.moc"
