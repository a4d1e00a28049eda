#include "app/ui/toolkit/ReaderKeys.h"

#include "app/platform/KeyTimes.h"
#include "core/base/Clock.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace tonemoor::ReaderKeys {
namespace {

Q_LOGGING_CATEGORY(readerKeysLog, "tonemoor.reader-keys", QtInfoMsg)

using namespace std::chrono_literals;

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString registryInterface = QStringLiteral("org.a11y.atspi.Registry");
const QString controllerPath = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
const QString controllerInterface = QStringLiteral("org.a11y.atspi.DeviceEventController");
const QString listenerInterface = QStringLiteral("org.a11y.atspi.DeviceEventListener");
const QString connectionName = QStringLiteral("tonemoor-reader-keys");

// How long a key waits for the reader's answer. Orca, on a machine with eight busy tasks a core,
// answered half the keys within 10 ms, 95 in 100 within 0.45 s, 99 within 0.6 s and the slowest
// in 0.8 s; twice that is kept, well short of the 3 s the registry itself gives a reader. A
// registry that hangs costs the keys struck then this long once, not each key.
constexpr std::chrono::milliseconds longestWait = 1500ms;
// A call past the wait is still followed this long: its answer, late as it is, tells that the
// registry answers again. A call that times out tells nothing of the kind.
constexpr int callTimeout = 20'000;

// The window system's Lock modifier (Caps Lock), as it comes with a key, and its numbered
// modifiers (Num Lock, Super and the like, by the keyboard's map).
constexpr quint32 lockModifier = 1u << 1;
constexpr quint32 windowSystemModifiers = 0xf0;

// The name the registry's listeners know a key by: the key symbol's for keys without text.
QString keyName(const QKeyEvent& key) {
    const bool keypad = key.modifiers() & Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Backtab:
        return QStringLiteral("Backtab");
    case Qt::Key_Control:
        return QStringLiteral("Control_L");
    case Qt::Key_Left:
        return keypad ? QStringLiteral("KP_Left") : QStringLiteral("Left");
    case Qt::Key_Right:
        return keypad ? QStringLiteral("KP_Right") : QStringLiteral("Right");
    case Qt::Key_Up:
        return keypad ? QStringLiteral("KP_Up") : QStringLiteral("Up");
    case Qt::Key_Down:
        return keypad ? QStringLiteral("KP_Down") : QStringLiteral("Down");
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return QStringLiteral("Return");
    case Qt::Key_Backspace:
        return QStringLiteral("BackSpace");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_PageUp:
        return keypad ? QStringLiteral("KP_Page_Up") : QStringLiteral("Page_Up");
    case Qt::Key_PageDown:
        return keypad ? QStringLiteral("KP_Page_Down") : QStringLiteral("Page_Down");
    case Qt::Key_Home:
        return keypad ? QStringLiteral("KP_Home") : QStringLiteral("Home");
    case Qt::Key_End:
        return keypad ? QStringLiteral("KP_End") : QStringLiteral("End");
    case Qt::Key_Clear:
        if (keypad)
            return QStringLiteral("KP_Begin");
        break;
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Space:
        return QStringLiteral("space");
    case Qt::Key_CapsLock:
        return QStringLiteral("Caps_Lock");
    case Qt::Key_NumLock:
        return QStringLiteral("Num_Lock");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    default:
        break;
    }
    // Held with Control, a letter's text is a control character; the reader knows it by its key
    // symbol's name, which for the printable ASCII symbols is the character itself.
    const QString text = key.text();
    if (!text.isEmpty() && text.front().isPrint())
        return text;
    const quint32 symbol = key.nativeVirtualKey();
    if (symbol > 0x20 && symbol < 0x7f)
        return QString(QChar(static_cast<char16_t>(symbol)));
    return {};
}

// The modifiers held with a key, as the registry numbers them; a modifier key's own press does
// not count it as held. The window system's other modifiers go as it gives them: the registry
// finds Num Lock among them, by which a reader tells a keypad digit from its own keypad commands.
int busModifiers(const QKeyEvent& key) {
    const Qt::KeyboardModifiers held = key.modifiers();
    int bits = 0;
    if ((held & Qt::ShiftModifier) && key.key() != Qt::Key_Shift)
        bits |= 1 << 0;
    if (key.nativeModifiers() & lockModifier)
        bits |= 1 << 1;
    if ((held & Qt::ControlModifier) && key.key() != Qt::Key_Control)
        bits |= 1 << 2;
    if ((held & Qt::AltModifier) && key.key() != Qt::Key_Alt)
        bits |= 1 << 3;
    return bits | static_cast<int>(key.nativeModifiers() & windowSystemModifiers);
}

