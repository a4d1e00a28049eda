#include "app/testing/AccessibilityBus.h"

#include "app/testing/ChildProcess.h"
#include "app/testing/OnVirtualDisplay.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace tonemoor::testing {

namespace {

using namespace std::chrono_literals;

// Where the bridge offers each element: its id in the accessibility cache below this path, the
// application itself at "root".
const QString elementPaths = QStringLiteral("/org/a11y/atspi/accessible/");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// Where the test program learns its accessibility bus.
const char* const accessibilityBusVariable = "TONEMOOR_TEST_ACCESSIBILITY_BUS";

QString pathOf(QAccessibleInterface* element) {
    return element ? elementPaths + QString::number(QAccessible::uniqueId(element)) : QString();
}

QString pathOf(QObject& element) {
    return pathOf(QAccessible::queryAccessibleInterface(&element));
}

std::string nameOf(QAccessibleInterface& element) {
    return element.text(QAccessible::Name).toStdString();
}

} // namespace

// Answers a program that asks the session bus where the accessibility bus is.
class AccessibilityBus::BusDirectory final : public QDBusVirtualObject {
public:
    explicit BusDirectory(QString address) : address_(std::move(address)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("GetAddress"))
            return false;
        connection.send(message.createReply(address_));
        return true;
    }

private:
    QString address_;
};

PrivateBus::PrivateBus() {
    daemon_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--print-address=2"},
        std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    // The address is the first whole line the daemon writes.
    if (!daemon_->waitForErrorText("\n", 30s))
        throw std::runtime_error("dbus-daemon did not start: " + daemon_->errorsSoFar());
    const std::string& said = daemon_->errorsSoFar();
    address_ = said.substr(0, said.find('\n'));
    if (address_.find(':') == std::string::npos)
        throw std::runtime_error("dbus-daemon said no address: " + said);
}

PrivateBus::~PrivateBus() = default;

bool onVirtualDisplayWithAccessibilityBus(const std::string& screen) {
    if (QGuiApplication::platformName() == "xcb")
        return true;
    const PrivateBus bus;
    // The program's session bus, which the client below makes its accessibility bus too; the
    // program offers its widgets there without asking whether a screen reader runs.
    return onVirtualDisplay(screen, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                     {accessibilityBusVariable, bus.address()},
                                     {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
}

AccessibilityBus::AccessibilityBus() {
    const QString address = qEnvironmentVariable(accessibilityBusVariable);
    if (address.isEmpty())
        return;
    connection_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, QStringLiteral("tonemoor-test-screen-reader")));
    if (!connection_->isConnected())
        return;
    // The desktop names its accessibility bus through the session bus; here this client does,
    // and names the session bus itself. (Qt 6.4 never turns its bridge on for a bus named in
    // AT_SPI_BUS_ADDRESS.)
    directory_ = std::make_unique<BusDirectory>(address);
    connection_->registerVirtualObject(QStringLiteral("/org/a11y/bus"), directory_.get());
    connection_->registerService(QStringLiteral("org.a11y.Bus"));
    // Asking whether accessibility is active brings the program's bridge up, if it was not yet;
    // it then asks for the bus, joins it and answers for the application's root.
    (void)QAccessible::isActive();
    const QString own = connection_->baseService();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (bridge_.isEmpty() && std::chrono::steady_clock::now() < deadline) {
        for (const QString& name : connection_->interface()->registeredServiceNames().value()) {
            if (!name.startsWith(':') || name == own)
                continue;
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
    if (connection_)
        QDBusConnection::disconnectFromBus(connection_->name());
}

::testing::AssertionResult AccessibilityBus::ready() const {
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
    if (!watcher.isFinished())
        return QDBusMessage::createError(QStringLiteral("tonemoor.Test.NoAnswer"), "no answer in time");
    QCoreApplication::processEvents();
    return watcher.reply();
}

::testing::AssertionResult AccessibilityBus::answered(const QDBusMessage& reply, const QString& what) const {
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
    if (auto isReady = ready(); !isReady)
        return isReady;
    const QString path = pathOf(&element);
    const QDBusMessage offered = call(path, "org.a11y.atspi.Action", "GetActions", {});
    if (auto asked = answered(offered, "GetActions"); !asked)
        return asked;
    // An array of (name, description, key binding).
    const QDBusArgument list = offered.arguments().value(0).value<QDBusArgument>();
    int index = -1;
    QStringList names;
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keys;
        list.beginStructure();
        list >> name >> description >> keys;
        list.endStructure();
        if (name == action && index < 0)
            index = static_cast<int>(names.size());
        names.append(name);
    }
    list.endArray();
    if (index < 0)
        return ::testing::AssertionFailure()
               << "\"" << nameOf(element) << "\" offers no action \"" << action.toStdString()
               << "\", only: " << names.join(", ").toStdString();
    return answered(call(path, "org.a11y.atspi.Action", "DoAction", {index}), "DoAction " + action);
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
    if (!reply.arguments().value(0).toBool())
        return ::testing::AssertionFailure() << element.objectName().toStdString() << " took no focus";
    return ::testing::AssertionSuccess();
}

} // namespace tonemoor::testing
