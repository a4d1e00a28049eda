/*
 * Shows one falling practice view and keeps it in step with its model. The view stacks a layout
 * header, then either the live canvas or the static lane, then the feedback line and the next
 * notes. Model signals set a due flag while the frame clock runs and refresh at once while it
 * stands still; each frame settles the flags and asks for a repaint. A full refresh reads the
 * model afresh, fills the widgets and sets the clocks again. The canvas renders the stage through
 * the model only when it paints, so the model's last rendered time and counts date from the latest
 * stage paint.
 */
#include "app/workspace/FallingPracticeView.h"

#include "app/practice/midi/MIDIService.h"
#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/FrameClock.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/workspace/A50LayoutSelector.h"
#include "app/workspace/TrackTimingLane.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tonemoor {

namespace {

// The colour goes into the palette's WindowText role, which QLabel draws plain text with. Wrapping
// is on from the start, so callers whose text shares a row with buttons turn it off again.
QLabel* textLabel(QWidget* parent, int size, const QColor& colour, QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(parent);
    label->setFont(A50Visual::font(size, weight));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QPushButton* button(QWidget* parent, const char* objectName, int fontSize) {
    auto* made = new QPushButton(parent);
    made->setObjectName(QString::fromUtf8(objectName));
    made->setFont(A50Visual::font(fontSize, QFont::Medium));
    made->setCursor(Qt::PointingHandCursor);
    return made;
}

QCheckBox* toggle(QWidget* parent, const char* objectName, const char* title) {
    auto* made = new QCheckBox(QString::fromUtf8(title), parent);
    made->setObjectName(QString::fromUtf8(objectName));
    made->setAccessibleName(QString::fromUtf8(title));
    made->setFont(A50Visual::font(13));
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*made);
    return made;
}

// Rounds to the nearest nanosecond instead of cutting off: 1/60 s becomes 16,666,667 ns and 0.25 s
// becomes 250,000,000 ns.
std::chrono::nanoseconds seconds(double value) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(value * 1e9)));
}

// The legend's mark: a filled circle in the hand's colour, with the hand's
// letter.
class LegendMark final : public QWidget {
public:
    LegendMark(QColor colour, QString letter, QWidget* parent)
        : QWidget(parent), colour_(colour), letter_(std::move(letter)) {
        // The size is fixed because paintEvent draws at fixed coordinates: a circle 14 wide inside
        // a 16 by 16 square, which leaves one pixel all round for its smoothed edge.
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(1, 1, 14, 14));
        // The learner's own part comes with an empty letter and is marked by the circle alone.
        if (letter_.isEmpty())
            return;
        painter.setPen(Qt::white);
        painter.setFont(A50Visual::font(10, QFont::Black));
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, letter_);
    }

private:
    QColor colour_;
    QString letter_;
};

// Calls back whenever the watched widget moves or changes size.
class GeometryFollower final : public QObject {
public:
    // The watched widget becomes the parent, so the follower is deleted with it and needs no owner
    // elsewhere. Whatever the callback captures must stay valid as long as that widget can still
    // move or resize.
    GeometryFollower(QWidget* watched, std::function<void()> changed)
        : QObject(watched), changed_(std::move(changed)) {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            changed_();
        // Returning false lets the event go on to the watched widget, which still has to handle
        // its own move or resize.
        return false;
    }

private:
    std::function<void()> changed_;
};

} // namespace

// Canvas -----------------------------------------------------------------------------------------

