/*
 * Takes reduced motion and increased contrast from the environment or, where that says nothing,
 * from the desktop over D-Bus. followDesktop() applies the overrides first, then starts a watcher
 * for the rest. The watcher's first reads and later change signals both end in apply(), which
 * calls the public setters, so screens hear of either through changed(). Replies to the reads come
 * through the event loop, after followDesktop() has returned.
 */
#include "app/ui/toolkit/AccessibilityPreferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <optional>

namespace tonemoor {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString accessibilityGroup = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrastKey = QStringLiteral("high-contrast");

// "1" or "0" in the variable; none when it is unset or says anything else.
std::optional<bool> environmentOverride(const char* name) {
    const QByteArray value = qgetenv(name);
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return std::nullopt;
}

// The portal wraps each value read in one more variant than it sends in change signals.
QVariant unwrapped(QVariant value) {
    // Peeling until no wrapper is left lets reads and change signals share this function.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Reads the two desktop settings once, then follows their changes. Calls never wait: a desktop
// without the portal simply never answers with a value.
class DesktopSettingsWatcher final : public QObject {
    Q_OBJECT

public:
    // The preferences are the parent and delete this watcher, so it does not outlive the reference
    // it holds.
    DesktopSettingsWatcher(AccessibilityPreferences& preferences, bool followMotion, bool followContrast)
        : QObject(&preferences), preferences_(preferences), followMotion_(followMotion),
          followContrast_(followContrast) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // Subscribed before the first read, so a change between the two is not missed. The slot is
        // found by its text, so the parameter types here and in its declaration must stay alike.
        bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)));
        if (followMotion_)
            read(interfaceGroup, animationsKey);
        if (followContrast_)
            read(accessibilityGroup, highContrastKey);
    }

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        apply(group, key, unwrapped(value.variant()));
    }

private:
    void read(const QString& group, const QString& key) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
        message << group << key;
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
            // The watcher is still emitting finished here, so its deletion waits until control is
            // back in the event loop.
            watcher->deleteLater();
            const QDBusPendingReply<QVariant> reply = *watcher;
            if (!reply.isError())
                apply(group, key, unwrapped(reply.value()));
        });
    }

    void apply(const QString& group, const QString& key, const QVariant& value) {
        // An invalid variant would read as false, which for the animations setting would switch
        // reduced motion on.
        if (value.userType() != QMetaType::Bool)
            return;
        // The two settings are opposites: animations true means reduced motion false.
        if (followMotion_ && group == interfaceGroup && key == animationsKey)
            preferences_.setReducedMotion(!value.toBool());
        else if (followContrast_ && group == accessibilityGroup && key == highContrastKey)
            preferences_.setIncreasedContrast(value.toBool());
    }

    AccessibilityPreferences& preferences_;
    bool followMotion_;
    bool followContrast_;
};

} // namespace

void AccessibilityPreferences::setReducedMotion(bool reduced) {
    if (reducedMotion_ == reduced)
        return;
    // Stored before the signal, so a listener that reads the preference gets the new value.
    reducedMotion_ = reduced;
    emit changed();
}

void AccessibilityPreferences::setIncreasedContrast(bool increased) {
    if (increasedContrast_ == increased)
        return;
    increasedContrast_ = increased;
    emit changed();
}

void AccessibilityPreferences::followDesktop() {
    // A second call would add a second watcher beside the first.
    if (following_)
        return;
    following_ = true;
    const auto motion = environmentOverride("TONEMOOR_REDUCED_MOTION");
    const auto contrast = environmentOverride("TONEMOOR_INCREASED_CONTRAST");
    if (motion)
        setReducedMotion(*motion);
    if (contrast)
        setIncreasedContrast(*contrast);
    // With TONEMOOR_REDUCED_MOTION at "1" and the other variable unset, the watcher gets false and
    // true: it follows contrast alone, and the desktop cannot undo the override.
    if (!motion || !contrast)
        new DesktopSettingsWatcher(*this, !motion, !contrast);
}

} // namespace tonemoor

#include "AccessibilityPreferences.moc"
