#include "app/shell/MainWindow.h"

#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"

namespace tonemoor {

MainWindow::MainWindow(RootController& root, QWidget* parent)
    : QMainWindow(parent), root_(root), rootWindow_(new RootWindow(root, this)),
      sheets_(new RootSheets(root, this)) {
    setObjectName("main");
    setWindowTitle("Tonemoor");
    setAccessibleName("Tonemoor");
    rootWindow_->setMinimumSize(minimumContentSize);
    setCentralWidget(rootWindow_);
    resize(defaultSize);
    connect(&root_, &RootController::settingsRequested, this, &MainWindow::showSettings);
}

void MainWindow::showSettings() {
    // The settings screen is not part of this build; its window says so.
    if (!settings_) {
        auto* settings = new PendingSheet(this, "settings-window", "Settings",
                                          "The keyboard's channel, timing calibration and sound.",
                                          "The settings window is not part of this build yet.", [] {});
        settings->setWindowModality(Qt::NonModal);
        settings_ = settings;
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Sheets are presented over a window that is there.
    sheets_->refresh();
    root_.startUp();
}

} // namespace tonemoor