// The key as the registry's listeners are told of it, "(uiiiisb)": press (0) or release (1), key
// symbol, key code, modifiers, time (the wall clock's milliseconds, cut to 32 bits), name, and
// whether the name is text.
QDBusArgument deviceEvent(const QKeyEvent& key) {
    const QString name = keyName(key);
    QDBusArgument event;
    event.beginStructure();
    event << static_cast<uint>(key.type() == QEvent::KeyPress ? 0 : 1)
          << static_cast<int>(key.nativeVirtualKey()) << static_cast<int>(key.nativeScanCode())
          << busModifiers(key)
          << static_cast<int>(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch())) << name
          << !name.isEmpty();
    event.endStructure();
    return event;
}

// A copy of `key` with every field it came with, its time among them; not the window system's
// own, so that the toolkit's bridge lets it by.
std::unique_ptr<QKeyEvent> copyOf(const QKeyEvent& key) {
    auto copy =
        std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                    key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                    key.isAutoRepeat(), static_cast<quint16>(key.count()), key.device());
    copy->setTimestamp(key.timestamp());
    return copy;
}

// How many entries the list a call answered with has; none for a failed call.
int entries(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QVariant first = reply.arguments().constFirst();
    if (first.metaType() != QMetaType::fromType<QDBusArgument>())
        return 0;
    const auto list = first.value<QDBusArgument>();
    if (list.currentType() != QDBusArgument::ArrayType)
        return 0;
    int count = 0;
    list.beginArray();
    while (!list.atEnd()) {
        (void)list.asVariant();
        ++count;
    }
    list.endArray();
    return count;
}

std::uint32_t milliseconds() {
    return KeyTimes::milliseconds();
}

class Keys final : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT
    // What a test on the program's own bus waits for.
    Q_PROPERTY(int held READ held)
    Q_PROPERTY(bool readerListens READ readerListens)
    Q_PROPERTY(int unanswered READ unanswered)

public:
    explicit Keys(QCoreApplication& application) : QObject(&application) {
        setObjectName(QStringLiteral("reader-keys"));
        current.store(this);
        // Ahead of every filter of the application's, the bridge's among them, whenever it was
        // installed.
        QInternal::registerCallback(QInternal::EventNotifyCallback, &Keys::notified);
        QAccessible::installActivationObserver(this);
        if (QAccessible::isActive())
            accessibilityActiveChanged(true);
    }
    ~Keys() override {
        QAccessible::removeActivationObserver(this);
        QInternal::unregisterCallback(QInternal::EventNotifyCallback, &Keys::notified);
        current.store(nullptr);
        // The application is ending: its windows have no use for the keys.
        held_.clear();
        leaveBus();
    }

    int held() const { return static_cast<int>(held_.size()); }
    bool readerListens() const { return keysListened_; }
    int unanswered() const { return static_cast<int>(overdue_.size()); }

    // The bridge talks to the accessibility bus only while accessibility is on: so does this.
    void accessibilityActiveChanged(bool active) override {
        if (active)
            joinBus();
        else
            leaveBus();
    }

public slots:
    // A reader came or went, or the registry did: who listens is asked again.
    void listenersChanged() {
        if (!bus_)
            return;
        const auto ask = [this](const QString& path, const QString& interface, const QString& method,
                                std::uint64_t& asked, bool& listened) {
            const std::uint64_t question = ++asked;
            auto* watcher = new QDBusPendingCallWatcher(
                bus_->asyncCall(QDBusMessage::createMethodCall(registryService, path, interface, method)),
                this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this, watcher, question, &asked, &listened, generation = generation_] {
                        watcher->deleteLater();
                        if (generation != generation_ || question != asked)
                            return;
                        listened = entries(watcher->reply()) > 0;
                        qCDebug(readerKeysLog)
                            << "keys listened" << keysListened_ << "events listened" << eventsListened_;
                        if (!keysListened_)
                            handOnEveryKey();
                    });
        };
        ask(registryPath, registryInterface, QStringLiteral("GetRegisteredEvents"), eventsAsked_,
            eventsListened_);
        ask(controllerPath, controllerInterface, QStringLiteral("GetKeystrokeListeners"), keysAsked_,
            keysListened_);
    }

