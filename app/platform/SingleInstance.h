#pragma once

#include "core/base/FileLock.h"
#include "core/base/Files.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace tonemoor {

// One running copy of Tonemoor per data root: two copies would share the learner's stores and
// files. The running copy holds a lock on a file in the data root itself, whatever temporary
// folder it was given, and listens on a local socket named after the data root, through which
// a second start asks it to raise its window.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        run,     // this copy runs: it holds the data root and answers later starts
        raised,  // another copy runs on the data root and has been asked to raise its window
        refused, // another copy holds the data root and cannot be reached to raise its window
    };

    // The socket's name: the same data root always gives the same name, another root another.
    static QString serverName(const std::filesystem::path& dataRoot);

    explicit SingleInstance(const std::filesystem::path& dataRoot, QObject* parent = nullptr);

    // Takes the data root before anything else touches it. A second copy neither opens nor
    // writes anything in the data root. A lock that cannot be taken for another reason than a
    // running copy (a data folder that cannot be written, say) leaves the program guarded by
    // the socket alone rather than stopped; `unguardedReason` then says why. A socket that
    // cannot be made leaves later starts unanswered, not refused.
    Claim claim();
    const std::optional<std::string>& unguardedReason() const { return unguardedReason_; }

    // The data root's lock, handed to a holder that keeps it until the process ends: the
    // stores and files the program still closes after its window are the data root's too.
    std::optional<Files::FileLock> takeHold() { return std::exchange(hold_, std::nullopt); }

signals:
    // A later start asked for the running window.
    void raiseRequested();

private:
    // Whether a copy listening on the socket answered, and was so asked to raise its window.
    bool askRunningCopy() const;

    std::filesystem::path dataRoot_;
    QString name_;
    QLocalServer server_;
    std::optional<Files::FileLock> hold_;
    std::optional<std::string> unguardedReason_;
};

} // namespace tonemoor
