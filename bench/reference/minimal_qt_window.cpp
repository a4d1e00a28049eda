// The smallest Qt 6 Widgets program with a main window, started as the start-up benchmark
// starts Tonemoor: the side-by-side reference for how fast a window can appear here.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Minimal Qt window");
    window.setCentralWidget(new QLabel("Hello"));
    window.resize(1280, 860);
    window.show();
    return QApplication::exec();
}
