/*
 * Runs a timed check through an audio engine of its own and shows its progress and result, with a
 * preview of the lesson flow beside it. MIDI events go to audio_, which reports back through
 * signals, and a timer ticks it. Published assessments pass into state_, and refresh then redraws
 * the widgets from audio_ and state_. The controls can exist twice, in the view and in a focused
 * sheet, both acting on the one engine and the one state. The engine is stopped when the A50
 * disconnects, when the application hides the view and when the view is destroyed.
 */
#include "app/settings/EngineeringTimingView.h"

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/midi/MIDIService.h"
#include "app/settings/SettingsLook.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/workspace/FallingPracticeView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tonemoor {

namespace ET = EngineeringTiming;

namespace {

// The flow preview's panel: a light translucent fill in a rounded rectangle.
class PanelBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The labels and the button are child widgets and are painted after this, so the fill stays
    // behind them.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, QColor(0, 0, 0, 13));
    }
};

// The title doubles as the accessible name; code that changes the text later has to update both,
// as refresh does for panelButton_.
QPushButton* button(QWidget* parent, const char* title, const QString& objectName) {
    auto* b = new QPushButton(title, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    return b;
}

// An absent text hides the label and leaves its old words in it; they are replaced in the same
// call that shows it again.
void setShown(QLabel* label, const std::optional<std::string>& text) {
    label->setVisible(text.has_value());
    if (text)
        label->setText(QString::fromStdString(*text));
}

// Uses the default locale, so 1.5 reads 1.50 or 1,50 depending on the decimal separator.
QString twoDecimals(double value) {
    return QLocale().toString(value, 'f', 2);
}

} // namespace

// The timed check's controls, once in the view and once in the focused sheet.
struct EngineeringTimingView::Controls {
    // Qt parents own these widgets and the struct just points at them, so the sheet's set has to
    // be dropped when the sheet goes.
    QCheckBox* backing = nullptr;
    QCheckBox* media = nullptr;
    QPushButton* focused = nullptr; // the view's only
    QPushButton* play = nullptr;
    QPushButton* stop = nullptr;
    QLabel* status = nullptr;
    // Filled in by the caller after makeControls, which lets the view put its result between the
    // buttons and the falling notes.
    FallingPracticeView* falling = nullptr;
};