FallingStageCanvas::FallingStageCanvas(FallingPracticeModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("falling-stage"));
    DrawingAccessibility::hide(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The stage takes what the keyboard leaves of the canvas: the caller's stage height at most,
// less when the window has no room for it, so the keyboard always shows whole.
double FallingStageCanvas::stageHeight() const {
    // With a canvas 424 high and a keyboard of 104 the stage gets 320. A canvas lower than the
    // keyboard gives 0, never a negative height.
    return std::max(height() - keyboard_.height, 0.0);
}

double FallingStageCanvas::preferredStageHeight() const {
    return std::max(model_.options().stageHeight, 0.0);
}

QRect FallingStageCanvas::stageRect() const {
    return QRect(0, 0, width(), static_cast<int>(std::lround(stageHeight())));
}

QRect FallingStageCanvas::keyboardRect() const {
    const QRect stage = stageRect();
    // QRect::bottom() is the last row inside the rectangle, hence the added 1: a stage 320 high
    // ends at row 319 and the keyboard starts at 320. An empty stage has its bottom at -1, which
    // puts the keyboard at 0.
    return QRect(0, stage.bottom() + 1, width(), static_cast<int>(std::lround(keyboard_.height)));
}

QSize FallingStageCanvas::sizeHint() const {
    // This height also serves as the canvas's maximum, set in the view's refresh. A stage of 320
    // over a keyboard of 104 asks for 424.
    return QSize(640, static_cast<int>(std::lround(preferredStageHeight() + keyboard_.height)));
}

// The stage is at most the caller's height and, when space runs out, no lower than the caller's
// minimum: below that the notes are drawn too small to play from.
QSize FallingStageCanvas::minimumSizeHint() const {
    // The smaller of the two heights counts, so a caller who wants a low stage is not forced up to
    // the minimum: a stage of 120 with a minimum of 200 keeps 120, while a stage of 320 may shrink
    // to 200. Negative options count as 0.
    const double minimum = std::max(model_.options().minimumStageHeight, 0.0);
    return QSize(220,
                 static_cast<int>(std::lround(std::min(preferredStageHeight(), minimum) + keyboard_.height)));
}

// Takes over a new diagram and asks for a repaint of what differs. The differing areas are also
// collected in keyboardChanged_ until the next keyboard paint, because Qt may merge several
// updates into one paint and that paint must then cover them all.
void FallingStageCanvas::setKeyboard(const A50KeyboardDiagram& diagram) {
    if (diagram == keyboard_)
        return;
    const bool resized = diagram.height != keyboard_.height;
    // The areas come from comparing the new diagram with the one still held, so this has to run
    // before keyboard_ is replaced.
    const std::vector<QRectF> changed = diagram.changedAreas(keyboard_, width());
    keyboard_ = diagram;
    // A new height changes the size hints and the row where the stage ends, so the layout must be
    // told. Areas collected so far belong to the old height, and the whole keyboard takes their
    // place.
    if (resized) {
        updateGeometry();
        keyboardChanged_ = {QRectF(0, 0, width(), keyboard_.height)};
        updateKeyboard();
        return;
    }
    // Several changes before a paint: past a few chords' worth of areas, the whole keyboard.
    if (keyboardChanged_.size() + changed.size() > 2 * A50KeyboardLayout::placements().size())
        keyboardChanged_ = {QRectF(0, 0, width(), keyboard_.height)};
    else
        keyboardChanged_.insert(keyboardChanged_.end(), changed.begin(), changed.end());
    // Only the changed keys' places on the screen, not the stretch between them.
    const QPoint top = keyboardRect().topLeft();
    QRegion region;
    // The areas are measured from the keyboard's own corner and are moved down to its place on the
    // canvas. toAlignedRect rounds outwards, so an area from 10.4 to 20.2 covers 10 to 21 and no
    // partly covered pixel is left stale.
    for (const QRectF& area : changed)
        region += area.toAlignedRect().translated(top);
    update(region);
}

void FallingStageCanvas::setBackground(const QColor& colour) {
    renderer_.setBackground(colour);
    // The whole keyboard counts as changed here, so that the next paint renders each key again
    // over the new colour and not only those whose state differs.
    keyboardChanged_ = {QRectF(0, 0, width(), keyboard_.height)};
    update();
}

void FallingStageCanvas::updateStage() {
    update(stageRect());
}

void FallingStageCanvas::updateKeyboard() {
    update(keyboardRect());
}

// Paints the parts that `dirty` touches. A key press whose areas lie within the keyboard therefore
// repaints keys without computing a stage frame, and a stage repaint leaves the collected key
// areas waiting for a paint that reaches the keyboard.
void FallingStageCanvas::render(QPainter& painter, const QRect& dirty) {
    // The density is that of the device painted on, which need not be this widget's screen when
    // the caller passes a painter of its own. The widget's own ratio serves only when the painter
    // has no device.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const QRect stage = stageRect();
    const QRect keys = keyboardRect();
    const double total = static_cast<double>(stage.height() + keys.height());
    const bool paintStage = dirty.intersects(stage);
    const bool paintKeys = dirty.intersects(keys);
    if (paintStage) {
        // This call fills list_ and updates the model's rendered time, which the motion below
        // reads, so it has to come first. Its result is not needed: without a frame the empty
        // stage is painted.
        model_.renderStage(width(), stage.height(), list_);
        const double height = stage.height();
        // The second value is the speed of the notes in pixels per second. The stage height spans
        // the lookahead, so 320 pixels over 4 seconds make 80 pixels per second.
        const StageMotion motion{model_.renderedStageTime(), height / model_.display().lookaheadSeconds};
        renderer_.paintStage(painter, list_, model_.notes().texts(), motion, total,
                             [this, height](double seconds, StageDisplayList& into) {
                                 // Pictures for other moments go through the const renderStageAt,
                                 // which leaves the model's rendered time and unmapped count as
                                 // the frame on screen set them.
                                 model_.renderStageAt(width(), height, seconds, into);
                             });
    }
    if (paintKeys) {
        renderer_.renderKeyboard([this](QPainter& keyPainter, const QRectF& frame,
                                        const QRectF& within) { keyboard_.paint(keyPainter, frame, within); },
                                 width(), stage.height(), keys.height(), ratio, keyboardChanged_);
        // The areas are cleared only once they have been rendered; cleared any earlier, changed
        // keys would go on showing their former state.
        keyboardChanged_.clear();
        renderer_.paintKeyboard(painter);
    }
}

void FallingStageCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    render(painter, event->rect());
}

