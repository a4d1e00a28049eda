#include "app/lesson/LessonStageHost.h"

#include "app/lesson/LessonTexts.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/a50/A50PanelGuide.h"
#include "app/ui/a50/TeachingDiagrams.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/WorkspaceLayout.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tonemoor {

namespace {

// A vertical holder that centres its one child.
QWidget* centred(QWidget* child, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    if (child)
        column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return holder;
}

} // namespace

LessonStageHost::LessonStageHost(MetronomeAudioCheck& audio, PracticeEnvironment environment, QWidget* parent)
    : QWidget(parent), audio_(audio), environment_(environment), stack_(new QStackedLayout(this)),
      panel_(nullptr), drawing_(new A50InstrumentDrawingView), visualHolder_(nullptr),
      keyboardHolder_(nullptr), keyboard_(new A50KeyboardDiagramView) {
    setObjectName("lesson-stage");
    stack_->setContentsMargins(0, 0, 0, 0);
    // The drawing is a picture; its holder carries what a screen reader says of it.
    panel_ = new QWidget(this);
    auto* panelColumn = new QVBoxLayout(panel_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(drawing_, 1);
    panel_->setObjectName("lesson-stage-panel");
    panel_->setAccessibleName(LessonTexts::panelDrawingLabel);
    stack_->addWidget(panel_);
    visualHolder_ = centred(nullptr, this);
    visualHolder_->setObjectName("lesson-stage-visual");
    stack_->addWidget(visualHolder_);
    keyboardHolder_ = centred(keyboard_, this);
    keyboardHolder_->setObjectName("lesson-stage-keyboard");
    stack_->addWidget(keyboardHolder_);
    // Held keys light at once, without a rebuild of the screen.
    connect(&environment_.midi, &MIDIService::heldPitchesChanged, this, &LessonStageHost::showHeldKeys);
}

QWidget* LessonStageHost::current() const {
    return stack_->currentWidget();
}

QSize LessonStageHost::minimumSizeHint() const {
    const QWidget* shown = current();
    if (shown == visualHolder_ && visual_)
        return {visualWidth(), visual_->heightAt(visualWidth(), TeachingVisualView::smallestDrawingScale)};
    return shown ? shown->minimumSizeHint().expandedTo(shown->minimumSize()) : QWidget::minimumSizeHint();
}

QSize LessonStageHost::sizeHint() const {
    const QWidget* shown = current();
    if (shown == visualHolder_ && visual_)
        return {visualWidth(), visual_->heightAt(visualWidth(), 1)};
    return shown ? shown->sizeHint().expandedTo(shown->minimumSize()) : QWidget::sizeHint();
}

void LessonStageHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitVisual();
}

int LessonStageHost::visualWidth() const {
    // Centred in the stage at its own width, or the stage's when that is narrower.
    return visual_ ? std::min(visual_->sizeHint().width(), width()) : 0;
}

void LessonStageHost::fitVisual() {
    if (content_.kind != StageContent::Kind::teachingVisual || !visual_)
        return;
    // The drawings scale and the texts do not: the height is a straight line in the scale.
    const int width = visualWidth();
    const double smallest = TeachingVisualView::smallestDrawingScale;
    const int full = visual_->heightAt(width, 1);
    const int least = visual_->heightAt(width, smallest);
    double scale = 1;
    if (full > height())
        scale = full > least ? smallest + (1 - smallest) * (height() - least) / (full - least) : smallest;
    // Rounded sizes may add a point; the picture stays within the stage.
    while (scale > smallest && visual_->heightAt(width, scale) > height())
        scale -= 0.01;
    visual_->setDrawingScale(scale);
}

void LessonStageHost::setAfterConfirm(QWidget* control) {
    afterConfirm_ = control;
    if (falling_)
        falling_->setAfterConfirm(control);
}

void LessonStageHost::showContent(const StageContent& content) {
    if (hasContent_ && content == content_)
        return;
    const bool newTrack = !hasContent_ || content.kind != content_.kind || content.track != content_.track;
    const bool newVisual = !hasContent_ || content.visual != content_.visual;
    content_ = content;
    hasContent_ = true;

    switch (content_.kind) {
    case StageContent::Kind::panelDrawing:
        stack_->setCurrentWidget(panel_);
        break;
    case StageContent::Kind::teachingVisual:
        if (newVisual || !visual_) {
            delete visual_;
            visual_ = new TeachingVisualView(*content_.visual, visualHolder_);
            static_cast<QVBoxLayout*>(visualHolder_->layout())->insertWidget(1, visual_, 0, Qt::AlignHCenter);
        }
        stack_->setCurrentWidget(visualHolder_);
        fitVisual();
        break;
    case StageContent::Kind::keyboard:
        stack_->setCurrentWidget(keyboardHolder_);
        break;
    case StageContent::Kind::falling:
        if (newTrack || !falling_) {
            // A new track is a new view: its projection and lane are built for that track.
            if (falling_) {
                stack_->removeWidget(falling_);
                falling_->deleteLater();
            }
            falling_ = new FallingPracticeView(*content_.track, audio_, environment_, {}, this);
            falling_->setObjectName("lesson-stage-falling");
            falling_->setAfterConfirm(afterConfirm_);
            stack_->addWidget(falling_);
        }
        stack_->setCurrentWidget(falling_);
        break;
    }
    // Another kind may need another height of the frame around it.
    updateGeometry();
    apply();
}

void LessonStageHost::setLayout(double stageHeight, bool compact) {
    if (stageHeight == stageHeight_ && compact == compact_)
        return;
    stageHeight_ = stageHeight;
    compact_ = compact;
    apply();
}

void LessonStageHost::apply() {
    if (!hasContent_)
        return;
    if (content_.kind == StageContent::Kind::keyboard)
        showHeldKeys();
    if (content_.kind == StageContent::Kind::panelDrawing) {
        const auto guide = content_.panelControlID ? A50ControlGuide::guide(*content_.panelControlID)
                                                   : std::nullopt;
        drawing_->setDrawing(guide ? A50PanelGuide::drawing(*guide) : A50InstrumentDrawing{});
    }
    if (content_.kind == StageContent::Kind::falling && falling_) {
        FallingPracticeOptions options;
        options.loops = false;
        options.stageHeight = stageHeight_;
        // In a compact frame the notes give up height to the step's text, down to the least
        // that still shows them coming.
        options.minimumStageHeight =
            compact_ ? WorkspaceLayout::compactMinimumStageHeight : WorkspaceLayout::minimumStageHeight;
        options.showTargets = content_.showTargets;
        options.suppressNoteNames = content_.suppressNoteNames;
        options.compactPresentation = true;
        options.compactKeyboardHeight = compact_ ? compactKeyboardHeight : fallingKeyboardHeight;
        options.minimalChrome = compact_;
        options.keepsFeedbackLine = true;
        options.waitsForKeys = content_.waitsForKeys;
        options.previewBeat = content_.previewBeat;
        options.expectedPitches = content_.expectedPitches;
        falling_->setOptions(options);
    }
}

void LessonStageHost::showHeldKeys() {
    if (content_.kind != StageContent::Kind::keyboard)
        return;
    A50KeyboardDiagram diagram;
    // Held keys are placed by the layout the learner confirmed; without one the keyboard is only
    // an illustration, and lighting a key by an assumed layout could light the wrong one.
    if (content_.mappingConfirmed)
        diagram.heldPitches = environment_.midi.heldPitches();
    diagram.height = compact_ ? compactKeyboardHeight : keyboardHeight;
    diagram.mapping = content_.mapping;
    keyboard_->setDiagram(diagram);
}

} // namespace tonemoor
