// Linked into every screens program: when TONEMOOR_ACCESSIBILITY_REPORT names a file, the
// program settles its windows on SIGUSR1, writes there what a screen reader reaches in its
// visible windows and the problems found (AccessibilityAudit), and then says so on standard
// error, so that a picture test can check the state it shows, and can take a picture that
// shows the windows settled.

#include "app/ui/toolkit/AccessibilityAudit.h"

#include <QApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// Carries out the layouts and repaints that are pending and waits until they have reached the
// display server: a picture taken once the report is written shows the windows laid out as
// they are now, also when a busy machine stalled the program in the middle of a layout.
void settle() {
    // A layout can post another (a scroll area fitting its grown contents); each pass sends
    // the events posted before it.
    for (int pass = 0; pass < 8; ++pass)
        QCoreApplication::sendPostedEvents();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->repaint();
    QGuiApplication::sync();
}

void writeReport(const QString& path) {
    settle();
    QByteArray text;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const auto report = tonemoor::AccessibilityAudit::walk(window);
        text += "window \"" + window->windowTitle().toUtf8() + "\"\n";
        for (const std::string& problem : report.problems)
            text += QByteArray::fromStdString(problem) + "\n";
        for (const std::string& element : report.elements)
            text += QByteArray::fromStdString(element) + "\n";
    }
    // Whole or not at all: the test reads the file as soon as it appears.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        if (file.commit())
            std::cerr << "Accessibility report written." << std::endl;
    }
}

void installReport() {
    const QString path = qEnvironmentVariable("TONEMOOR_ACCESSIBILITY_REPORT");
    if (path.isEmpty() || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [path] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        writeReport(path);
    });
    std::signal(SIGUSR1, onSignal);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installReport)
