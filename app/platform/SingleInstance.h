#pragma once

#include "core/base/FileLock.h"
#include "core/base/Files.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// One running copy of Tonemoor per data root: two copies would share the learner's stores and
// files. The running copy holds locks on the data root itself and a file in it, whatever
// temporary folder it was given, and listens on a local socket named after the data root, through which
// a second start asks it to raise its window.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        run,      // this copy runs: it holds the data root and answers later starts
        raised,   // another copy runs on the data root and has been asked to raise its window
        refused,  // another copy holds the data root and cannot be reached to raise its window
        unusable, // this copy can neither open nor write the data root: nothing can run on it
    };

    // The socket's name: the same data root always gives the same name, another root another.
    static QString serverName(const std::filesystem::path& dataRoot);

    explicit SingleInstance(const std::filesystem::path& dataRoot, QObject* parent = nullptr);

    // Takes the data root before anything else touches it. A second copy writes nothing in the
    // data root. A data root this copy may not open, read or write (its permissions, a disk
    // that is only read, something else in its place) is `unusable`, whatever else runs, and
    // `unusable()` says what is wrong with it. Locks the system does not offer there (a
    // network share without them) leave the program guarded by the socket alone rather than
    // stopped; `unguardedReason` then says why. A socket that cannot be made leaves later
    // starts unanswered, not refused.
    Claim claim();
    const std::optional<std::string>& unguardedReason() const { return unguardedReason_; }

    // What makes the data root unusable, as the system reports it: the folder, or a file in it
    // (`isFile`) that the program cannot do without.
    struct Unusable {
        std::filesystem::path folder;
        int systemCode = 0; // errno
        std::string description;
        bool isFile = false;
    };
    const std::optional<Unusable>& unusable() const { return unusable_; }

    // A link at `folder` that leads to no folder (a disk not connected, or round in a loop);
    // none for anything else.
    static std::optional<Unusable> brokenLink(const std::filesystem::path& folder);
    // The first of `items` (stores, their logs, the data root's folders) that exists and that
    // this copy may not read and write: a start that ran on would offer lessons whose results
    // fail to save. None when it may use them all.
    static std::optional<Unusable> firstUnwritable(const std::vector<std::filesystem::path>& items);

    // What holds the data root: a lock on the lock file, which a network share keeps between
    // computers, and one on the data root folder itself, which no removal or replacement of
    // that file undoes. Either keeps a second copy out.
    struct Hold {
        std::optional<Files::FileLock> file;
        std::optional<Files::FolderLock> folder;
        bool holdsAny() const { return file || folder; }
    };

    // Once the window has closed, the copy may still be ending its work for a while: later
    // starts are no longer sent to a window that is gone, but find the data root held and say so.
    void stopAnswering() { server_.close(); }

    // The data root's locks, handed to a holder that keeps them until the process ends: the
    // stores and files the program still closes after its window are the data root's too.
    Hold takeHold() { return std::exchange(hold_, {}); }

signals:
    // A later start asked for the running window. One that came before anything was connected
    // here (while the window was still being built) is told to the first connection.
    void raiseRequested();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    // Whether a copy listening on the socket answered, and was so asked to raise its window.
    bool askRunningCopy() const;

    std::filesystem::path dataRoot_;
    QString name_;
    QLocalServer server_;
    Hold hold_;
    std::optional<std::string> unguardedReason_;
    std::optional<Unusable> unusable_;
    bool raiseWaiting_ = false;
};

} // namespace tonemoor
