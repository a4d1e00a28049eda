#include "app/platform/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tonemoor {

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// Where the handler writes; -1 while no instance listens, when the signal is dropped.
volatile sig_atomic_t writeEnd = -1;

extern "C" void onQuitSignal(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds requests enough to end the program: this one may go.
    if (::write(writeEnd, &byte, 1) < 0) {
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default action: the program ends as it did before
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    writeEnd = pipe_[1];
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        struct sigaction current = {};
        if (::sigaction(handled[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        // Calls the signal interrupts go on, rather than fail with EINTR wherever it lands.
        action.sa_flags = SA_RESTART;
        ::sigaction(handled[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    // The program is on its way out, and a request that comes now is dropped rather than end it
    // before its stores are closed: the handler stays to the process's end, and so does the pipe
    // it may be writing to this moment, lest a file that took the pipe's number get the byte.
    writeEnd = -1;
    notifier_.reset();
}

std::string QuitSignals::name(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}

void QuitSignals::readPipe() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(pipe_[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
}

} // namespace tonemoor
