#include "app/workspace/PracticeWorkspaceView.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/FrameClock.h"
#include "app/ui/toolkit/SliderAccessibility.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// The seek slider moves in hundredths of a beat.
constexpr double sliderStepsPerBeat = 100;

QLabel* textLabel(QWidget* parent, int size, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setFont(A50Visual::font(size));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

PracticeWorkspaceView::PracticeWorkspaceView(PracticeWorkspaceInputs inputs, MetronomeAudioCheck& audio,
                                             PracticeEnvironment environment, QWidget* controls,
                                             QWidget* parent)
    : QWidget(parent), environment_(environment) {
    using namespace PracticeWorkspaceTexts;
    setObjectName(QStringLiteral("practice-workspace"));
    model_ = new PracticeWorkspaceModel(std::move(inputs), audio, environment.midi, this);
    const PracticeWorkspaceInputs& given = model_->inputs();

    falling_ = new FallingPracticeView(given.track, audio, environment,
                                       model_->stageOptions(stageHeight_, compact_));

    // Teaching column.
    auto* teaching = new QWidget;
    auto* column = new QVBoxLayout(teaching);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    objective_ = textLabel(teaching, 16, A50Visual::ink());
    column->addWidget(objective_);
    status_ = textLabel(teaching, 14, A50Visual::secondaryInk());
    status_->setObjectName(QStringLiteral("workspace-status"));
    column->addWidget(status_);
    resultGroup_ = new QWidget(teaching);
    auto* resultColumn = new QVBoxLayout(resultGroup_);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(8);
    result_ = new LessonResultPanel(QString(), QString(), false, std::nullopt, resultGroup_);
    resultColumn->addWidget(result_);
    details_ = new Disclosure(QString::fromUtf8(details), resultGroup_);
    details_->setObjectName(QStringLiteral("workspace-result-details"));
    detailsText_ = textLabel(details_, 13, A50Visual::secondaryInk());
    details_->setContent(detailsText_);
    resultColumn->addWidget(details_);
    column->addWidget(resultGroup_);
    loopPass_ = textLabel(teaching, 14, A50Visual::ink());
    loopPass_->setObjectName(QStringLiteral("workspace-loop-pass"));
    column->addWidget(loopPass_);
    panelGroup_ = new QWidget(teaching);
    auto* panel = new QVBoxLayout(panelGroup_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    panelText_ = textLabel(panelGroup_, 14, A50Visual::ink());
    panel->addWidget(panelText_);
    panelConfirm_ = new QPushButton(QString::fromUtf8(checkedA50), panelGroup_);
    panelConfirm_->setObjectName(QStringLiteral("workspace-panel-confirm"));
    panelConfirm_->setAccessibleName(QString::fromUtf8(checkedA50));
    panelConfirm_->setMinimumHeight(44);
    panel->addWidget(panelConfirm_, 0, Qt::AlignLeft);
    column->addWidget(panelGroup_);

    // Actions: the caller's controls over the seek row.
    auto* actions = new QWidget;
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    actionColumn->setSpacing(5);
    if (controls)
        actionColumn->addWidget(controls);
    auto* seekRow = new QHBoxLayout;
    seekRow->setSpacing(12);
    bar_ = textLabel(actions, 13, A50Visual::ink());
    bar_->setObjectName(QStringLiteral("workspace-bar"));
    bar_->setWordWrap(false);
    // Wide enough for four-digit bars, so the slider does not shift as the number
    // grows.
    bar_->setMinimumWidth(QFontMetrics(bar_->font()).horizontalAdvance(QStringLiteral("Bar 0000")));
    seekRow->addWidget(bar_);
    slider_ = new QSlider(Qt::Horizontal, actions);
    slider_->setObjectName(QStringLiteral("workspace-seek"));
    slider_->setAccessibleName(QString::fromUtf8(seekLabel));
    slider_->setRange(0, static_cast<int>(std::lround(model_->contentEndBeat() * sliderStepsPerBeat)));
    seekRow->addWidget(slider_, 1);
    actionColumn->addLayout(seekRow);

    frame_ = new LessonWorkspaceView(
        environment, falling_, [this](double height, bool compact) { layoutStage(height, compact); },
        teaching, actions, this);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(frame_);
    frame_->setShortcutsBlocked(false);
    frame_->setCloseAction([this] { model_->close(); });

    seekClock_ = new FrameClock(environment.clock, this);
    seekClock_->setInterval(std::chrono::milliseconds(100));

    connect(slider_, &QSlider::sliderMoved, this,
            [this](int position) { model_->dragSeek(position / sliderStepsPerBeat); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { model_->commitSeek(); });
    // A key or the wheel moves a whole bar (Page Up and Page Down several): a step of the
    // slider's own, a hundredth of a beat, would snap back to the bar it left.
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        std::int64_t bars = 0;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            bars = 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            bars = -1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            bars = PracticeWorkspaceModel::barsPerPage;
            break;
        case QAbstractSlider::SliderPageStepSub:
            bars = -PracticeWorkspaceModel::barsPerPage;
            break;
        case QAbstractSlider::SliderMove:
            // The wheel; a drag moves the slider with its handle down.
            if (slider_->isSliderDown() || slider_->sliderPosition() == slider_->value())
                return;
            bars = slider_->sliderPosition() > slider_->value() ? 1 : -1;
            break;
        default:
            return;
        }
        const std::int64_t bar = model_->barAt(slider_->value() / sliderStepsPerBeat) + bars;
        slider_->setSliderPosition(
            static_cast<int>(std::lround(model_->barStartBeat(bar) * sliderStepsPerBeat)));
    });
    // Read as the bar the row shows.
    SliderAccessibility::present(
        *slider_,
        {[this](int position) {
             return static_cast<double>(model_->shownBar(model_->barAt(position / sliderStepsPerBeat)));
         },
         [this](double shown) {
             const double bar = std::clamp(std::round(shown) - model_->shownBar(1) + 1, 1.0,
                                           static_cast<double>(model_->lastBar()));
             return static_cast<int>(
                 std::lround(model_->barStartBeat(static_cast<std::int64_t>(bar)) * sliderStepsPerBeat));
         },
         1});
    // Keys and the wheel move the slider without a drag: each such move is a
    // whole seek.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        if (slider_->isSliderDown())
            return;
        model_->dragSeek(position / sliderStepsPerBeat);
        model_->commitSeek();
    });
    connect(panelConfirm_, &QPushButton::clicked, this, [this] { model_->confirmPanelAction(); });
    connect(seekClock_, &FrameClock::frame, this, &PracticeWorkspaceView::refreshSeekRow);
    connect(model_, &PracticeWorkspaceModel::changed, this, &PracticeWorkspaceView::refresh);
    connect(frame_, &LessonWorkspaceView::advancedSettingsRequested, this,
            &PracticeWorkspaceView::advancedSettingsRequested);
    refresh();
}