// View -------------------------------------------------------------------------------------------

FallingPracticeView::FallingPracticeView(TrackDefinition track, MetronomeAudioCheck& audio,
                                         PracticeEnvironment environment, FallingPracticeOptions options,
                                         QWidget* parent)
    : QWidget(parent), environment_(environment) {
    using namespace FallingPracticeTexts;
    setObjectName(QStringLiteral("falling-practice"));
    // The model is a child of the view and is deleted with it. The audio engine and the MIDI
    // service are only referred to, so they must outlive the view.
    model_ = new FallingPracticeModel(std::move(track), audio, environment.midi, std::move(options), this);
    // The display values and the motion setting go in before any model signal is connected, so a
    // change they cause cannot start a refresh while the widgets do not exist yet.
    model_->setDisplay(PracticeDisplayValues::from(environment.display));
    model_->setReduceMotion(environment.accessibility.reducedMotion());
    frameClock_ = new FrameClock(environment.clock, this);
    nextNotesClock_ = new FrameClock(environment.clock, this);
    // The next notes have a slower clock of their own, four times a second, so that their text is
    // not laid out again with each of the sixty stage frames. The frame clock gets its interval in
    // refreshClocks, since that depends on the presentation.
    nextNotesClock_->setInterval(seconds(FallingPracticeModel::nextNotesInterval));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    // Compact layout row.
    compactRow_ = new QWidget(this);
    auto* compact = new QHBoxLayout(compactRow_);
    compact->setContentsMargins(0, 0, 0, 0);
    compact->setSpacing(10);
    compactTitle_ = textLabel(compactRow_, 15, A50Visual::ink(), QFont::Medium);
    compactTitle_->setWordWrap(false);
    compact->addWidget(compactTitle_);
    compactChange_ = button(compactRow_, "layout-changed", 13);
    compactChange_->setText(compactChanged);
    compactChange_->setAccessibleName(compactChanged);
    compact->addWidget(compactChange_);
    compactSelector_ = new A50LayoutSelector(compactRow_);
    compact->addWidget(compactSelector_);
    compactConfirm_ = button(compactRow_, "layout-confirm", 13);
    compactConfirm_->setText(compactConfirm);
    compactConfirm_->setAccessibleName(compactConfirm);
    compact->addWidget(compactConfirm_);
    compactToggle_ = toggle(compactRow_, "layout-illustrate", compactOfflineToggle);
    compact->addWidget(compactToggle_);
    compact->addStretch(1);
    column->addWidget(compactRow_);

    // Stacked layout rows.
    fullHeader_ = new QWidget(this);
    auto* full = new QVBoxLayout(fullHeader_);
    full->setContentsMargins(0, 0, 0, 0);
    full->setSpacing(6);
    warning_ = textLabel(fullHeader_, 14, A50Visual::warning());
    warning_->setText(layoutWarning);
    full->addWidget(warning_);
    selectorRow_ = new QWidget(fullHeader_);
    auto* selectorRow = new QHBoxLayout(selectorRow_);
    selectorRow->setContentsMargins(0, 0, 0, 0);
    selectorRow->setSpacing(10);
    selector_ = new A50LayoutSelector(selectorRow_);
    selectorRow->addWidget(selector_);
    confirm_ = button(selectorRow_, "layout-confirm-displayed", 13);
    confirm_->setText(confirmDisplayed);
    confirm_->setAccessibleName(confirmDisplayed);
    selectorRow->addWidget(confirm_);
    selectorRow->addStretch(1);
    full->addWidget(selectorRow_);
    illustrate_ = toggle(fullHeader_, "layout-illustrate-default", illustrateToggle);
    full->addWidget(illustrate_);
    offlineCaption_ = textLabel(fullHeader_, 12, A50Visual::secondaryInk());
    offlineCaption_->setText(offlineCaption);
    full->addWidget(offlineCaption_);
    alignedRow_ = new QWidget(fullHeader_);
    auto* alignedRow = new QHBoxLayout(alignedRow_);
    alignedRow->setContentsMargins(0, 0, 0, 0);
    alignedRow->setSpacing(10);
    aligned_ = textLabel(alignedRow_, 12, A50Visual::secondaryInk());
    aligned_->setWordWrap(false);
    alignedRow->addWidget(aligned_);
    change_ = button(alignedRow_, "layout-settings-changed", 12);
    change_->setText(settingsChanged);
    change_->setAccessibleName(settingsChanged);
    alignedRow->addWidget(change_);
    alignedRow->addStretch(1);
    full->addWidget(alignedRow_);
    column->addWidget(fullHeader_);

    // Live presentation.
    liveSection_ = new QWidget(this);
    auto* live = new QVBoxLayout(liveSection_);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(6);
    canvas_ = new FallingStageCanvas(*model_, liveSection_);
    // The stretch hands the spare height to the canvas, up to the maximum set in refresh.
    live->addWidget(canvas_, 1);
    // The canvas is one picture to assistive technology; over its keyboard lies a keyboard that
    // draws nothing and reads as the 37 keys, held and expected ones included, as everywhere else.
    keyboardReading_ = new A50KeyboardDiagramView({}, liveSection_);
    keyboardReading_->setObjectName(QStringLiteral("falling-keyboard-reading"));
    keyboardReading_->setDrawn(false);
    new GeometryFollower(canvas_, [this] { placeKeyboardReading(); });
    unmapped_ = textLabel(liveSection_, 12, A50Visual::warning());
    live->addWidget(unmapped_);
    legend_ = new QWidget(liveSection_);
    auto* legend = new QHBoxLayout(legend_);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(12);
    for (const FallingLegendEntry& entry : model_->legend()) {
        auto* item = new QWidget(legend_);
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        const QString letter = entry.role == FallingLegendEntry::Role::rightHand  ? QStringLiteral("R")
                               : entry.role == FallingLegendEntry::Role::leftHand ? QStringLiteral("L")
                                                                                  : QString();
        row->addWidget(
            new LegendMark(NoteRolePalette::color(entry.hand, model_->display().monochrome), letter, item));
        QLabel* title = textLabel(item, 12, A50Visual::ink());
        title->setWordWrap(false);
        title->setText(entry.title);
        row->addWidget(title);
        item->setProperty("role", static_cast<int>(entry.role));
        legend->addWidget(item);
        legendEntries_.push_back(item);
    }
    legend->addStretch(1);
    live->addWidget(legend_);
    column->addWidget(liveSection_, 1);

    // Static presentation.
    staticSection_ = new QWidget(this);
    auto* still = new QVBoxLayout(staticSection_);
    still->setContentsMargins(0, 0, 0, 0);
    still->setSpacing(6);
    laneScroll_ = new QScrollArea(staticSection_);
    laneScroll_->setObjectName(QStringLiteral("falling-static-lane"));
    laneScroll_->setFrameShape(QFrame::NoFrame);
    // The lane takes the width of the scroll area, so it needs to scroll only vertically and the
    // horizontal bar can stay off.
    laneScroll_->setWidgetResizable(true);
    laneScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    laneScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lane_ = new TrackTimingLane(environment.display,
                                std::make_shared<const TrackTimingLaneNotes>(
                                    std::make_shared<const TrackDefinition>(model_->track())),
                                laneScroll_);
    laneScroll_->setWidget(lane_);
    // The lane's height is its preferred one; it gives way, scrolling, when the window is short.
    laneScroll_->setMinimumHeight(48);
    laneScroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    still->addWidget(laneScroll_);
    currentBeat_ = textLabel(staticSection_, 12, A50Visual::secondaryInk());
    still->addWidget(currentBeat_);
    targetsHidden_ = textLabel(staticSection_, 13, A50Visual::secondaryInk());
    targetsHidden_->setText(targetsHidden);
    still->addWidget(targetsHidden_);
    staticKeyboard_ = new A50KeyboardDiagramView({}, staticSection_);
    still->addWidget(staticKeyboard_);
    column->addWidget(staticSection_);

    // Live feedback and next notes.
    feedbackRow_ = new QWidget(this);
    feedbackRow_->setObjectName(QStringLiteral("falling-feedback"));
    auto* feedback = new QHBoxLayout(feedbackRow_);
    feedback->setContentsMargins(0, 0, 0, 0);
    feedback->setSpacing(6);
    feedbackSymbol_ = new SymbolView("checkmark.circle", 16, A50Visual::ink(), feedbackRow_);
    feedback->addWidget(feedbackSymbol_);
    feedback_ = textLabel(feedbackRow_, 15, A50Visual::ink());
    // One line, whatever the sentence: the row's room is kept for it before it first shows (see
    // refresh), and a second line would take its room from the stage all the same.
    feedback_->setWordWrap(false);
    // With an ignored width the sentence does not count towards the row's width, so a long one is
    // cut off at the edge and does not widen the window.
    feedback_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The row is as high as the taller of the text line and the 16 pixel symbol: a font 19 high
    // gives 19, one 14 high gives 16.
    feedbackRow_->setFixedHeight(std::max(feedback_->fontMetrics().height(), 16));
    feedback->addWidget(feedback_, 1);
    column->addWidget(feedbackRow_);
    nextNotes_ = textLabel(this, 12, A50Visual::secondaryInk());
    nextNotes_->setObjectName(QStringLiteral("falling-next-notes"));
    nextNotes_->setAccessibleName(nextNotesLabel);
    column->addWidget(nextNotes_);
    column->addStretch(0);

    // Confirm and "Changed?" take each other's places: a quick second press is no press on the
    // one shown in place of the other, and the focus goes over to it (to the selector from
    // "Changed?"). The rows take each other's places as the frame changes arrangement.
    for (QWidget* control : {static_cast<QWidget*>(compactConfirm_), static_cast<QWidget*>(confirm_),
                             static_cast<QWidget*>(compactChange_), static_cast<QWidget*>(change_)})
        new PressGate(*control);
    // Without a control of the caller's, focus goes from each confirm button to the change button
    // that replaces it.
    setAfterConfirm(nullptr);
    FocusKeeper::declareSuccessor(*compactChange_, compactSelector_);
    FocusKeeper::declareSuccessor(*change_, selectorRow_);
    FocusKeeper::declareSuccessor(*compactRow_, fullHeader_);
    FocusKeeper::declareSuccessor(*fullHeader_, compactRow_);

    // The learner's actions.
    const auto choose = [this](const A50PanelMapping& mapping) { model_->setSelectedPanelMapping(mapping); };
    connect(compactSelector_, &A50LayoutSelector::mappingChosen, this, choose);
    connect(selector_, &A50LayoutSelector::mappingChosen, this, choose);
    connect(compactConfirm_, &QPushButton::clicked, this, [this] { model_->confirmSelectedMapping(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { model_->confirmSelectedMapping(); });
    connect(compactChange_, &QPushButton::clicked, this, [this] { model_->clearConfirmedMapping(); });
    connect(change_, &QPushButton::clicked, this, [this] { model_->clearConfirmedMapping(); });
    // toggled also fires when code sets the box, which is why refreshHeader blocks the signals of
    // both boxes while it copies the model's state into them.
    connect(compactToggle_, &QCheckBox::toggled, this,
            [this](bool on) { model_->setOfflineIllustration(on); });
    connect(illustrate_, &QCheckBox::toggled, this, [this](bool on) { model_->setOfflineIllustration(on); });

    // What moves it.
    connect(frameClock_, &FrameClock::frame, this, [this] { frame(); });
    connect(nextNotesClock_, &FrameClock::frame, this, [this] { refreshNextNotes(); });
    // While the frame clock runs, every change waits for the next frame, which comes within
    // 1/60 s: a thousand key events a second then cost sixty paints, not a thousand. While it
    // stands still, a change shows at once.
    connect(model_, &FallingPracticeModel::changed, this, [this] {
        if (frameClock_->isRunning())
            refreshDue_ = true;
        else
            refresh();
    });
    connect(model_, &FallingPracticeModel::stageChanged, this, [this] {
        // The clocks come first, because what changed may have started or stopped the take. Only
        // then is it known whether a coming frame will repaint the stage or it has to be asked for
        // here.
        refreshClocks();
        if (!frameClock_->isRunning())
            canvas_->updateStage();
    });
    connect(model_, &FallingPracticeModel::heldKeysChanged, this, [this] {
        if (frameClock_->isRunning())
            keyboardDue_ = true;
        else
            refreshKeyboard();
    });
    connect(&environment.display, &DisplaySettings::changed, this,
            [this] { model_->setDisplay(PracticeDisplayValues::from(environment_.display)); });
    connect(&environment.accessibility, &AccessibilityPreferences::changed, this,
            [this] { model_->setReduceMotion(environment_.accessibility.reducedMotion()); });
    // The first refresh comes after all widgets and connections exist, as it touches every
    // section. It also settles which sections are visible before the view is first shown.
    refresh();
}

FallingPracticeView::~FallingPracticeView() = default;

void FallingPracticeView::setOptions(FallingPracticeOptions options) {
    model_->setOptions(std::move(options));
}

// Names the control that gets the focus once a confirm button disappears, for the compact and the
// full header alike. Null restores the default, the change button in the same header.
void FallingPracticeView::setAfterConfirm(QWidget* control) {
    FocusKeeper::declareSuccessor(*compactConfirm_, control ? control : compactChange_);
    FocusKeeper::declareSuccessor(*confirm_, control ? control : change_);
}

void FallingPracticeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // isVisible() already gives the new state when Qt delivers a show or hide event, so the clocks
    // can be set from it. A hidden view thus runs neither clock, even in the middle of a take.
    refreshClocks();
}

void FallingPracticeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refreshClocks();
}

