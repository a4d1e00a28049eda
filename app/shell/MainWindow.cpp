#include "app/shell/MainWindow.h"

#include "app/platform/WindowManagerClose.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/AlsaOutput.h"
#include "app/settings/SettingsView.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/ReadingOrder.h"
#include "app/ui/toolkit/SettingsLink.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QTimer>

#include <iostream>
#include <utility>

namespace tonemoor {

MainWindow::MainWindow(RootController& root, QWidget* parent)
    : QMainWindow(parent), root_(root), rootWindow_(new RootWindow(root, this)),
      sheets_(new RootSheets(root, this)) {
    setObjectName("main");
    setWindowTitle("Tonemoor");
    setAccessibleName("Tonemoor");
    KeyboardNavigation::followReturnOnButtons();
    FocusKeeper::install();
    ReadingOrder::install();
    rootWindow_->setMinimumSize(minimumContentSize);
    setCentralWidget(rootWindow_);
    resize(defaultSize);
    connect(&root_, &RootController::settingsRequested, this, &MainWindow::showSettings);
    SettingsLink::setOpener(*this, [this] { showSettings(); });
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
    // The desktop's usual key for a program's preferences, from any of its windows.
    auto* settings = new QAction("Settings…", this);
    settings->setObjectName("settings-action");
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings, &QAction::triggered, this, &MainWindow::showSettings);
    addAction(settings);
    // A sheet is a window of its own, where the window's keys would not reach: each modal window
    // presented over this one carries them too (see eventFilter).
    windowKeys_ = {quit, closeWindow, settings};
    qApp->installEventFilter(this);
    // Qt drops the window manager's close request while a sheet blocks the window; it is the
    // window's all the same, and closes what is open as Ctrl+W does.
    managerClose_ = std::make_unique<WindowManagerClose>(*this, [this] {
        if (!blocked_)
            return false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return true;
    });
}

MainWindow::~MainWindow() = default;

QWidget* MainWindow::settingsWindow() const {
    return settings_.get();
}

