#pragma once

// The full-window practice frame for music outside the lesson path, as the MIDI
// practice screens show it: the falling view in compact presentation as the
// stage, the teaching column (objective, status, the last take's result, the
// latest loop pass, a panel change to confirm), and the caller's controls above
// a seek row. It starts and scores nothing itself.

#include "app/workspace/PracticeEnvironment.h"
#include "app/workspace/PracticeWorkspaceModel.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace tonemoor {

class Disclosure;
class FallingPracticeView;
class FrameClock;
class LessonResultPanel;
class LessonWorkspaceView;

class PracticeWorkspaceView final : public QWidget {
    Q_OBJECT

public:
    // Takes the caller's controls, shown above the seek row. The engine must
    // outlive the view.
    PracticeWorkspaceView(PracticeWorkspaceInputs inputs, MetronomeAudioCheck& audio,
                          PracticeEnvironment environment, QWidget* controls, QWidget* parent = nullptr);
    ~PracticeWorkspaceView() override;

    PracticeWorkspaceModel& model() { return *model_; }
    // The caller's choices changed; the track stays.
    void setInputs(PracticeWorkspaceInputs inputs);

    LessonWorkspaceView* frame() const { return frame_; }
    FallingPracticeView* fallingView() const { return falling_; }
    QSlider* seekSlider() const { return slider_; }
    QLabel* barLabel() const { return bar_; }
    FrameClock& seekClock() const { return *seekClock_; }

signals:
    void advancedSettingsRequested();

private:
    void refresh();
    void refreshSeekRow();
    void layoutStage(double stageHeight, bool compact);

    PracticeEnvironment environment_;
    PracticeWorkspaceModel* model_;
    FallingPracticeView* falling_;
    LessonWorkspaceView* frame_;
    FrameClock* seekClock_;
    double stageHeight_ = 320;
    bool compact_ = false;
    // The take's result last shown, so that only a new one is brought into view.
    std::optional<PracticeWorkspaceResult> shownResult_;
    std::optional<QString> shownStatus_; // none before the first refresh

    QLabel* objective_;
    QLabel* status_;
    QWidget* resultGroup_;
    LessonResultPanel* result_;
    Disclosure* details_;
    QLabel* detailsText_;
    QLabel* loopPass_;
    QWidget* panelGroup_;
    QLabel* panelText_;
    QPushButton* panelConfirm_;
    QLabel* bar_;
    QSlider* slider_;
};

} // namespace tonemoor