// audio_ takes over the output, and the falling views work on that same engine, so they must not
// be used after it is gone. refresh touches nearly all the widgets built below and therefore comes
// last.
EngineeringTimingView::EngineeringTimingView(PracticeEnvironment environment, std::unique_ptr<OutputBackend> output,
                                             const PreferenceStore* preferences, TrackDefinition track,
                                             AudioMediaMap mediaAssets, AssessmentProfileDefinition profile,
                                             LessonDefinition lesson, QWidget* parent)
    : QWidget(parent), environment_(environment),
      audio_(std::make_unique<MetronomeAudioCheck>(environment.clock, std::move(output), preferences)),
      track_(std::move(track)), mediaAssets_(std::move(mediaAssets)), profile_(std::move(profile)),
      lesson_(std::move(lesson)), wasConnected_(environment.midi.isConnected()), timer_(new QTimer(this)) {
    setObjectName("engineering-timing");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(SettingsLook::label(this, ET::title, SettingsLook::headline, QFont::Bold));
    layout->addWidget(SettingsLook::label(this, QString::fromStdString(ET::intro()), SettingsLook::body,
                                          QFont::Normal, A50Visual::secondaryInk()));

    // The lesson flow preview.
    begin_ = button(this, ET::beginLabel, "engineering-flow-begin");
    connect(begin_, &QPushButton::clicked, this, [this] { applyRunAction(ET::RunAction::begin); });
    layout->addWidget(begin_, 0, Qt::AlignLeft);
    panelBox_ = new PanelBox(this);
    auto* panel = new QVBoxLayout(panelBox_);
    panel->setContentsMargins(10, 10, 10, 10);
    panel->setSpacing(6);
    panelHeading_ = SettingsLook::label(panelBox_, {}, SettingsLook::subheadline, QFont::Bold);
    panelHeading_->setObjectName("engineering-flow-heading");
    panelInstructions_ = SettingsLook::label(panelBox_, {}, SettingsLook::body);
    panelFeedback_ = SettingsLook::label(panelBox_, {}, SettingsLook::body, QFont::Normal, A50Visual::secondaryInk());
    panelInterruption_ = SettingsLook::label(panelBox_, {}, SettingsLook::body, QFont::Normal, A50Visual::warning());
    panelHint_ = SettingsLook::label(panelBox_, ET::attemptingHint, SettingsLook::callout, QFont::Normal,
                                     A50Visual::secondaryInk());
    panelButton_ = button(panelBox_, "", "engineering-flow-action");
    // The action is worked out afresh at the click instead of being stored with the label, so it
    // follows the run's state at that moment.
    connect(panelButton_, &QPushButton::clicked, this, [this] {
        applyRunAction(ET::panel(state_, environment_.midi.isConnected()).action);
    });
    for (QWidget* w : {static_cast<QWidget*>(panelHeading_), static_cast<QWidget*>(panelInstructions_),
                       static_cast<QWidget*>(panelFeedback_), static_cast<QWidget*>(panelInterruption_),
                       static_cast<QWidget*>(panelHint_)})
        panel->addWidget(w);
    panel->addWidget(panelButton_, 0, Qt::AlignLeft);
    layout->addWidget(panelBox_);

    // Passing `this` as the parent is how makeControls knows to add the button for the focused
    // keyboard.
    controls_.reset(makeControls(this, layout, "engineering-timing"));

    result_ = new QWidget(this);
    auto* result = new QVBoxLayout(result_);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(4);
    resultTitle_ = SettingsLook::label(result_, {}, SettingsLook::headline, QFont::Bold);
    resultTitle_->setObjectName("engineering-timing-result");
    resultFeedback_ = SettingsLook::label(result_, {}, SettingsLook::body);
    resultAccuracy_ = SettingsLook::label(result_, {}, SettingsLook::callout);
    result->addWidget(resultTitle_);
    result->addWidget(resultFeedback_);
    result->addWidget(resultAccuracy_);
    layout->addWidget(result_);

    controls_->falling = new FallingPracticeView(track_, *audio_, environment_, {}, this);
    layout->addWidget(controls_->falling);
    currentBeat_ = SettingsLook::label(this, {}, SettingsLook::callout);
    currentBeat_->setObjectName("engineering-timing-beat");
    layout->addWidget(currentBeat_);
    lastKey_ = SettingsLook::label(this, {}, SettingsLook::body);
    lastKey_->setObjectName("engineering-timing-last-key");
    layout->addWidget(lastKey_);
    layout->addWidget(SettingsLook::label(this, ET::localControlNote, SettingsLook::callout, QFont::Normal,
                                          A50Visual::secondaryInk()));

    // Events are passed on without asking whether a take is running; what to do with them is left
    // to the engine.
    connect(&environment_.midi, &MIDIService::lastInputEventChanged, this, [this] {
        if (const auto& event = environment_.midi.lastInputEvent())
            audio_->receive(*event);
    });
    // The run gets the assessment before refresh, so the panel already shows the state that
    // follows from it. An empty assessment is not recorded but still refreshes, so that a cleared
    // result can disappear.
    connect(audio_.get(), &MetronomeAudioCheck::assessmentPublished, this,
            [this](const std::optional<PerformanceAssessment>& assessment) {
                if (assessment)
                    ET::record(state_, *assessment);
                refresh();
            });
    connect(audio_.get(), &MetronomeAudioCheck::changed, this, &EngineeringTimingView::refresh);
    connect(&environment_.midi, &MIDIService::isConnectedChanged, this, &EngineeringTimingView::connectionChanged);
    // An interval of 100 ms gives ten ticks a second. The tick comes before refresh, so the beat
    // and status on screen are read after it.
    timer_->setInterval(100);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        audio_->tick();
        refresh();
    });
    timer_->start();
    refresh();
}

// The sheet's parent is the window, not this view, so Qt would not delete it along with the view.
// Its falling view works on audio_, so it has to go while the engine still exists.
EngineeringTimingView::~EngineeringTimingView() {
    if (sheet_)
        delete sheet_.data();
    audio_->stop(false);
}

