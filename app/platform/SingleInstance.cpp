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
    try {
        // Only a first start makes the folder and the file; later ones merely open the file.
        Files::makeFolders(dataRoot_);
        hold_ = Files::FileLock::tryExclusive(dataRoot_ / DataRoot::lockName);
        if (!hold_)
            return askRunningCopy() ? Claim::raised : Claim::refused;
    } catch (const FileError& error) {
        unguardedReason_ = error.description();
    }
    // A copy of an earlier release holds no lock but answers on the socket.
    if (askRunningCopy()) {
        hold_.reset();
        return Claim::raised;
    }
    // A socket a crashed copy left behind answers nobody; it is taken over.
    QLocalServer::removeServer(name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(name_);
    return Claim::run;
}

} // namespace tonemoor
