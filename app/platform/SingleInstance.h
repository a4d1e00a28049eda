#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>

namespace tonemoor {

// One running copy of Tonemoor per data root: two copies would share the learner's stores and
// files. The first copy listens on a local socket named after its data root; a second start
// finds it there, asks it to raise its window, and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The socket's name: the same data root always gives the same name, another root another.
    static QString serverName(const std::filesystem::path& dataRoot);

    explicit SingleInstance(const std::filesystem::path& dataRoot, QObject* parent = nullptr);

    // True when this copy is to run, and from now on answers later starts; false when another
    // copy runs on the same data root, which has been asked to raise its window. A socket that
    // cannot be made leaves the program unguarded rather than stopped.
    bool claim();

signals:
    // A later start asked for the running window.
    void raiseRequested();

private:
    QString name_;
    QLocalServer server_;
};

} // namespace tonemoor
