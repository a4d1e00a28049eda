#include "app/platform/SingleInstance.h"

#include "core/base/ContentHash.h"
#include "core/base/DataRoot.h"

#include <QLocalSocket>

namespace tonemoor {

namespace {

// Long enough for a running copy busy on its GUI thread to accept; a socket nobody listens
// on refuses at once.
constexpr int answerMilliseconds = 2'000;

} // namespace

QString SingleInstance::serverName(const std::filesystem::path& dataRoot) {
    const std::filesystem::path root = Files::resolved(dataRoot);
    const std::string digest =
        ContentHash::sha256Hex((root.empty() ? dataRoot : root).lexically_normal().native());
    return QString::fromStdString("tonemoor-" + digest.substr(0, 24));
}

SingleInstance::SingleInstance(const std::filesystem::path& dataRoot, QObject* parent)
    : QObject(parent), dataRoot_(dataRoot), name_(serverName(dataRoot)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // What a later start sends is not read: a connection only ever asks for the window.
        while (QLocalSocket* connection = server_.nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            connection->disconnectFromServer();
            emit raiseRequested();
        }
    });
}

bool SingleInstance::askRunningCopy() const {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (!probe.waitForConnected(answerMilliseconds))
        return false;
    probe.disconnectFromServer();
    return true;
}

SingleInstance::Claim SingleInstance::claim() {
    // Each lock is tried on its own: one that cannot be had for another reason than a running
    // copy (something else in the lock file's place, a share that locks no folders) leaves the
    // other to hold the data root. The folder comes first, so that a copy kept out by it makes
    // no lock file where one was taken away.
    std::optional<std::string> problem;
    bool heldElsewhere = false;
    const auto attempt = [&](auto& lock, const auto& take) {
        if (heldElsewhere)
            return;
        try {
            lock = take();
            heldElsewhere = !lock;
        } catch (const FileError& error) {
            problem = error.description();
        }
    };
    try {
        // Only a first start makes the folder; later ones merely open it.
        Files::makeFolders(dataRoot_);
        attempt(hold_.folder, [&] { return Files::FolderLock::tryExclusive(dataRoot_); });
        attempt(hold_.file, [&] { return Files::FileLock::tryExclusive(dataRoot_ / DataRoot::lockName); });
    } catch (const FileError& error) {
        problem = error.description();
    }
    if (heldElsewhere) {
        hold_ = {};
        return askRunningCopy() ? Claim::raised : Claim::refused;
    }
    if (!hold_.holdsAny())
        unguardedReason_ = problem;
    // A copy of an earlier release holds no lock but answers on the socket.
    if (askRunningCopy()) {
        hold_ = {};
        return Claim::raised;
    }
    // A socket a crashed copy left behind answers nobody; it is taken over.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(name_);
    return Claim::run;
}

} // namespace tonemoor