void MainWindow::showSettings() {
    if (!settings_) {
        const RootServices& services = root_.services();
        // A window of its own, as a desktop program's preferences are; it lives as long as the
        // main window and keeps its calibration state while hidden. It has no parent: a sheet
        // over this window would block every window of its family, the settings with it, and
        // the settings are asked for from inside sheets too. It closes with this window (see
        // closeEvent) and never keeps the program running on its own.
        settings_ = std::make_unique<SettingsView>(*services.midi, *services.defaults, *services.clock,
                                                   std::make_unique<AlsaOutput>());
        settings_->setAttribute(Qt::WA_QuitOnClose, false);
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
    if (watched == this || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
        if (widget->isWindow() && isPresentedOver(widget)) {
            widget->addActions(windowKeys_);
            // One that a covered page or sheet presents would be out of reach with it.
            if (!widget->isEnabled() && !widget->testAttribute(Qt::WA_ForceDisabled))
                widget->setEnabled(true);
        }
        break;
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        // A sheet with a second sheet or a prompt over it is covered as the window is.
        if (widget->isWindow() && isPresentedOver(widget))
            cover(widget, event->type() == QEvent::WindowBlocked);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        blocked_ = event->type() == QEvent::WindowBlocked;
        cover(this, blocked_);
    }
    return QMainWindow::event(event);
}

void MainWindow::cover(QWidget* window, bool covered) {
    // The window's pages, or a sheet as a whole (the modal windows it presents are enabled again
    // below).
    QWidget* content = window == this ? rootWindow_ : window;
    if (covered) {
        // A sheet or prompt over the window: what it covers is out of reach of assistive
        // technology too, whose actions the window's modality does not hold back.
        coveredFocus_.insert(window, window->focusWidget());
        // A confirmation that a page or sheet presents is its child and would go with it.
        QWidget* modal = QApplication::activeModalWidget();
        const QPointer<QWidget> modalFocus = modal ? modal->focusWidget() : nullptr;
        content->setEnabled(false);
        if (modal && !modal->isEnabled() && isPresentedOver(modal)) {
            modal->setEnabled(true);
            if (modalFocus && !modal->focusWidget())
                modalFocus->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    content->setEnabled(true);
    // Disabling took the focus; it goes back where it was unless something took it since.
    const QPointer<QWidget> focus = coveredFocus_.take(window);
    if (focus && !window->focusWidget() && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The question whether to lose a result stays until it is answered.
    if (QMessageBox* asked = sheets_->unsavedResultPrompt()) {
        event->ignore();
        asked->activateWindow();
        return;
    }
    // What is presented over the window closes first, each by its own rules: one that stays
    // (its work unsaved or saving) keeps the window open with it. One that has gone may still
    // be named the active modal window for a moment; it no longer holds the window.
    while (const QPointer<QWidget> modal = QApplication::activeModalWidget()) {
        if (!isPresentedOver(modal) || !modal->isVisible())
            break;
        if (!modal->close() || (modal && modal->isVisible())) {
            event->ignore();
            return;
        }
    }
    if (!loseUnsavedResult_) {
        // A question the learner's own close brings up was asked by no request from outside:
        // one answered earlier does not make the next signal a repetition.
        if (!closingOnRequest_)
            outsideRequest_.clear();
        if (askBeforeLosingAResult()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && settings_)
        settings_->close();
}

std::optional<RootWindowModel::QuitPrompt> MainWindow::unsavedResults() {
    PracticeSessionController* practice = root_.services().practice;
    if (!practice)
        return std::nullopt;
    RootWindowModel::UnsavedResults unsaved;
    unsaved.lesson = practice->resultHeldOnlyInMemory();
    if (const auto takes = practice->importResultsHeldOnlyInMemory()) {
        unsaved.takes = takes->count;
        unsaved.takesProblem = takes->problem;
    }
    return RootWindowModel::unsavedResultPrompt(unsaved);
}

bool MainWindow::askBeforeLosingAResult() {
    const std::optional<RootWindowModel::QuitPrompt> prompt = unsavedResults();
    if (!prompt)
        return false;
    sheets_->askBeforeQuitting(*prompt, [this, prompt = *prompt] {
        // The learner chose to lose it; whoever reads the program's output learns so too.
        closeLosingResults("tonemoor: quit with " + prompt.lost +
                           " that could not be saved: " + prompt.problem);
    });
    return true;
}

void MainWindow::closeLosingResults(const std::string& said) {
    std::cerr << said << std::endl;
    loseUnsavedResult_ = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::closeOnRequest(const std::string& request) {
    // Once the window has closed the program is ending: there is nothing left to close or show.
    if (!isVisible())
        return;
    if (QMessageBox* asked = sheets_->unsavedResultPrompt(); asked && request == outsideRequest_) {
        // Sent again while the question waits: whoever sent it means it (a session that ends
        // sends it, then ends the program whatever it answers).
        const std::optional<RootWindowModel::QuitPrompt> prompt = unsavedResults();
        lostOnRequest_ = prompt.has_value();
        asked->reject();
        closeLosingResults(prompt ? "tonemoor: " + request + " again: quit with " + prompt->lost +
                                        " that could not be saved: " + prompt->problem
                                  : "tonemoor: " + request + " again: quit.");
        return;
    }
    outsideRequest_ = request;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    {
        const QScopedValueRollback<bool> onRequest(closingOnRequest_, true);
        close();
    }
    if (!sheets_->unsavedResultPrompt())
        return;
    // Said at once: whoever sent the request may end the program before anyone answers.
    if (const std::optional<RootWindowModel::QuitPrompt> prompt = unsavedResults())
        std::cerr << "tonemoor: " << request << " asked Tonemoor to quit, but " << prompt->lost
                  << " could not be saved: " << prompt->problem
                  << " Tonemoor stays open and asks what to do in its window; another " << request
                  << " quits and loses what is not saved." << std::endl;
}

bool MainWindow::focusNextPrevChild(bool next) {
    // A control that hides or is disabled with the focus asks here too: its screen keeps the
    // focus rather than pass it on to the toolbar or the sidebar.
    return FocusKeeper::handOver(*this) || QMainWindow::focusNextPrevChild(next);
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