private:
    enum class Answer { awaited, handOn, taken };

    struct Held {
        std::uint64_t serial = 0;
        QPointer<QObject> receiver;
        std::unique_ptr<QKeyEvent> key;
        Answer answer = Answer::handOn;
        std::uint32_t askedAt = 0;
    };

    // Called first for every event sent in the application, before its filters.
    static bool notified(void** data) {
        auto* event = static_cast<QEvent*>(data[1]);
        if (!event->spontaneous())
            return false;
        Keys* keys = current.load();
        if (!keys)
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            return keys->holdShortcut(*event, *static_cast<bool*>(data[2]));
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        return keys->take(*static_cast<QObject*>(data[0]), *static_cast<QKeyEvent*>(event),
                          *static_cast<bool*>(data[2]));
    }

    // The window system's key is offered to the shortcuts before it is sent as a key at all, so
    // a shortcut would act before the reader is asked, and before the keys held ahead of it. While
    // keys are held, the offer is taken here as if the focused control kept the key for itself:
    // the key then comes as a key press, is held in its turn, and its copy, sent once the reader
    // leaves it, is offered to the shortcuts again.
    bool holdShortcut(QEvent& offer, bool& result) const {
        if (held_.empty() && !keysListened_)
            return false;
        offer.accept();
        result = true;
        return true;
    }

    // Whether the window system's `key`, on its way to `receiver`, is taken here: held for the
    // reader's answer, or sent on as a copy. `result` is what sending it returns.
    bool take(QObject& receiver, QKeyEvent& key, bool& result) {
        if (held_.empty() && !keysListened_) {
            // Nobody listens: the bridge has no filter installed, and the key goes on as it came.
            if (!eventsListened_)
                return false;
            // The bridge would hold the key and ask a registry where no reader listens for keys,
            // and hand it on without its time: a copy goes on at once instead.
            const std::unique_ptr<QKeyEvent> copy = copyOf(key);
            result = QCoreApplication::sendEvent(&receiver, copy.get());
            key.setAccepted(copy->isAccepted());
            return true;
        }
        Held entry{++serials_, &receiver, copyOf(key)};
        // A registry that left a question unanswered past the wait is not waited for again
        // until it answers; one whose question timed out is asked again, one key at a time, but
        // the key goes on meanwhile.
        if (keysListened_ && overdue_.empty())
            ask(entry, !silent_);
        held_.push_back(std::move(entry));
        handOn();
        result = true;
        return true;
    }

    void ask(Held& entry, bool wait) {
        QDBusMessage question = QDBusMessage::createMethodCall(
            registryService, controllerPath, controllerInterface, QStringLiteral("NotifyListenersSync"));
        question << QVariant::fromValue(deviceEvent(*entry.key));
        auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(question, callTimeout), this);
        const std::uint64_t serial = entry.serial;
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, serial] {
            watcher->deleteLater();
            answered(serial, watcher->reply());
        });
        if (!wait) {
            overdue_.push_back(serial);
            return;
        }
        KeyTimes::clock().callAfter(longestWait, [keys = QPointer<Keys>(this), serial] {
            if (keys)
                keys->waited(serial);
        });
        entry.answer = Answer::awaited;
        entry.askedAt = milliseconds();
    }

    Held* find(std::uint64_t serial) {
        const auto found = std::find_if(held_.begin(), held_.end(),
                                        [serial](const Held& entry) { return entry.serial == serial; });
        return found != held_.end() ? &*found : nullptr;
    }

    void answered(std::uint64_t serial, const QDBusMessage& reply) {
        const bool taken = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        const auto late = std::find(overdue_.begin(), overdue_.end(), serial);
        if (late != overdue_.end()) {
            overdue_.erase(late);
            // A call that gave up is no answer: the registry is still silent.
            const bool wasSilent = std::exchange(
                silent_, reply.type() == QDBusMessage::ErrorMessage &&
                             reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"));
            if (!silent_)
                qCInfo(readerKeysLog)
                    << "the reader's registry answered after the wait:"
                    << (reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("answer")
                                                                   : reply.errorName());
            else if (!wasSilent)
                qCWarning(readerKeysLog)
                    << "the reader's registry still does not answer:" << reply.errorMessage();
        }
        Held* entry = find(serial);
        if (!entry || entry->answer != Answer::awaited)
            return;
        qCDebug(readerKeysLog) << "answered in" << static_cast<std::int32_t>(milliseconds() - entry->askedAt)
                               << "ms:" << (taken ? "taken" : "not taken") << reply.errorName();
        entry->answer = taken ? Answer::taken : Answer::handOn;
        handOn();
    }

    // The wait for the answer about the key `serial` is over: it goes on, and so does every key
    // behind it, whose answers would come no sooner.
    void waited(std::uint64_t serial) {
        Held* entry = find(serial);
        if (!entry || entry->answer != Answer::awaited)
            return;
        qCWarning(readerKeysLog) << "the reader's registry did not answer within" << longestWait.count()
                                 << "ms; keys go on without its answer until it answers";
        overdue_.push_back(serial);
        handOnEveryKey();
    }

    void handOnEveryKey() {
        for (Held& entry : held_)
            if (entry.answer == Answer::awaited)
                entry.answer = Answer::handOn;
        handOn();
    }

    // Sends on the keys at the head of the queue whose answer has come, in the order they came.
    // A key's handling may turn the event loop (a dialog it opens), which sends on the keys
    // behind it in turn.
    void handOn() {
        while (!held_.empty() && held_.front().answer != Answer::awaited) {
            Held entry = std::move(held_.front());
            held_.pop_front();
            if (entry.answer == Answer::taken)
                continue;
            if (QObject* to = receiverNow(entry.receiver.data()))
                QCoreApplication::sendEvent(to, entry.key.get());
        }
    }

    // Where a key held for the reader goes once answered: where a key struck now would go. The
    // window it was struck in may have closed or hidden since (it goes nowhere), or the key before
    // it may have opened a window that now has the keyboard (it goes there, as it would have with
    // no reader listening).
    static QObject* receiverNow(QObject* struckIn) {
        auto* window = qobject_cast<QWindow*>(struckIn);
        if (!window)
            return struckIn;
        QWindow* focused = QGuiApplication::focusWindow();
        if (focused && focused != window && focused->isVisible())
            return focused;
        return window->isVisible() ? window : nullptr;
    }

    void joinBus() {
        if (joining_)
            return;
        joining_ = true;
        const QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
        if (!address.isEmpty()) {
            connectTo(address);
            return;
        }
        const QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return;
        auto* watcher =
            new QDBusPendingCallWatcher(session.asyncCall(QDBusMessage::createMethodCall(
                                            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"))),
                                        this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation = generation_] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (generation == generation_ && reply.type() == QDBusMessage::ReplyMessage)
                connectTo(reply.arguments().value(0).toString());
        });
    }

    void connectTo(const QString& address) {
        if (address.isEmpty())
            return;
        auto bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, connectionName));
        if (!bus->isConnected()) {
            qCWarning(readerKeysLog) << "cannot reach the accessibility bus:" << bus->lastError().message();
            QDBusConnection::disconnectFromBus(connectionName);
            return;
        }
        bus_ = std::move(bus);
        for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"})
            bus_->connect(registryService, registryPath, registryInterface, QLatin1String(signal), this,
                          SLOT(listenersChanged()));
        for (const char* signal : {"KeystrokeListenerRegistered", "KeystrokeListenerDeregistered"})
            bus_->connect(registryService, controllerPath, listenerInterface, QLatin1String(signal), this,
                          SLOT(listenersChanged()));
        registry_ = std::make_unique<QDBusServiceWatcher>(registryService, *bus_,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
        connect(registry_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            // Another registry, or none: what the last one left unanswered says nothing of it.
            overdue_.clear();
            silent_ = false;
            listenersChanged();
        });
        listenersChanged();
    }

    void leaveBus() {
        ++generation_;
        joining_ = false;
        keysListened_ = false;
        eventsListened_ = false;
        overdue_.clear();
        silent_ = false;
        registry_.reset();
        if (bus_) {
            bus_.reset();
            QDBusConnection::disconnectFromBus(connectionName);
        }
        handOnEveryKey();
    }

    static inline std::atomic<Keys*> current{nullptr};

    std::unique_ptr<QDBusConnection> bus_;
    std::unique_ptr<QDBusServiceWatcher> registry_;
    bool joining_ = false;
    // Counts the joins of the bus: an answer to a question asked before the last one is void.
    std::uint64_t generation_ = 0;
    // Whether a reader listens for keys, and for any event (then the bridge holds keys); the
    // last question about each, whose answer alone counts.
    bool keysListened_ = false;
    bool eventsListened_ = false;
    std::uint64_t keysAsked_ = 0;
    std::uint64_t eventsAsked_ = 0;
    std::deque<Held> held_;
    std::uint64_t serials_ = 0;
    // The keys whose answer the wait ran out on and has not come yet, and the key asked about
    // while the registry is silent.
    std::vector<std::uint64_t> overdue_;
    // Whether the registry's last answer to a question past the wait was the call timing out.
    bool silent_ = false;
};

} // namespace

void install() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application ||
        application->findChild<Keys*>(QStringLiteral("reader-keys"), Qt::FindDirectChildrenOnly))
        return;
    // Owned by the application, so it goes with it.
    new Keys(*application);
}

} // namespace tonemoor::ReaderKeys

#include "ReaderKeys.moc"