A50KeyboardDiagram FallingPracticeView::keyboardDiagram() const {
    return model_->keyboard();
}

// Only the keyboard of the current presentation gets the diagram. The other keeps an old one until
// refresh switches presentation and calls this again, so comparisons must use the shown keyboard,
// as frame() does.
void FallingPracticeView::refreshKeyboard() {
    const A50KeyboardDiagram diagram = keyboardDiagram();
    if (model_->livePresentation()) {
        canvas_->setKeyboard(diagram);
        keyboardReading_->setDiagram(diagram);
        placeKeyboardReading();
    } else {
        staticKeyboard_->setDiagram(diagram);
    }
}

void FallingPracticeView::placeKeyboardReading() {
    // keyboardRect is in the canvas's coordinates; adding the canvas's position turns it into
    // those of the live section, the parent of both widgets.
    keyboardReading_->setGeometry(canvas_->keyboardRect().translated(canvas_->pos()));
    keyboardReading_->raise();
}

void FallingPracticeView::refreshHeader() {
    const FallingLayoutHeader header = model_->header();
    using Control = FallingLayoutHeader::Control;
    compactRow_->setVisible(header.compact);
    fullHeader_->setVisible(!header.compact);
    if (header.compact) {
        compactTitle_->setText(header.title);
        compactChange_->setVisible(header.control == Control::changeButton);
        compactSelector_->setVisible(header.control == Control::selectorAndConfirm);
        compactConfirm_->setVisible(header.control == Control::selectorAndConfirm);
        compactToggle_->setVisible(header.control == Control::illustrationToggle);
    } else {
        warning_->setVisible(header.warning.has_value());
        selectorRow_->setVisible(header.control == Control::selectorAndConfirm);
        illustrate_->setVisible(header.control == Control::illustrationToggle);
        offlineCaption_->setVisible(header.control == Control::illustrationToggle);
        alignedRow_->setVisible(header.control == Control::changeButton);
        // Only the alignment caption varies and is copied. The offline caption was set once in the
        // constructor and is merely shown or hidden.
        if (header.captionIsAlignment && header.caption)
            aligned_->setText(*header.caption);
    }
    // Both selectors follow the model, the hidden one too, so a switch between compact and full
    // header shows the same choice.
    compactSelector_->setMapping(model_->selectedPanelMapping());
    selector_->setMapping(model_->selectedPanelMapping());
    {
        // Without the blockers setChecked would emit toggled and call back into the model from
        // within a refresh that the model itself may have started.
        const QSignalBlocker compactBlock(compactToggle_);
        const QSignalBlocker fullBlock(illustrate_);
        compactToggle_->setChecked(model_->offlineIllustration());
        illustrate_->setChecked(model_->offlineIllustration());
    }
}

