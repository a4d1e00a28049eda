#pragma once

#include <QMainWindow>

class QLabel;
class QAction;

namespace tonemoor {

class RootController;
class RootSheets;
class RootWindow;
class A50BorderedButton;

// The one main window: the root window as its content, a toolbar with the navigation title and
// the "Fluency & recall" button, and the sheets and prompt presented over it.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1280, 860};
    static constexpr QSize minimumContentSize{760, 468};

    explicit MainWindow(RootController& root, QWidget* parent = nullptr);

    RootWindow* rootWindow() const { return rootWindow_; }
    RootSheets* sheets() const { return sheets_; }
    QLabel* navigationTitle() const { return navigationTitle_; }
    A50BorderedButton* programmeButton() const { return programmeButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshToolbar();

    RootController& root_;
    RootWindow* rootWindow_;
    RootSheets* sheets_;
    QLabel* navigationTitle_;
    A50BorderedButton* programmeButton_;
    QAction* programmeAction_;
};

} // namespace tonemoor
