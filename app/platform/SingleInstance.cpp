#include "app/platform/SingleInstance.h"

#include "core/base/ContentHash.h"
#include "core/base/DataRoot.h"

#include <QLocalSocket>
#include <QMetaMethod>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
            if (isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::raiseRequested)))
                emit raiseRequested();
            else
                raiseWaiting_ = true;
        }
    });
}

void SingleInstance::connectNotify(const QMetaMethod& signal) {
    if (signal != QMetaMethod::fromSignal(&SingleInstance::raiseRequested) ||
        !std::exchange(raiseWaiting_, false))
        return;
    // Told once the connection is made, not from within it.
    QMetaObject::invokeMethod(this, &SingleInstance::raiseRequested, Qt::QueuedConnection);
}

bool SingleInstance::askRunningCopy() const {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (!probe.waitForConnected(answerMilliseconds))
        return false;
    probe.disconnectFromServer();
    return true;
}

std::optional<SingleInstance::Unusable> SingleInstance::brokenLink(const std::filesystem::path& folder) {
    struct stat link {};
    if (::lstat(folder.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return std::nullopt;
    struct stat target {};
    if (::stat(folder.c_str(), &target) == 0 || (errno != ENOENT && errno != ELOOP))
        return std::nullopt;
    const int code = errno;
    return Unusable{folder, code,
                    "The folder \u201c" + folder.string() + "\u201d is a link that leads to no folder. (" +
                        std::generic_category().message(code) + ")"};
}

std::optional<SingleInstance::Unusable>
SingleInstance::firstUnwritable(const std::vector<std::filesystem::path>& items) {
    for (const std::filesystem::path& item : items) {
        struct stat status {};
        if (::stat(item.c_str(), &status) != 0)
            continue; // made when first needed, in a folder already found writable
        const bool isFolder = S_ISDIR(status.st_mode);
        const int wanted = isFolder ? R_OK | W_OK | X_OK : R_OK | W_OK;
        if (::faccessat(AT_FDCWD, item.c_str(), wanted, AT_EACCESS) == 0 ||
            (errno != EACCES && errno != EPERM && errno != EROFS))
            continue;
        const int code = errno;
        return Unusable{item, code,
                        std::string(isFolder ? "The folder" : "The file") + " \u201c" + item.string() +
                            "\u201d cannot be read and written. (" + std::generic_category().message(code) +
                            ")",
                        !isFolder};
    }
    return std::nullopt;
}

SingleInstance::Claim SingleInstance::claim() {
    // Each lock is tried on its own: one that cannot be had for another reason than a running
    // copy (something else in the lock file's place, a share that locks no folders) leaves the
    // other to hold the data root. The folder comes first, so that a copy kept out by it makes
    // no lock file where one was taken away. A folder this copy may not open at all is no
    // place to run, whether or not another copy holds it.
    std::optional<std::string> problem;
    bool heldElsewhere = false;
    const auto refusesThisCopy = [&](const FileError& error) {
        const int code = error.systemCode();
        if (code != EACCES && code != EPERM && code != EROFS && code != ENOTDIR)
            return false;
        unusable_ = Unusable{error.path(), code, error.description()};
        return true;
    };
    // A link in the folder's place that leads nowhere (a disk not connected) or round in a loop
    // leaves no folder to make or hold there.
    if ((unusable_ = brokenLink(dataRoot_)))
        return Claim::unusable;
    try {
        // Only a first start makes the folder; later ones merely open it.
        Files::makeFolders(dataRoot_);
        hold_.folder = Files::FolderLock::tryExclusive(dataRoot_);
        heldElsewhere = !hold_.folder;
    } catch (const FileError& error) {
        if (refusesThisCopy(error))
            return Claim::unusable;
        problem = error.description();
    }
    if (!heldElsewhere) {
        try {
            hold_.file = Files::FileLock::tryExclusive(dataRoot_ / DataRoot::lockName);
            heldElsewhere = !hold_.file;
        } catch (const FileError& error) {
            problem = error.description();
        }
    }
    if (heldElsewhere) {
        hold_ = {};
        return askRunningCopy() ? Claim::raised : Claim::refused;
    }
    // A folder that opens but cannot be written (its permissions, a disk that is only read)
    // would let nothing be saved: the stores, the course and the learner's files all live there.
    if (::faccessat(AT_FDCWD, dataRoot_.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const int code = errno;
        hold_ = {};
        unusable_ = Unusable{dataRoot_, code,
                             "The folder \u201c" + dataRoot_.string() + "\u201d cannot be written. (" +
                                 std::generic_category().message(code) + ")"};
        return Claim::unusable;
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
