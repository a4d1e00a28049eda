#include "app/shell/MainWindow.h"

#include "app/practice/engine/AlsaOutput.h"
#include "app/settings/SettingsView.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"
#include "app/ui/KeyboardNavigation.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

namespace tonemoor {

MainWindow::MainWindow(RootController& root, QWidget* parent)
    : QMainWindow(parent), root_(root), rootWindow_(new RootWindow(root, this)),
      sheets_(new RootSheets(root, this)) {
    setObjectName("main");
    setWindowTitle("Tonemoor");
    setAccessibleName("Tonemoor");
    KeyboardNavigation::followReturnOnButtons();
    rootWindow_->setMinimumSize(minimumContentSize);
    setCentralWidget(rootWindow_);
    resize(defaultSize);
    connect(&root_, &RootController::settingsRequested, this, &MainWindow::showSettings);
    // The start-up's workers would compete with the first frame for the processor and the
    // memory map, so they begin once it is there.
    connect(rootWindow_, &RootWindow::firstFrameShown, this, [this] { root_.startUp(); });

    // The desktop's usual keys: Ctrl+Q quits from any of the program's windows, Ctrl+W closes
    // this one, which with it being the only one quits too.
    auto* quit = new QAction("Quit Tonemoor", this);
    quit->setObjectName("quit-action");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
    addAction(quit);
    auto* closeWindow = new QAction("Close window", this);
    closeWindow->setObjectName("close-window-action");
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);
    // A sheet is a window of its own, where the window's keys would not reach: each modal window
    // presented over this one carries them too (see eventFilter).
    windowKeys_ = {quit, closeWindow};
    qApp->installEventFilter(this);
    // The desktop's usual key for a program's preferences, from any of its windows.
    auto* settings = new QAction("Settings…", this);
    settings->setObjectName("settings-action");
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings, &QAction::triggered, this, &MainWindow::showSettings);
    addAction(settings);
}

void MainWindow::showSettings() {
    if (!settings_) {
        const RootServices& services = root_.services();
        // A window of its own, as a desktop program's preferences are; it lives as long as the
        // main window and keeps its calibration state while hidden.
        settings_ = new SettingsView(*services.midi, *services.defaults, *services.clock,
                                     std::make_unique<AlsaOutput>(), {}, this);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

bool MainWindow::isPresentedOver(const QWidget* window) const {
    // Only through modal windows: a window of its own, such as the settings, keeps its own keys.
    while (window && window != this) {
        if (!window->isModal())
            return false;
        const QWidget* parent = window->parentWidget();
        window = parent ? parent->window() : nullptr;
    }
    return window == this;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto* shown = static_cast<QWidget*>(watched);
        if (shown->isWindow() && isPresentedOver(shown))
            shown->addActions(windowKeys_);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // What is presented over the window closes first, each by its own rules: one that stays
    // (its work unsaved or saving) keeps the window open with it.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (!isPresentedOver(modal))
            break;
        if (!modal->close() || modal == QApplication::activeModalWidget()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Sheets are presented over a window that is there.
    sheets_->refresh();
    // Started once the first frame is there (see the constructor), or soon after the show if
    // the window never paints.
    QTimer::singleShot(1000, this, [this] { root_.startUp(); });
}

} // namespace tonemoor