PracticeWorkspaceView::~PracticeWorkspaceView() = default;

void PracticeWorkspaceView::setInputs(PracticeWorkspaceInputs inputs) {
    model_->setInputs(std::move(inputs));
    refresh();
}

void PracticeWorkspaceView::layoutStage(double stageHeight, bool compact) {
    stageHeight_ = stageHeight;
    compact_ = compact;
    falling_->setOptions(model_->stageOptions(stageHeight, compact));
}

void PracticeWorkspaceView::refreshSeekRow() {
    // The slider reads the same bar as its value: told as its description too, each move was
    // told twice.
    bar_->setText(model_->barText());
    slider_->setEnabled(model_->sliderEnabled());
    if (!slider_->isSliderDown()) {
        const QSignalBlocker block(slider_);
        slider_->setValue(static_cast<int>(std::lround(model_->sliderValue() * sliderStepsPerBeat)));
    }
}

void PracticeWorkspaceView::refresh() {
    const PracticeWorkspaceInputs& inputs = model_->inputs();
    frame_->setTitle(inputs.title);
    frame_->setPhase(inputs.phase);
    frame_->setCloseLabel(inputs.closeLabel);
    frame_->setPrimaryKeyAction(inputs.primaryKeyAction);
    frame_->setPauseKeyAction(inputs.pauseKeyAction);
    objective_->setText(inputs.objective);
    const QString status = model_->statusLine();
    status_->setText(status);
    // While the take waits for keys, its line says whose turn it is and when every key is found:
    // a screen reader says each new one, wherever the focus is. The line the screen opens with
    // is read with the screen.
    if (shownStatus_ && status != *shownStatus_ && inputs.waitsForKeys && !status.isEmpty())
        LiveStatusAnnouncer::of(*this).announce(status);
    shownStatus_ = status;

    const std::optional<PracticeWorkspaceResult> result = model_->result();
    resultGroup_->setVisible(result.has_value());
    if (result) {
        result_->setResult(result->title, result->summary, result->passed, std::nullopt);
        detailsText_->setText(result->details);
        // A take has just ended: its verdict is what the learner looks for, also where the
        // teaching strip of a small window is only a few lines high, and what a screen reader
        // says, once, wherever the focus is.
        if (result != shownResult_) {
            frame_->revealInTeaching(resultGroup_);
            LiveStatusAnnouncer::of(*this).announce(result->title + QStringLiteral(". ") + result->summary);
        }
    }
    shownResult_ = result;
    const std::optional<QString> pass = model_->latestLoopPass();
    loopPass_->setVisible(pass.has_value());
    loopPass_->setText(pass.value_or(QString()));
    const std::optional<PracticeWorkspacePanelAction> action = model_->pendingPanelAction();
    panelGroup_->setVisible(action.has_value());
    if (action)
        panelText_->setText(action->text);

    falling_->setOptions(model_->stageOptions(stageHeight_, compact_));
    refreshSeekRow();
    seekClock_->setRunning(model_->audio().isRunning() && !model_->audio().isPaused());
}

} // namespace tonemoor
