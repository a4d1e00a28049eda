/*
 * Shows a file by a D-Bus call to the desktop's file manager, and opens the containing folder when
 * the bus is off or absent or the call fails. The call is asynchronous, so reveal returns before
 * it is known which of the two happened.
 */
#include "app/ui/toolkit/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>

namespace tonemoor {

DesktopFileManager::DesktopFileManager(OpenFolder openFolder, bool askBus, QObject* parent)
    : QObject(parent), openFolder_(openFolder ? std::move(openFolder) : OpenFolder([](const QUrl& folder) {
                                       QDesktopServices::openUrl(folder);
                                   })),
      askBus_(askBus) {}

QUrl DesktopFileManager::fileUrl(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.lexically_normal().string()));
}

QUrl DesktopFileManager::folderUrl(const std::filesystem::path& file) {
    // Normalised before the parent is taken: "/m/a/../b.mid" becomes "/m/b.mid", whose folder is
    // "/m". This works on the text alone and resolves no symbolic links.
    return fileUrl(file.lexically_normal().parent_path());
}

void DesktopFileManager::reveal(const std::filesystem::path& file) {
    const QUrl folder = folderUrl(file);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!askBus_ || !bus.isConnected()) {
        openFolder_(folder);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{fileUrl(file).toString()} << QString();
    // As a child of this object the watcher goes with it, so no reply arrives after destruction.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    // The folder is captured by value because reveal has returned by the time the reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        // Deleted later because its own signal is still running, and the next line still reads it.
        watcher->deleteLater();
        if (watcher->isError())
            openFolder_(folder);
    });
}

} // namespace tonemoor