// Builds one set of controls under `parent` and appends it to `layout`; `prefix` keeps the object
// names of the two sets apart. The caller takes ownership of the returned struct, while the
// widgets belong to `parent`, so freeing the struct does not remove them.
EngineeringTimingView::Controls* EngineeringTimingView::makeControls(QWidget* parent, QVBoxLayout* layout,
                                                                      const char* prefix) {
    auto* controls = new Controls;
    const QString name(prefix);
    controls->backing = new QCheckBox(QString::fromStdString(ET::backingLabel()), parent);
    controls->backing->setObjectName(name + "-backing");
    controls->backing->setAccessibleName(controls->backing->text());
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*controls->backing);
    // The toggles of both sets write to the same field; the refresh then carries the new value to
    // the other checkbox.
    connect(controls->backing, &QCheckBox::toggled, this, [this](bool on) {
        state_.includeBacking = on;
        refresh();
    });
    controls->media = new QCheckBox(ET::mediaLabel, parent);
    controls->media->setObjectName(name + "-media");
    controls->media->setAccessibleName(ET::mediaLabel);
    new PressGate(*controls->media);
    connect(controls->media, &QCheckBox::toggled, this, [this](bool on) {
        state_.includeMedia = on;
        refresh();
    });
    layout->addWidget(controls->backing);
    layout->addWidget(controls->media);
    auto* row = new QHBoxLayout;
    // Left out of the sheet, which already is the focused keyboard.
    if (parent == this) {
        controls->focused = button(parent, ET::focusedLabel, name + "-focused");
        connect(controls->focused, &QPushButton::clicked, this, &EngineeringTimingView::openFocusedKeyboard);
        row->addWidget(controls->focused);
    }
    controls->play = new A50PrimaryButton(ET::playLabel, parent);
    controls->play->setObjectName(name + "-play");
    controls->play->setAccessibleName(ET::playLabel);
    connect(controls->play, &QPushButton::clicked, this, &EngineeringTimingView::play);
    row->addWidget(controls->play);
    controls->stop = button(parent, ET::stopLabel, name + "-stop");
    connect(controls->stop, &QPushButton::clicked, this, &EngineeringTimingView::stop);
    row->addWidget(controls->stop);
    row->addStretch(1);
    layout->addLayout(row);
    controls->status = SettingsLook::label(parent, {}, SettingsLook::body, QFont::Normal, A50Visual::secondaryInk());
    controls->status->setObjectName(name + "-status");
    layout->addWidget(controls->status);
    return controls;
}

// Hands the engine the choices as they stand at the press; the toggles are disabled during a take.
// With recorded backing off, the engine gets an empty media map. The connection is not tested
// here, because the play button is enabled only with the A50 connected and no take running.
void EngineeringTimingView::play() {
    audio_->start(track_, profile_, state_.includeBacking, false, false,
                  state_.includeMedia ? mediaAssets_ : AudioMediaMap{}, 1.0, 0);
    refresh();
}

void EngineeringTimingView::stop() {
    audio_->stop(false);
    refresh();
}

// apply asks for a stop when the lesson is paused; the other actions leave a take playing.
void EngineeringTimingView::applyRunAction(ET::RunAction action) {
    if (ET::apply(state_, action, lesson_))
        audio_->stop(false);
    refresh();
}

// Losing the connection stops the engine and interrupts the run. Getting it back just refreshes:
// the take is not restarted, but the panel's Resume step button becomes available for an
// interrupted run.
void EngineeringTimingView::connectionChanged() {
    const bool connected = environment_.midi.isConnected();
    if (connected == wasConnected_)
        return;
    wasConnected_ = connected;
    if (!connected) {
        audio_->stop(false);
        ET::disconnected(state_);
    }
    refresh();
}

// Builds the sheet when there is none; a finished sheet is scheduled for deletion, so sheets are
// made anew rather than kept hidden. It shares audio_ and state_ with the view, so a take begun in
// the view can be followed and stopped here.
void EngineeringTimingView::openFocusedKeyboard() {
    state_.showingFocusedPractice = true;
    if (!sheet_) {
        // With the window as its parent, the window-modal sheet blocks that window while it is
        // open.
        auto* sheet = new QDialog(window());
        sheet->setObjectName("engineering-focused-sheet");
        sheet->setWindowTitle(ET::title);
        sheet->setAccessibleName(ET::title);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setMinimumSize(860, 740);
        auto* outer = new QVBoxLayout(sheet);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(sheet);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget(scroll);
        auto* centring = new QHBoxLayout(content);
        centring->addStretch(1);
        auto* column = new QWidget(content);
        column->setMaximumWidth(1160);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(28, 28, 28, 28);
        layout->setSpacing(16);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(SettingsLook::label(column, ET::title, SettingsLook::title2, QFont::Bold));
        titleRow->addStretch(1);
        auto* done = button(column, ET::doneLabel, "engineering-focused-done");
        // Done ends the take as well as the sheet. accept emits finished, whose handler drops
        // sheetControls_ and sheetResult_ at once, so the refresh after it works on the view's
        // widgets alone.
        connect(done, &QPushButton::clicked, this, [this] {
            audio_->stop(false);
            state_.showingFocusedPractice = false;
            if (sheet_)
                sheet_->accept();
            refresh();
        });
        titleRow->addWidget(done);
        layout->addLayout(titleRow);
        sheetControls_.reset(makeControls(column, layout, "engineering-focused"));
        sheetControls_->falling = new FallingPracticeView(track_, *audio_, environment_, {}, column);
        layout->addWidget(sheetControls_->falling);
        sheetResult_ = SettingsLook::label(column, {}, SettingsLook::body);
        sheetResult_->setObjectName("engineering-focused-result");
        layout->addWidget(sheetResult_);
        layout->addStretch(1);
        // Stretches of 1, 100 and 1 give the column about 98% of the width until it reaches its
        // cap of 1160. Beyond that the side stretches share the rest: in a row of 1600, the 440
        // left over puts 220 on either side and centres the column.
        centring->addWidget(column, 100);
        centring->addStretch(1);
        scroll->setWidget(content);
        outer->addWidget(scroll);
        // Closed otherwise than with Done, the take plays on.
        connect(sheet, &QDialog::finished, this, [this] {
            state_.showingFocusedPractice = false;
            if (sheet_)
                sheet_->deleteLater();
            // These go now, ahead of the sheet's deferred deletion: refresh takes them as the sign
            // that the sheet's widgets exist, and the next timer tick could otherwise lead it to
            // deleted ones.
            sheetControls_.reset();
            sheetResult_ = nullptr;
        });
        sheet_ = sheet;
    }
    // Filled before it opens, so the sheet appears with the current toggles, status and result.
    // open returns at once, unlike exec; the closing is reported through finished.
    refresh();
    sheet_->open();
}