void FallingPracticeView::refreshClocks() {
    // Both clocks need a visible view and an engine that runs and is not paused. The frame clock
    // then ticks every 1/60 s live or every 0.25 s for the static lane, and the second clock runs
    // only if the next notes are shown.
    const bool moving = isVisible() && !model_->redrawPaused();
    frameClock_->setInterval(seconds(model_->redrawInterval()));
    frameClock_->setRunning(moving);
    nextNotesClock_->setRunning(moving && model_->showsNextNotes());
    // Changes that waited for a frame show now that no frame will come.
    if (!moving && (refreshDue_ || keyboardDue_))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // This runs later from the event loop, and the clock may have started again by
                // then. The flags are left set in that case, and the next frame does the work.
                if (frameClock_->isRunning())
                    return;
                // A full refresh includes the keyboard, so at most one of the two is run even when
                // both flags are set.
                if (refreshDue_)
                    refresh();
                else if (keyboardDue_)
                    refreshKeyboard();
                refreshDue_ = keyboardDue_ = false;
            },
            Qt::QueuedConnection);
}

void FallingPracticeView::refreshNextNotes() {
    const std::optional<FallingNextNotes> line = model_->nextNotes();
    nextNotes_->setVisible(line.has_value());
    if (!line)
        return;
    nextNotes_->setText(line->text);
    AccessibleText::setDescription(*nextNotes_, line->accessibleValue);
    const QFontMetrics metrics(nextNotes_->font());
    // Caps the label at the permitted number of lines plus 2 pixels of slack: with a line spacing
    // of 15 and 3 lines that is 47. Longer text is cut off and does not push the rest of the
    // column down.
    nextNotes_->setMaximumHeight(metrics.lineSpacing() * line->maximumLines + 2);
}

