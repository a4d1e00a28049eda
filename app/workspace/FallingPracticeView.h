#pragma once

// A track's player notes falling onto a drawing of the A50's 37 keys in step
// with the audio engine's clock, with the rows that ask for the A50's layout, a
// hand legend, the live feedback line and the next notes. Under reduced motion,
// or with the static note lane chosen, a still timing lane redrawn four times a
// second takes the moving stage's place.
//
// Each frame asks the engine once for the score position (pulled from the
// take's host-time anchor, never accumulated), so a late frame never drifts;
// the frame clock runs only while the engine plays. Held keys, feedback and
// layout changes repaint at once.

#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/workspace/FallingPracticeModel.h"
#include "app/workspace/FallingStageRenderer.h"
#include "app/workspace/PracticeEnvironment.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tonemoor {

class A50LayoutSelector;
class FrameClock;
class SymbolView;
class TrackTimingLane;

// The moving stage and the keyboard under it, one picture inside one rounded outline. The
// stage is copied from strips of notes painted ahead and mended where its list differs; the
// keyboard's picture is drawn again only when what it shows changes.
class FallingStageCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit FallingStageCanvas(FallingPracticeModel& model, QWidget* parent = nullptr);

    void setKeyboard(const A50KeyboardDiagram& diagram);
    const A50KeyboardDiagram& keyboard() const { return keyboard_; }
    // The colour behind the picture's rounded corners.
    void setBackground(const QColor& colour);
    // The stage's list as last painted.
    const StageDisplayList& displayList() const { return list_; }
    // Repaints the stage part only, or the keyboard part only.
    void updateStage();
    void updateKeyboard();

    double stageHeight() const;
    double preferredStageHeight() const;
    QRect stageRect() const;
    QRect keyboardRect() const;
    // How many times the keyboard's picture was drawn afresh.
    int keyboardRenders() const { return renderer_.keyboardRenders(); }

    // The parts of the picture that meet `dirty`, into a painter at the canvas's origin, as
    // paintEvent does.
    void render(QPainter& painter, const QRect& dirty);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FallingPracticeModel& model_;
    FallingStageRenderer renderer_;
    StageDisplayList list_;
    A50KeyboardDiagram keyboard_;
    std::vector<QRectF> keyboardChanged_; // areas of the keyboard's picture, since it was last drawn
};

class FallingPracticeView final : public QWidget {
    Q_OBJECT

public:
    // The engine must outlive the view.
    FallingPracticeView(TrackDefinition track, MetronomeAudioCheck& audio, PracticeEnvironment environment,
                        FallingPracticeOptions options = {}, QWidget* parent = nullptr);
    ~FallingPracticeView() override;

    FallingPracticeModel& model() { return *model_; }
    const FallingPracticeModel& model() const { return *model_; }
    // The caller's choices changed: stage height, preview beat, expected keys…
    void setOptions(FallingPracticeOptions options);
    // Where the focus goes from Confirm once the layout is confirmed: where the learner acts
    // next (a lesson's or a player's primary action, waited for while it is disabled for the
    // moment). None: "Changed?", shown in Confirm's place.
    void setAfterConfirm(QWidget* control);

    FallingStageCanvas* canvas() const { return canvas_; }
    TrackTimingLane* lane() const { return lane_; }
    FrameClock& frameClock() const { return *frameClock_; }
    // The keyboard as it is drawn under the stage or the lane now.
    A50KeyboardDiagram keyboardDiagram() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshHeader();
    void refreshClocks();
    void refreshKeyboard();
    void placeKeyboardReading();
    void refreshNextNotes();
    void refreshStatic();
    void frame();

    PracticeEnvironment environment_;
    FallingPracticeModel* model_;
    FrameClock* frameClock_;
    FrameClock* nextNotesClock_;
    bool refreshDue_ = false;
    bool keyboardDue_ = false;

    // Layout header, compact.
    QWidget* compactRow_;
    QLabel* compactTitle_;
    QPushButton* compactChange_;
    A50LayoutSelector* compactSelector_;
    QPushButton* compactConfirm_;
    QCheckBox* compactToggle_;
    // Layout header, stacked.
    QWidget* fullHeader_;
    QLabel* warning_;
    QWidget* selectorRow_;
    A50LayoutSelector* selector_;
    QPushButton* confirm_;
    QCheckBox* illustrate_;
    QLabel* offlineCaption_;
    QWidget* alignedRow_;
    QLabel* aligned_;
    QPushButton* change_;

    // Live presentation.
    QWidget* liveSection_;
    FallingStageCanvas* canvas_;
    QLabel* unmapped_;
    QWidget* legend_;
    std::vector<QWidget*> legendEntries_;

    // Static presentation.
    QWidget* staticSection_;
    QScrollArea* laneScroll_;
    TrackTimingLane* lane_;
    QLabel* currentBeat_;
    QLabel* targetsHidden_;
    A50KeyboardDiagramView* staticKeyboard_;

    // What assistive technology reads of the keyboard the live stage draws.
    A50KeyboardDiagramView* keyboardReading_;
    QWidget* feedbackRow_;
    SymbolView* feedbackSymbol_;
    QLabel* feedback_;
    QLabel* nextNotes_;
};

} // namespace tonemoor
