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
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Sheets are presented over a window that is there.
    sheets_->refresh();
    root_.startUp();
}

} // namespace tonemoor
