#pragma once

// The engineering count-in and timing check: plays a count-in and clicks (with optional
// backing) on an engine of its own while the learner plays the step's track, shows the scored
// preview, the playhead and the last live key, and runs a preview of the whole lesson's flow
// beside it. Nothing is saved.

#include "app/practice/engine/OutputBackend.h"
#include "app/settings/EngineeringTiming.h"
#include "app/workspace/PracticeEnvironment.h"
#include "core/base/PreferenceStore.h"
#include "core/model/AssessmentProfileDefinition.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tonemoor {

class FallingPracticeView;
class MetronomeAudioCheck;

class EngineeringTimingView final : public QWidget {
    Q_OBJECT

public:
    // The environment's services and `preferences` (mix levels, saved calibration; may be
    // none) must outlive the view. The engine plays through `output`.
    EngineeringTimingView(PracticeEnvironment environment, std::unique_ptr<OutputBackend> output,
                          const PreferenceStore* preferences, TrackDefinition track, AudioMediaMap mediaAssets,
                          AssessmentProfileDefinition profile, LessonDefinition lesson, QWidget* parent = nullptr);
    ~EngineeringTimingView() override;

    MetronomeAudioCheck& audio() const { return *audio_; }
    const EngineeringTimingState& state() const { return state_; }
    QDialog* focusedSheet() const { return sheet_; }

    // The controls' actions.
    void play();
    void stop();
    void applyRunAction(EngineeringTiming::RunAction action);
    void openFocusedKeyboard();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct Controls;
    Controls* makeControls(QWidget* parent, QVBoxLayout* layout, const char* prefix);
    void refresh();
    void refreshControls(Controls& controls);
    void connectionChanged();

    PracticeEnvironment environment_;
    std::unique_ptr<MetronomeAudioCheck> audio_;
    TrackDefinition track_;
    AudioMediaMap mediaAssets_;
    AssessmentProfileDefinition profile_;
    LessonDefinition lesson_;
    EngineeringTimingState state_;
    bool wasConnected_;
    QTimer* timer_;

    std::unique_ptr<Controls> controls_;
    std::unique_ptr<Controls> sheetControls_;
    QWidget* panelBox_;
    QLabel* panelHeading_;
    QLabel* panelInstructions_;
    QLabel* panelFeedback_;
    QLabel* panelInterruption_;
    QLabel* panelHint_;
    QPushButton* panelButton_;
    QPushButton* begin_;
    QWidget* result_;
    QLabel* resultTitle_;
    QLabel* resultFeedback_;
    QLabel* resultAccuracy_;
    QLabel* currentBeat_;
    QLabel* lastKey_;
    QPointer<QDialog> sheet_;
    QLabel* sheetResult_ = nullptr;
};

} // namespace tonemoor