// Runs on every static frame as well as in refresh, so the lane and the beat text follow the
// clock. Without a lane the inputs and the height stay as they were, hidden, and the beat text is
// hidden too.
void FallingPracticeView::refreshStatic() {
    const FallingStaticLane still = model_->staticLane();
    laneScroll_->setVisible(still.lane.has_value());
    targetsHidden_->setVisible(still.hiddenText.has_value());
    if (still.lane) {
        lane_->setInputs(*still.lane);
        // At most the lane's own height; less, scrolling, when the window has no room for it.
        laneScroll_->setMaximumHeight(static_cast<int>(std::lround(still.scrollHeight)));
    }
    currentBeat_->setVisible(still.lane && still.currentBeat);
    if (still.currentBeat)
        currentBeat_->setText(*still.currentBeat);
}

// Brings the whole view up to date from the model. Both flags are cleared first, as this covers
// all that was waiting and refreshClocks at the end would otherwise queue the same work again.
void FallingPracticeView::refresh() {
    refreshDue_ = false;
    keyboardDue_ = false;
    const bool live = model_->livePresentation();
    refreshHeader();
    liveSection_->setVisible(live);
    staticSection_->setVisible(!live);
    if (live) {
        // The count behind this warning comes from the last painted stage, so the text reflects
        // that frame and not the repaint requested at the end of this method.
        const std::optional<QString> unmapped = model_->unmappedWarning();
        unmapped_->setVisible(unmapped.has_value());
        if (unmapped)
            unmapped_->setText(*unmapped);
        legend_->setVisible(model_->showsLegend());
    } else {
        refreshStatic();
    }
    refreshKeyboard();
    if (live) {
        // This has to follow refreshKeyboard, because the size hint includes the height of the
        // keyboard just set. Capping the canvas here keeps the stage from growing past the height
        // the caller asked for.
        canvas_->setMaximumHeight(canvas_->sizeHint().height());
        canvas_->updateGeometry();
    }

    // The line first shows in the middle of a take; were its room taken then, the stage would
    // shrink and the keys the learner plays to would jump. So it is kept wherever the line may show.
    QSizePolicy feedbackPolicy = feedbackRow_->sizePolicy();
    feedbackPolicy.setRetainSizeWhenHidden(live && model_->hasFeedbackLine());
    feedbackRow_->setSizePolicy(feedbackPolicy);
    const std::optional<FallingFeedbackLine> feedback = model_->feedbackLine();
    feedbackRow_->setVisible(feedback.has_value());
    if (feedback) {
        feedback_->setText(feedback->sentence);
        AccessibleText::setName(*feedback_, feedback->sentence);
        feedbackSymbol_->setSymbol(feedback->symbol);
    }
    refreshNextNotes();
    refreshClocks();
    canvas_->updateStage();
}

// One tick of the frame clock. However many changes arrived since the last tick, they cost a
// single refresh here, or a keyboard refresh if only keys changed.
void FallingPracticeView::frame() {
    if (refreshDue_) {
        refreshDue_ = false;
        keyboardDue_ = false;
        refresh();
    } else {
        // Keys turn expected as their notes reach the hit line, without any other change.
        const bool live = model_->livePresentation();
        // The diagram is derived anew on each frame and compared with the one on show, so a frame
        // in which no key changes its look repaints no keys.
        if (keyboardDue_ || keyboardDiagram() != (live ? canvas_->keyboard() : staticKeyboard_->diagram()))
            refreshKeyboard();
        keyboardDue_ = false;
    }
    // The presentation is asked for again because the refresh above may have followed a change of
    // it. The live stage needs only a repaint, since it reads its time while painting; the static
    // lane must first be given new inputs.
    if (model_->livePresentation()) {
        canvas_->updateStage();
        return;
    }
    refreshStatic();
    lane_->canvas()->update();
}

} // namespace tonemoor
