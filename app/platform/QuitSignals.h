#pragma once

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

namespace tonemoor {

// The signals that ask a program to end (SIGTERM from a session or a service manager, SIGINT
// from a terminal's Ctrl+C, SIGHUP from a closed terminal), handed to the GUI thread as
// `received`, so that they take the window's own way out rather than end the program where it
// stands. The handler only writes the signal's number to a pipe, all it may safely do; a
// signal the program was started with ignored (as nohup does) stays ignored. One at a time in
// a process; once it has gone, those signals are dropped until the process ends, so that the
// work of ending is not cut short, unless that work has taken over 15 s and is stuck: then one
// ends the program.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // "SIGTERM", "SIGINT", "SIGHUP".
    static std::string name(int signal);

signals:
    void received(int signal);

private:
    void readPipe();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tonemoor
