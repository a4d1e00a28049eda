#pragma once

// The full-window frame of every screen on which the learner plays: a header
// with the way back, the title and phase, the A50's connection and the Options
// popover; the caller's stage beside (wide) or below (stacked) the scrolling
// teaching column; and the action area at the bottom. It owns the practice
// shortcuts: Return and Space run the primary action, Escape closes the popover
// first and otherwise pauses; neither reaches into a text field's typing.

#include "app/workspace/PracticeEnvironment.h"
#include "app/workspace/WorkspaceLayout.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace tonemoor {

class Popover;
class PracticeDisplayOptions;
class PressGate;

class LessonWorkspaceView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* defaultCloseLabel = "Lessons";

    // Called on every layout pass with the stage height and whether the frame is
    // compact, so the caller's stage follows the frame without being rebuilt.
    using StageLayout = std::function<void(double stageHeight, bool compact)>;

    // The frame takes the three widgets; `teaching` and `actions` stay for its
    // life.
    LessonWorkspaceView(PracticeEnvironment environment, QWidget* stage, StageLayout layoutStage,
                        QWidget* teaching, QWidget* actions, QWidget* parent = nullptr);
    ~LessonWorkspaceView() override;

    void setTitle(const QString& title);
    void setPhase(const QString& phase);
    void setCloseLabel(const QString& label);
    void setCloseAction(std::function<void()> close);
    // Empty: Return and Space, or Escape, do nothing beyond being consumed as the
    // rules say.
    void setPrimaryKeyAction(std::function<void()> action);
    void setPauseKeyAction(std::function<void()> action);
    // While true, Return and Space do nothing (a dialog of the caller is
    // showing).
    void setShortcutsBlocked(bool blocked);
    // The gate of the caller's primary button: Return and Space on the frame are presses on it.
    void setPrimaryGate(PressGate* gate);
    // Where the focus goes when the frame first shows: `widget`, or while it cannot take it the
    // stage's first control; the frame itself when none.
    void setFirstFocus(QWidget* widget);

    // The arrangement of the last layout pass.
    const WorkspaceLayout& arrangement() const { return arrangement_; }
    bool showingOptions() const;
    void setShowingOptions(bool showing);
    // Whether keyboard focus is inside the frame.
    bool workspaceFocused() const;

    // Scrolls the teaching area so that `widget`, a part of the teaching view, shows from its top
    // (a take's verdict), and keeps it there as the area is laid out again, until the learner
    // scrolls.
    void revealInTeaching(QWidget* widget);

    QWidget* stage() const { return stage_; }
    QWidget* teaching() const { return teaching_; }
    QWidget* actions() const { return actions_; }

signals:
    // "Advanced settings…" in the Options popover; the settings open through the application's
    // settings link as well.
    void advancedSettingsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    // The height below which the stage would no longer show what it needs.
    int stageMinimumHeight() const;
    // The height the stage asks for, when it says.
    std::optional<int> stagePreferredHeight() const;
    // The teaching view's whole height, padding included, at the strip's width `width`.
    int teachingContentHeight(int width) const;
    void revealNow();
    void refreshConnection();
    bool handleKey(QKeyEvent* event);

    PracticeEnvironment environment_;
    QWidget* stage_;
    StageLayout layoutStage_;
    QWidget* teaching_;
    QWidget* actions_;

    QWidget* header_;
    QPushButton* closeButton_;
    QLabel* title_;
    QLabel* phase_;
    QPushButton* connection_;
    QPushButton* options_;
    QPointer<Popover> popover_;
    PracticeDisplayOptions* displayOptions_ = nullptr;
    QWidget* main_;
    QScrollArea* teachingScroll_;
    QWidget* actionArea_;
    QVBoxLayout* actionLayout_;

    std::function<void()> close_;
    std::function<void()> primaryKeyAction_;
    std::function<void()> pauseKeyAction_;
    bool shortcutsBlocked_ = false;
    QPointer<PressGate> primaryGate_;
    QPointer<QWidget> firstFocus_;
    // The first focus (or the frame itself) takes the focus the first time it is there to take it.
    void takeFirstFocus();
    bool tookFirstFocus_ = false;
    WorkspaceLayout arrangement_ = WorkspaceLayout::measure(0, 0);
    bool arranged_ = false;
    int arrangedStageMinimum_ = 0;
    std::optional<int> arrangedStagePreferred_;
    int arrangedTeachingContent_ = 0;
    QPointer<QWidget> revealing_;
};

} // namespace tonemoor