void EngineeringTimingView::refreshControls(Controls& controls) {
    const bool running = audio_->isRunning();
    const ET::Controls enabled = ET::controls(track_, mediaAssets_, environment_.midi.isConnected(), running);
    // setChecked emits toggled when the value changes, and the toggled handlers call refresh,
    // which would come back here in the middle of an update. Ticking backing in the sheet, for
    // instance, sets the view's checkbox silently. The blockers last until the end of this
    // function.
    const QSignalBlocker backing(controls.backing);
    const QSignalBlocker media(controls.media);
    controls.backing->setChecked(state_.includeBacking);
    controls.backing->setEnabled(enabled.backingEnabled);
    controls.media->setChecked(state_.includeMedia);
    controls.media->setEnabled(enabled.mediaEnabled);
    controls.play->setEnabled(enabled.playEnabled);
    controls.stop->setVisible(enabled.stopVisible);
    controls.status->setText(QString::fromStdString(audio_->status()));
}

// Reads audio_ and state_ without changing either, which is why signals, clicks and the timer can
// all call it. The begin button and the panel exclude each other: one shows without a run, the
// other with it.
void EngineeringTimingView::refresh() {
    const ET::PanelModel panel = ET::panel(state_, environment_.midi.isConnected());
    begin_->setVisible(!panel.hasRun);
    panelBox_->setVisible(panel.hasRun);
    if (panel.hasRun) {
        panelHeading_->setText(QString::fromStdString(panel.heading));
        setShown(panelInstructions_, panel.instructions);
        setShown(panelFeedback_, panel.feedback);
        setShown(panelInterruption_, panel.interruption);
        // The hint's text was set when the label was built, so the model decides just whether it
        // shows.
        panelHint_->setVisible(panel.hint.has_value());
        panelButton_->setText(QString::fromStdString(panel.buttonLabel));
        panelButton_->setAccessibleName(panelButton_->text());
        panelButton_->setEnabled(panel.buttonEnabled);
    }
    refreshControls(*controls_);
    if (sheetControls_)
        refreshControls(*sheetControls_);

    const auto& assessment = audio_->assessment();
    result_->setVisible(assessment.has_value());
    if (assessment) {
        resultTitle_->setText(QString::fromStdString(ET::resultTitle(*assessment)));
        resultFeedback_->setText(QString::fromStdString(assessment->feedback));
        resultAccuracy_->setText(QString::fromStdString(ET::accuracyLine(*assessment)));
    }
    // The sheet shows the assessment's feedback in a single line, without the accuracy and without
    // the matched or try again title of the view. The pointer is null once a sheet has finished.
    if (sheetResult_) {
        sheetResult_->setVisible(assessment.has_value());
        if (assessment)
            sheetResult_->setText("Preview result: " + QString::fromStdString(assessment->feedback));
    }
    const auto beat = audio_->currentBeat();
    currentBeat_->setVisible(beat.has_value());
    if (beat)
        currentBeat_->setText("Current beat: " + twoDecimals(*beat));
    const auto keyBeat = audio_->lastKeyBeat();
    const auto keyPitch = audio_->lastKeyPitch();
    // The test is for presence, not value, so a key at beat 0 is still shown; beat and pitch are
    // both needed to form the line.
    lastKey_->setVisible(keyBeat && keyPitch);
    if (keyBeat && keyPitch)
        lastKey_->setText("Last live A50 key: MIDI " + QString::number(*keyPitch) + " at beat " +
                          twoDecimals(*keyBeat));
}

// A spontaneous hide comes from the window system, for instance when the window is minimised, and
// lets the take play on. A hide made by the application, such as leaving the page, stops it.
void EngineeringTimingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        audio_->stop(false);
}

} // namespace tonemoor
