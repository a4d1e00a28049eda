/*
 * Shows the target notes of one step as a row of tiles, follows live key presses against them and
 * stores a finished check. Control enters through the start button, the MIDI service's signals or
 * the widget being shown; these paths change state_ through the EngineeringExercise functions and
 * then call refresh, which copies state_ to the widgets. Saving and counting run as coroutines
 * that may finish after the view is gone, so they test a guarded pointer before touching it again.
 * A change to state_ without a following refresh stays invisible.
 */
#include "app/settings/EngineeringExerciseView.h"

#include "app/platform/Tasks.h"
#include "app/practice/midi/MIDIService.h"
#include "app/settings/SettingsLook.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/ui/design/A50Surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

// A light translucent fill, as grouped rows use behind their content.
QColor quaternaryFill() {
    // Black at alpha 13 of 255 is about 5% opacity, enough to tint what lies beneath.
    return QColor(0, 0, 0, 13);
}

class TargetTile final : public QWidget {
public:
    // Hands the tile's symbol back through `mark`, so the view can switch it later while the tile,
    // as its Qt parent, still owns it.
    TargetTile(std::uint8_t pitch, SymbolView*& mark, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(4);
        mark = new SymbolView("circle", 20, A50Visual::secondaryInk(), this);
        mark->setFixedSize(22, 22);
        layout->addWidget(mark, 0, Qt::AlignHCenter);
        auto* text = SettingsLook::label(this, "MIDI " + QString::number(pitch), SettingsLook::body);
        text->setAlignment(Qt::AlignHCenter);
        text->setMinimumWidth(80);
        layout->addWidget(text);
        setAccessibleName("MIDI " + QString::number(pitch));
    }

protected:
    // Qt paints a parent before its children, so this fill ends up behind the symbol and the
    // label.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, quaternaryFill());
    }
};

} // namespace

