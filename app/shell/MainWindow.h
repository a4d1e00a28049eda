#pragma once

#include "app/shell/root/RootWindowModel.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

class RootController;
class RootSheets;
class RootWindow;
class SettingsView;
class WindowManagerClose;

// The one main window: the root window as its content (its toolbar row holds the navigation
// title and the "Fluency & recall" button), and the sheets and prompt presented over it. Its
// pages and sheets are the real screens, so the controller's services must hold the MIDI
// service, the practice coordinator, the preferences and the clock.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1280, 860};
    static constexpr QSize minimumContentSize{760, 468};

    explicit MainWindow(RootController& root, QWidget* parent = nullptr);
    ~MainWindow() override;

    RootWindow* rootWindow() const { return rootWindow_; }
    RootSheets* sheets() const { return sheets_; }
    QWidget* settingsWindow() const;
    void showSettings();

    // A quit asked from outside the window (`request` names what asked: "SIGTERM"…) takes the
    // close button's way, the window raised first so that a question it asks is seen. Asked
    // again while that question is open, it quits, losing the results the question names.
    void closeOnRequest(const std::string& request);
    // Whether such a repeated request quit with results lost.
    bool quitLosingResults() const { return lostOnRequest_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    // A modal window presented over this one, directly or over another such window.
    bool isPresentedOver(const QWidget* window) const;
    // Takes what `window` (this one, or a sheet presented over it) shows out of reach while
    // something is presented over it, or gives it back.
    void cover(QWidget* window, bool covered);
    // Asks before a close that would lose a result; false when none would be lost.
    bool askBeforeLosingAResult();
    // What a close now would lose, as the question asks it; none when nothing.
    std::optional<RootWindowModel::QuitPrompt> unsavedResults();
    // Closes the window once this turn is over, losing what is unsaved, as `said` says on
    // standard error first.
    void closeLosingResults(const std::string& said);

    RootController& root_;
    RootWindow* rootWindow_;
    RootSheets* sheets_;
    std::unique_ptr<SettingsView> settings_;
    QList<QAction*> windowKeys_;
    // Where the keyboard was in each covered window.
    QHash<const QWidget*, QPointer<QWidget>> coveredFocus_;
    // Whether a modal window blocks this one, so that Qt would drop a close request for it.
    bool blocked_ = false;
    std::unique_ptr<WindowManagerClose> managerClose_;
    // The learner answered that the result may be lost.
    bool loseUnsavedResult_ = false;
    // The request from outside that last closed the window, and whether its repetition quit
    // with results lost.
    std::string outsideRequest_;
    bool lostOnRequest_ = false;
    // Whether the close under way was asked from outside.
    bool closingOnRequest_ = false;
};

} // namespace tonemoor
