#pragma once

// The lesson player's stage: the drawn A50 for panel steps, a step's teaching visual, the
// keyboard with the keys held now, or the falling notes. The widget of a kind is kept while
// the kind and its track stay, and only told what changed.

#include "app/lesson/LessonScreenContent.h"
#include "app/workspace/PracticeEnvironment.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace tonemoor {

class A50InstrumentDrawingView;
class A50KeyboardDiagramView;
class FallingPracticeView;
class MetronomeAudioCheck;
class TeachingVisualView;

class LessonStageHost final : public QWidget {
    Q_OBJECT

public:
    static constexpr double keyboardHeight = 104;
    static constexpr double compactKeyboardHeight = 68;
    static constexpr double fallingKeyboardHeight = 90;

    LessonStageHost(MetronomeAudioCheck& audio, PracticeEnvironment environment, QWidget* parent = nullptr);

    void showContent(const StageContent& content);
    // Where the focus goes from the layout's Confirm (see FallingPracticeView::setAfterConfirm),
    // for every falling view the stage holds.
    void setAfterConfirm(QWidget* control);
    // From the workspace frame on every layout pass.
    void setLayout(double stageHeight, bool compact);

    StageContent::Kind kind() const { return content_.kind; }
    QWidget* current() const;
    FallingPracticeView* fallingView() const { return falling_; }
    A50KeyboardDiagramView* keyboardView() const { return keyboard_; }
    A50InstrumentDrawingView* panelView() const { return drawing_; }

    // What the kind on show needs and asks for, not the largest of every kind the stage has
    // held. A teaching visual needs its drawings at their smallest.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    void showHeldKeys();
    // The teaching visual's drawings scaled to the stage's height, no larger than their own size.
    void fitVisual();
    // The width the stage gives the teaching visual.
    int visualWidth() const;

    MetronomeAudioCheck& audio_;
    PracticeEnvironment environment_;
    StageContent content_;
    bool hasContent_ = false;
    double stageHeight_ = 120;
    bool compact_ = false;
    QStackedLayout* stack_;
    QWidget* panel_;
    A50InstrumentDrawingView* drawing_;
    QWidget* visualHolder_;
    TeachingVisualView* visual_ = nullptr;
    QWidget* keyboardHolder_;
    A50KeyboardDiagramView* keyboard_;
    FallingPracticeView* falling_ = nullptr;
    QPointer<QWidget> afterConfirm_;
};

} // namespace tonemoor
