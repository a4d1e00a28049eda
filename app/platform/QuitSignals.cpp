#include "app/platform/QuitSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace tonemoor {

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// Where the handler writes; -1 while no instance listens, when the signal is dropped.
volatile sig_atomic_t writeEnd = -1;

// Once the window has gone the program's tasks get 10 s and its stores close at once after them:
// a request to quit that comes later than this finds the ending stuck, and ends the program.
constexpr time_t endingGraceSeconds = 15;
// When the program began to end, in whole seconds of the monotonic clock; 0 before.
volatile sig_atomic_t endingSince = 0;

time_t monotonicSeconds() {
    timespec now = {};
    return ::clock_gettime(CLOCK_MONOTONIC, &now) == 0 ? now.tv_sec : 0;
}

extern "C" void onQuitSignal(int number) {
    const int savedErrno = errno;
    if (writeEnd < 0) {
        if (endingSince != 0 && monotonicSeconds() - endingSince >= endingGraceSeconds) {
            struct sigaction original = {};
            original.sa_handler = SIG_DFL;
            sigemptyset(&original.sa_mask);
            ::sigaction(number, &original, nullptr);
            // Delivered as this handler returns, with the signal's own action.
            ::raise(number);
        }
        errno = savedErrno;
        return;
    }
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
    // before its stores are closed, unless the ending is stuck: the handler stays to the
    // process's end, and so does the pipe it may be writing to this moment, lest a file that took
    // the pipe's number get the byte.
    endingSince = static_cast<sig_atomic_t>(std::max<time_t>(monotonicSeconds(), 1));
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