// targets_ is computed from the member track_, because the parameter has been moved from by then;
// this relies on track_ being declared before targets_ in the class. The connection flag and the
// channel are sampled here so that later signals can be compared with them.
EngineeringExerciseView::EngineeringExerciseView(MIDIService& midi, Clock& clock, StepDefinition step,
                                                 TrackDefinition track, std::string packID,
                                                 std::string packVersion, std::string lessonID,
                                                 LocalAttemptStore* attemptStore,
                                                 std::optional<std::string> attemptStorageIssue, QWidget* parent)
    : QWidget(parent), midi_(midi), clock_(clock), step_(std::move(step)), track_(std::move(track)),
      packID_(std::move(packID)), packVersion_(std::move(packVersion)), lessonID_(std::move(lessonID)),
      attemptStore_(attemptStore), attemptStorageIssue_(std::move(attemptStorageIssue)),
      targets_(EngineeringExercise::targets(track_)), wasConnected_(midi.isConnected()),
      keyboardChannel_(midi.keyboardChannel()) {
    setObjectName("engineering-exercise");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(SettingsLook::label(this, QString::fromStdString(step_.instructions), SettingsLook::body));

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // tileMarks_ gets one entry per target in the same order, which lets refresh use an index as a
    // position in the sequence.
    for (std::uint8_t pitch : targets_) {
        SymbolView* mark = nullptr;
        tiles->addWidget(new TargetTile(pitch, mark, this));
        tileMarks_.push_back(mark);
    }
    tiles->addStretch(1);
    layout->addLayout(tiles);

    feedback_ = SettingsLook::label(this, {}, SettingsLook::body);
    feedback_->setObjectName("engineering-exercise-feedback");
    layout->addWidget(feedback_);

    auto* buttons = new QHBoxLayout;
    start_ = new A50PrimaryButton({}, this);
    start_->setObjectName("engineering-exercise-start");
    connect(start_, &QPushButton::clicked, this, &EngineeringExerciseView::start);
    buttons->addWidget(start_);
    waiting_ = SettingsLook::label(this, EngineeringExercise::waitingForA50, SettingsLook::body, QFont::Normal,
                                   A50Visual::warning());
    buttons->addWidget(waiting_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    count_ = SettingsLook::label(this, {}, SettingsLook::callout);
    count_->setObjectName("engineering-exercise-count");
    layout->addWidget(count_);
    storeLine_ = SettingsLook::label(this, {}, SettingsLook::callout, QFont::Normal, A50Visual::secondaryInk());
    storeLine_->setObjectName("engineering-exercise-store");
    layout->addWidget(storeLine_);
    layout->addWidget(SettingsLook::label(this, EngineeringExercise::disclaimer, SettingsLook::callout,
                                          QFont::Normal, A50Visual::secondaryInk()));

    connect(&midi_, &MIDIService::lastInputEventChanged, this, &EngineeringExerciseView::received);
    // A signal that brings no real change is dropped. Otherwise std::exchange hands over the old
    // value and stores the new one in a single step, ready for the next comparison.
    connect(&midi_, &MIDIService::isConnectedChanged, this, [this] {
        const bool connected = midi_.isConnected();
        if (connected == wasConnected_)
            return;
        EngineeringExercise::connectionChanged(state_, std::exchange(wasConnected_, connected), connected);
        refresh();
    });
    connect(&midi_, &MIDIService::keyboardChannelChanged, this, [this] {
        if (midi_.keyboardChannel() == keyboardChannel_)
            return;
        keyboardChannel_ = midi_.keyboardChannel();
        EngineeringExercise::interrupt(state_, EngineeringExercise::channelChanged);
        refresh();
    });
    // The feedback, count and store labels and the start button were made with empty texts; this
    // first refresh fills or hides them.
    refresh();
}

void EngineeringExerciseView::start() {
    EngineeringExercise::start(state_, track_, midi_.isConnected());
    refresh();
}

// Feeds the newest input event to the check. With three targets, the event that completes the
// third takes the save branch; the earlier ones go straight to refresh, which moves the tiles on.
void EngineeringExerciseView::received() {
    const auto& event = midi_.lastInputEvent();
    if (!event)
        return;
    if (EngineeringExercise::input(state_, *event, midi_.isConnected())) {
        const auto total = static_cast<std::int64_t>(targets_.size());
        // Without a store the check still runs to its end, and the storage issue is reported in
        // place of a save.
        if (!attemptStore_) {
            EngineeringExercise::storeUnavailable(state_, attemptStorageIssue_);
        } else {
            // Set before the task starts: a QCoro task runs at once up to its first suspension, so
            // a save that ended immediately would otherwise have its outcome overwritten by the
            // saving message.
            EngineeringExercise::saveStarted(state_);
            save(EngineeringExercise::completedRecord(Uuid::generate(), clock_.now(), packID_, packVersion_,
                                                      lessonID_, step_.id, total));
        }
    }
    refresh();
}

// The record is taken by value so that it lives in the coroutine's frame, independent of the
// caller's temporary. An exception, from the call itself or from the wait, leaves `count` empty,
// and saveFinished receives that as the outcome.
QCoro::Task<> EngineeringExerciseView::save(AttemptRecord record) {
    const QPointer<EngineeringExerciseView> self(this);
    // The store keeps the record whether or not this view is still there to hear of it.
    std::optional<std::int64_t> count;
    try {
        auto recording = Tasks::result(attemptStore_->record(std::move(record)));
        count = co_await std::move(recording);
    } catch (const std::exception&) {
    }
    // The QPointer turns null if the view is destroyed during the wait, so members must not be
    // used between the await and this test.
    if (!self)
        co_return;
    EngineeringExercise::saveFinished(state_, count);
    refresh();
}

// Asks for checks of this pack, pack version, step and evaluator version; the lesson ID goes into
// a saved record but is not part of this query. Errors end as an empty count, as in save.
QCoro::Task<> EngineeringExerciseView::loadCount() {
    const QPointer<EngineeringExerciseView> self(this);
    std::optional<std::int64_t> count;
    try {
        auto counting = Tasks::result(attemptStore_->countCompletedDiagnostics(
            packID_, packVersion_, step_.id, EngineeringExercise::evaluatorVersion));
        count = co_await std::move(counting);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    EngineeringExercise::countLoaded(state_, count);
    refresh();
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored, and causes no new read. A show made by the application reads the count again.
void EngineeringExerciseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (!attemptStore_) {
        EngineeringExercise::storeUnavailable(state_, attemptStorageIssue_);
        refresh();
    } else {
        loadCount();
    }
}

void EngineeringExerciseView::refresh() {
    const std::int64_t accepted = state_.attempt ? state_.attempt->acceptedCount : 0;
    for (std::size_t i = 0; i < tileMarks_.size(); ++i) {
        // The accepted count is also the index of the next target: with 2 of 3 accepted, tiles 0
        // and 1 are marked and tile 2 stays open. Without an attempt it is 0 and no tile is
        // marked.
        const bool done = static_cast<std::int64_t>(i) < accepted;
        tileMarks_[i]->setSymbol(done ? "checkmark.circle.fill" : "circle");
        tileMarks_[i]->setMeaning(done ? "Played" : "Not played yet"); // nothing else says it
        tileMarks_[i]->setColour(done ? A50Visual::success() : A50Visual::secondaryInk());
    }
    feedback_->setText(QString::fromStdString(state_.feedback));
    SettingsLook::setInk(feedback_, EngineeringExercise::feedbackComplete(state_) ? A50Visual::success()
                                                                                   : A50Visual::secondaryInk());
    const bool connected = midi_.isConnected();
    start_->setText(QString::fromStdString(EngineeringExercise::startLabel(state_)));
    start_->setAccessibleName(start_->text());
    start_->setEnabled(EngineeringExercise::startEnabled(connected, targets_));
    waiting_->setVisible(!connected);
    // Hidden until a count exists, so an unread count is not mistaken for zero.
    count_->setVisible(state_.savedDiagnosticCount.has_value());
    if (state_.savedDiagnosticCount)
        count_->setText(EngineeringExercise::savedCountPrefix + QString::number(*state_.savedDiagnosticCount));
    storeLine_->setVisible(state_.saveStatus.has_value());
    if (state_.saveStatus)
        storeLine_->setText(QString::fromStdString(*state_.saveStatus));
}

} // namespace tonemoor
