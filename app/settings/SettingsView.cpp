/*
 * Builds the settings window and keeps its controls in step with what is stored. A control's
 * handler writes through the display settings or the MIDI service, and the controls are then
 * filled again from the stored values, so after a refused write the control goes back. The
 * calibration buttons instead call a controller that works on the window's own audio engine, and
 * their rows are redrawn from a model the controller makes. A timer drives the engine and those
 * rows while the window is shown; hiding the window stops both. The build functions must run
 * before the first refresh, which uses their widgets unchecked.
 */
#include "app/settings/SettingsView.h"

#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/midi/MIDIService.h"
#include "app/settings/SettingsLook.h"
#include "app/settings/SettingsTexts.h"
#include "app/settings/SettingsValues.h"
#include "app/settings/TimingCalibrationController.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/SliderAccessibility.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <cmath>
#include <functional>

namespace tonemoor {

namespace T = SettingsTexts;
namespace V = SettingsValues;
using SettingsLook::FormCard;

namespace {

// Writes of a preference that the store refuses leave the stored value, which the next
// refresh shows again.
void guarded(const std::function<void()>& write) {
    // Nothing is reported from here, unlike change(), which shows the reason for a refusal in the
    // card. Exceptions not derived from std::exception still pass through.
    try {
        write();
    } catch (const std::exception&) {
    }
}

QLabel* sectionHeader(QWidget* parent, const char* text) {
    auto* header = SettingsLook::label(parent, text, SettingsLook::subheadline, QFont::DemiBold,
                                       A50Visual::secondaryInk());
    // The 14 on the left equals the inner margin of FormCard, so the header lines up with the rows
    // below it.
    header->setContentsMargins(14, 10, 0, 2);
    return header;
}

QCheckBox* toggle(QWidget* parent, const char* title, const char* objectName) {
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    box->setFont(A50Visual::font(SettingsLook::body));
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*box);
    return box;
}

QComboBox* picker(QWidget* parent, const char* objectName, const char* accessibleName) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    box->setFont(A50Visual::font(SettingsLook::body));
    return box;
}

QWidget* pickerRow(QWidget* parent, const char* title, QComboBox* box) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SettingsLook::label(row, title, SettingsLook::body));
    layout->addStretch(1);
    layout->addWidget(box);
    return row;
}

// The fixed width keeps the slider beside the figure at the same length while the text goes from
// "5%" to "100%".
QLabel* digits(QWidget* parent, int width, Qt::Alignment alignment) {
    // Inter's digits are tabular by default, so numbers do not shift as they change.
    auto* value = SettingsLook::label(parent, {}, SettingsLook::body);
    value->setWordWrap(false);
    value->setFixedWidth(width);
    value->setAlignment(alignment | Qt::AlignVCenter);
    return value;
}

// A hidden label takes no room in the layout, so the rows below move up. The old text stays in the
// hidden label until the next value replaces it.
void setShown(QLabel* label, const std::optional<std::string>& text) {
    label->setVisible(text.has_value());
    if (text)
        label->setText(QString::fromStdString(*text));
}

} // namespace

// The calibration plays on an engine that belongs to this window, built from the given output and
// route, and the controller works on that same engine. The MIDI service is used by reference, so
// it must outlive the window.
SettingsView::SettingsView(MIDIService& midi, PreferenceStore& defaults, Clock& clock,
                           std::unique_ptr<OutputBackend> output, std::shared_ptr<const OutputRouteProvider> route,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), midi_(midi), defaults_(defaults),
      display_(std::make_unique<DisplaySettings>(defaults)),
      engine_(std::make_unique<MetronomeAudioCheck>(clock, std::move(output), &defaults, nullptr,
                                                    MetronomeAudioCheck::BackgroundRunner{}, std::move(route))),
      calibration_(new TimingCalibrationController(*engine_, defaults, clock, this)), timer_(new QTimer(this)) {
    setObjectName("settings-window");
    setWindowTitle(T::windowTitle);
    setAccessibleName(T::windowTitle);
    setFixedSize(fixedSize);
    // A window of its own closes from the keyboard as the desktop's other windows do.
    auto* closeWindow = new QAction(this);
    closeWindow->setObjectName("settings-close");
    // The platform's own close keys are added only where the list lacks them, so each key stands
    // in it once. On macOS Qt::CTRL means the Command key.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(key))
            closeKeys << key;
    closeWindow->setShortcuts(closeKeys);
    // The keys work wherever the focus is inside this window, and not while another window has it.
    closeWindow->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // keyClosedList_ is set by eventFilter when the same Escape was meant for a picker's open
    // list; the window then stays open.
    connect(closeWindow, &QAction::triggered, this, [this] {
        if (!keyClosedList_)
            close();
    });
    addAction(closeWindow);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    setPalette(palette);
    setAutoFillBackground(true);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("settings-scroll");
    // It takes the focus, to scroll the form from the keyboard: it says whose form it is.
    scroll->setAccessibleName(T::windowTitle);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form takes the width of the visible area, so its texts wrap there and it scrolls only up
    // and down, which is why the horizontal bar can be off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setPalette(palette);
    content->setAutoFillBackground(true);
    auto* form = new QVBoxLayout(content);
    form->setContentsMargins(20, 12, 20, 20);
    form->setSpacing(4);
    // The build functions run here, in the order written, and create the widgets that the
    // connections and refreshes below rely on. A card has no parent until the loop gives it to the
    // content widget.
    const std::pair<const char*, QWidget*> sections[] = {
        {T::appHeader, buildAbout()},
        {T::displayHeader, buildDisplay()},
        {T::soundHeader, buildSound()},
        {T::calibrationHeader, buildCalibration()},
        {T::connectionHeader, buildConnection()},
    };
    for (const auto& [header, card] : sections) {
        form->addWidget(sectionHeader(content, header));
        card->setParent(content);
        form->addWidget(card);
    }
    form->addStretch(1);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The calibration is refreshed too because its model is made from the metronome volume, which
    // is one of the display settings.
    connect(display_.get(), &DisplaySettings::changed, this, [this] {
        refreshDisplay();
        refreshCalibration();
    });
    connect(calibration_, &TimingCalibrationController::changed, this, &SettingsView::refreshCalibration);
    connect(engine_.get(), &MetronomeAudioCheck::changed, this, &SettingsView::refreshCalibration);
    connect(&midi_, &MIDIService::isConnectedChanged, this, &SettingsView::refreshCalibration);
    connect(&midi_, &MIDIService::keyboardChannelChanged, this, &SettingsView::refreshChannel);
    // Taps count only while the clicks play, and the clicks stop when the form leaves the screen.
    connect(&midi_, &MIDIService::lastInputEventChanged, this, [this] {
        if (midi_.lastInputEvent())
            calibration_->handleInput(*midi_.lastInputEvent());
    });
    // Ten ticks a second. tick() counts these to ask for the output route once a second, so a new
    // interval needs a new count there as well.
    timer_->setInterval(100);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &SettingsView::tick);

    // Fills the controls before the window is first shown. It also hides the calibration rows that
    // have no text yet, which were created visible.
    refreshDisplay();
    refreshChannel();
    refreshCalibration();
    // A picker's open list closes on Escape as the key's shortcut is looked for, and the window's
    // Escape would then close the window with the same stroke: one Escape closes one layer.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->view()->installEventFilter(this);
}

// Watches the list views of the pickers. Qt sends ShortcutOverride to the widget with the focus
// before it tries the shortcuts, so the flag is set before the window's close action can run. The
// event itself is passed on unchanged and the list still gets its key.
bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    // The order of the tests matters: the cast to QKeyEvent holds only once the type is known, and
    // the cast to QWidget relies on this filter being installed on widgets only. A closed list is
    // not visible, so then Escape closes the window as usual.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QWidget*>(watched)->isVisible() &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        // The queued call below runs only after control is back in the event loop, when the
        // shortcut for this stroke has been tried. Clearing the flag directly would let the same
        // stroke close the window.
        keyClosedList_ = true;
        // Until the stroke is handled.
        QMetaObject::invokeMethod(
            this, [this] { keyClosedList_ = false; }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

SettingsView::~SettingsView() {
    // Stopped here while the members still exist: a changed signal from the engine runs
    // refreshCalibration, which uses the controller, the display settings and the labels.
    engine_->stop(false);
}

QWidget* SettingsView::buildAbout() {
    auto* card = new FormCard;
    card->rows()->addWidget(SettingsLook::label(card, T::appMotto, SettingsLook::title2, QFont::Bold));
    card->rows()->addWidget(
        SettingsLook::label(card, QString::fromStdString(T::appAbout()), SettingsLook::body));
    return card;
}

QWidget* SettingsView::buildDisplay() {
    auto* card = new FormCard;
    labels_ = picker(card, "settings-keyboard-labels", T::labelsPicker);
    for (const auto& option : V::labelModeOptions())
        labels_->addItem(option.title);
    // activated comes from the learner's choice and not from setCurrentIndex, so filling the
    // picker does not write. The row is an index into the same table that filled the list; at()
    // would throw if the two ever differed.
    connect(labels_, &QComboBox::activated, this, [this](int index) {
        change(displayIssue_,
               [&] { display_->setLabelMode(V::labelModeOptions().at(static_cast<std::size_t>(index)).mode); });
    });
    card->rows()->addWidget(pickerRow(card, T::labelsPicker, labels_));

    spelling_ = picker(card, "settings-accidental-spelling", T::spellingPicker);
    for (const auto& option : V::spellingOptions())
        spelling_->addItem(option.title);
    connect(spelling_, &QComboBox::activated, this, [this](int index) {
        change(displayIssue_,
               [&] { display_->setSpelling(V::spellingOptions().at(static_cast<std::size_t>(index)).spelling); });
    });
    card->rows()->addWidget(pickerRow(card, T::spellingPicker, spelling_));

    // The first entry of each line is a reference to the member pointer, so the loop both creates
    // the box and stores it where refreshDisplay looks for it. A new toggle needs a line here, and
    // a blocker and a setChecked in refreshDisplay.
    const std::tuple<QCheckBox*&, const char*, const char*, void (DisplaySettings::*)(bool)> toggles[] = {
        {everyOctave_, T::everyOctaveToggle, "settings-every-octave", &DisplaySettings::setEveryOctave},
        {fallingLabels_, T::fallingLabelsToggle, "settings-falling-labels", &DisplaySettings::setLabels},
        {fallingOctaves_, T::fallingOctavesToggle, "settings-falling-octaves", &DisplaySettings::setOctaves},
        {monochrome_, T::monochromeToggle, "settings-monochrome-roles", &DisplaySettings::setMonochrome},
        {staticLane_, T::staticLaneToggle, "settings-static-lane", &DisplaySettings::setStaticLane},
    };
    for (const auto& [box, title, name, setter] : toggles) {
        box = toggle(card, title, name);
        // The setter is copied into the lambda because the table is gone when the function
        // returns. toggled is also sent by setChecked, which is why refreshDisplay blocks the
        // signals.
        connect(box, &QCheckBox::toggled, this, [this, write = setter](bool on) {
            change(displayIssue_, [&] { (display_.get()->*write)(on); });
        });
        card->rows()->addWidget(box);
    }
    card->rows()->addWidget(SettingsLook::label(card, QString::fromStdString(T::reduceMotionNote()),
                                                SettingsLook::caption, QFont::Normal, A50Visual::secondaryInk()));

    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SettingsLook::label(row, T::lookaheadLabel, SettingsLook::body));
    lookahead_ = new QSlider(Qt::Horizontal, row);
    lookahead_->setObjectName("settings-lookahead");
    lookahead_->setAccessibleName(T::lookaheadAccessibleName);
    // The slider itself counts half seconds, 4 to 12, which stands for 2.0 to 6.0 s.
    lookahead_->setRange(V::lookaheadMinimumStep, V::lookaheadMaximumStep);
    // Qt's default page step of 10 is more than the whole range of 8, so one press of Page Up
    // would jump to the end.
    lookahead_->setPageStep(1);
    // Read in seconds, as the figure beside it shows them.
    SliderAccessibility::present(*lookahead_, {[](int step) { return V::lookaheadFromStep(step); },
                                               [](double seconds) { return V::stepFromLookahead(seconds); },
                                               V::lookaheadFromStep(V::lookaheadMinimumStep + 1) -
                                                   V::lookaheadFromStep(V::lookaheadMinimumStep)});
    // Sent for each new step, also during a drag, so the value is stored while the slider moves:
    // step 7 writes 3.5 s.
    connect(lookahead_, &QSlider::valueChanged, this, [this](int step) {
        change(displayIssue_, [&] { display_->setLookaheadSeconds(V::lookaheadFromStep(step)); });
    });
    layout->addWidget(lookahead_, 1);
    lookaheadValue_ = digits(row, 46, Qt::AlignRight);
    lookaheadValue_->setObjectName("settings-lookahead-value");
    layout->addWidget(lookaheadValue_);
    card->rows()->addWidget(row);
    // Created last so that the message stands at the bottom of the card. The handlers above read
    // displayIssue_ when they run, not when they are connected, so this order works.
    displayIssue_ = storeIssue(card, "settings-display-store-issue");
    return card;
}

// Builds one row and returns its slider; the label for the figure goes back through `value`. The
// key only forms the object names: "metronome" gives settings-volume-metronome and
// settings-volume-metronome-value. Nothing is connected here, buildSound does that once all three
// rows exist.
QSlider* SettingsView::volumeRow(QWidget* card, const char* title, const char* key, QLabel*& value) {
    auto* row = new QWidget(card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = SettingsLook::label(row, title, SettingsLook::body);
    label->setFixedWidth(120);
    layout->addWidget(label);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(QString("settings-volume-") + key);
    slider->setAccessibleName(QString(title) + T::volumeSuffix);
    slider->setRange(0, V::volumeSteps);
    // One step is 5%; Qt's default of 10 steps would move the volume by half its range.
    slider->setPageStep(1);
    // Read in percent, as the figure beside it shows them.
    SliderAccessibility::present(*slider, {[](int step) { return std::round(V::volumeFromStep(step) * 100); },
                                           [](double percent) { return V::stepFromVolume(percent / 100); },
                                           100.0 / V::volumeSteps});
    layout->addWidget(slider, 1);
    value = digits(row, 46, Qt::AlignRight);
    value->setObjectName(QString("settings-volume-") + key + "-value");
    layout->addWidget(value);
    // This is the same layout that rows() returns, since FormCard installs it on itself; the
    // parameter is a plain QWidget, which has no rows().
    card->layout()->addWidget(row);
    return slider;
}

QWidget* SettingsView::buildSound() {
    auto* card = new FormCard;
    metronome_ = volumeRow(card, T::metronomeVolume, "metronome", metronomeValue_);
    accompaniment_ = volumeRow(card, T::accompanimentVolume, "accompaniment", accompanimentValue_);
    preview_ = volumeRow(card, T::previewVolume, "preview", previewValue_);
    // Two names differ from the labels on the screen: Accompaniment is the backing volume and
    // Preview note the guide volume. refreshDisplay reads the values back with the same pairs, so
    // both tables must change together.
    const std::pair<QSlider*, void (DisplaySettings::*)(double)> sliders[] = {
        {metronome_, &DisplaySettings::setMetronomeVolume},
        {accompaniment_, &DisplaySettings::setBackingVolume},
        {preview_, &DisplaySettings::setGuideVolume},
    };
    for (const auto& [slider, setter] : sliders)
        connect(slider, &QSlider::valueChanged, this, [this, write = setter](int step) {
            // The value is made from the step number alone: step 13 of 20 writes 0.65.
            change(soundIssue_, [&] { (display_.get()->*write)(V::volumeFromStep(step)); });
        });
    card->rows()->addWidget(SettingsLook::label(card, T::soundNote, SettingsLook::caption, QFont::Normal,
                                                A50Visual::secondaryInk()));
    soundIssue_ = storeIssue(card, "settings-sound-store-issue");
    return card;
}

// Starts hidden and empty; change() shows it when a write from the same card is refused and hides
// it again after the next one that succeeds.
QLabel* SettingsView::storeIssue(FormCard* card, const char* objectName) {
    auto* issue = SettingsLook::label(card, {}, SettingsLook::caption, QFont::Normal, A50Visual::warning());
    issue->setObjectName(objectName);
    issue->hide();
    card->rows()->addWidget(issue);
    return issue;
}

// Runs one write for a control of the display or sound card. The refresh is called directly
// instead of being left to the changed signal, because a refused write may send none and the
// control would keep the refused position.
void SettingsView::change(QLabel* issue, const std::function<void()>& write) {
    // A refused change leaves the stored value, which the refresh shows again, and says why in
    // the card of the control that was changed.
    setShown(issue, DisplaySettings::attempt(write));
    refreshDisplay();
}

// Only creates the rows and connects the buttons, which go straight to the controller. Which rows
// are visible and what they say is set in refreshCalibration, so a new row needs a line there too.
QWidget* SettingsView::buildCalibration() {
    auto* card = new FormCard;
    auto* rows = card->rows();
    rows->addWidget(SettingsLook::label(card, QString::fromStdString(T::calibrationIntro()), SettingsLook::callout,
                                        QFont::Normal, A50Visual::secondaryInk()));
    auto* buttons = new QHBoxLayout;
    play_ = new QPushButton(T::playClicks, card);
    play_->setObjectName("settings-calibration-play");
    play_->setAccessibleName(T::playClicks);
    connect(play_, &QPushButton::clicked, calibration_, &TimingCalibrationController::play);
    stop_ = new QPushButton(T::stop, card);
    stop_->setObjectName("settings-calibration-stop");
    stop_->setAccessibleName(T::stop);
    connect(stop_, &QPushButton::clicked, calibration_, &TimingCalibrationController::stop);
    buttons->addWidget(play_);
    buttons->addWidget(stop_);
    buttons->addStretch(1);
    rows->addLayout(buttons);
    count_ = digits(card, 0, Qt::AlignLeft);
    // digits() fixes the width by setting both the minimum and the maximum, here to 0. Both limits
    // are lifted again so that the count with its long suffix can use the row; without this the
    // label would have no width.
    count_->setMinimumWidth(0);
    count_->setMaximumWidth(QWIDGETSIZE_MAX);
    count_->setFont(A50Visual::font(SettingsLook::caption));
    count_->setObjectName("settings-calibration-count");
    rows->addWidget(count_);
    connectionNote_ = SettingsLook::label(card, {}, SettingsLook::caption, QFont::Normal, A50Visual::secondaryInk());
    connectionNote_->setObjectName("settings-calibration-connection");
    rows->addWidget(connectionNote_);
    routeWarning_ = SettingsLook::label(card, {}, SettingsLook::caption, QFont::Normal, A50Visual::warning());
    routeWarning_->setObjectName("settings-calibration-route");
    rows->addWidget(routeWarning_);
    estimate_ = SettingsLook::label(card, {}, SettingsLook::caption);
    estimate_->setObjectName("settings-calibration-estimate");
    rows->addWidget(estimate_);
    save_ = new QPushButton(QString::fromStdString(T::saveForOutput()), card);
    save_->setObjectName("settings-calibration-save");
    // Taken from the button's text, because the wording is built at run time and the two must
    // agree.
    save_->setAccessibleName(save_->text());
    connect(save_, &QPushButton::clicked, calibration_, &TimingCalibrationController::save);
    rows->addWidget(save_, 0, Qt::AlignLeft);
    saved_ = SettingsLook::label(card, {}, SettingsLook::caption, QFont::Normal, A50Visual::secondaryInk());
    saved_->setObjectName("settings-calibration-saved");
    rows->addWidget(saved_);
    reset_ = new QPushButton(T::resetSaved, card);
    reset_->setObjectName("settings-calibration-reset");
    reset_->setAccessibleName(T::resetSaved);
    connect(reset_, &QPushButton::clicked, calibration_, &TimingCalibrationController::reset);
    rows->addWidget(reset_, 0, Qt::AlignLeft);
    storeIssue_ = SettingsLook::label(card, {}, SettingsLook::caption, QFont::Normal, A50Visual::warning());
    storeIssue_->setObjectName("settings-calibration-store-issue");
    rows->addWidget(storeIssue_);
    volumeWarning_ = SettingsLook::label(card, QString::fromStdString(T::raiseVolume()), SettingsLook::caption,
                                         QFont::Normal, A50Visual::warning());
    volumeWarning_->setObjectName("settings-calibration-volume");
    rows->addWidget(volumeWarning_);
    return card;
}

QWidget* SettingsView::buildConnection() {
    auto* card = new FormCard;
    channel_ = picker(card, "settings-keyboard-channel", T::channelPicker);
    for (int channel = 1; channel <= 16; ++channel)
        channel_->addItem(QString::number(channel));
    connect(channel_, &QComboBox::activated, this, [this](int index) {
        // Rows count from 0 and channels from 1, so the first row sets channel 1 and the last, 15,
        // sets channel 16.
        guarded([&] { midi_.setKeyboardChannel(index + 1); });
        // Called after a refused write as well, so the picker goes back to the channel in use.
        refreshChannel();
    });
    card->rows()->addWidget(pickerRow(card, T::channelPicker, channel_));
    card->rows()->addWidget(SettingsLook::label(card, T::channelNote, SettingsLook::callout, QFont::Normal,
                                                A50Visual::secondaryInk()));
    return card;
}

void SettingsView::refreshDisplay() {
    // Without the blockers, filling a toggle or slider would run its handler, which writes to the
    // store and calls this method again. It would also change stored values merely by showing
    // them: a volume of 0.33 sits at step 7 and would be written back as 0.35. The blockers last
    // until the method returns, so a control filled here has to be in this list.
    const QSignalBlocker blockers[] = {QSignalBlocker(labels_),        QSignalBlocker(spelling_),
                                       QSignalBlocker(everyOctave_),   QSignalBlocker(fallingLabels_),
                                       QSignalBlocker(fallingOctaves_), QSignalBlocker(monochrome_),
                                       QSignalBlocker(staticLane_),    QSignalBlocker(lookahead_),
                                       QSignalBlocker(metronome_),     QSignalBlocker(accompaniment_),
                                       QSignalBlocker(preview_)};
    labels_->setCurrentIndex(V::labelModeIndex(display_->labelMode()));
    spelling_->setCurrentIndex(V::spellingIndex(display_->spelling()));
    everyOctave_->setChecked(display_->everyOctave());
    fallingLabels_->setChecked(display_->labels());
    fallingOctaves_->setChecked(display_->octaves());
    monochrome_->setChecked(display_->monochrome());
    staticLane_->setChecked(display_->staticLane());
    lookahead_->setValue(V::stepFromLookahead(display_->lookaheadSeconds()));
    // The text comes from the stored value and not from the slider: 3.3 s reads "3.3 s" although
    // the slider stands at step 7, which is 3.5 s.
    lookaheadValue_->setText(QString::fromStdString(V::lookaheadText(display_->lookaheadSeconds())));
    const std::tuple<QSlider*, QLabel*, double> volumes[] = {
        {metronome_, metronomeValue_, display_->metronomeVolume()},
        {accompaniment_, accompanimentValue_, display_->backingVolume()},
        {preview_, previewValue_, display_->guideVolume()},
    };
    // As with the lookahead, the figure shows the stored level exactly to the percent while the
    // slider goes to the nearest 5%.
    for (const auto& [slider, value, level] : volumes) {
        slider->setValue(V::stepFromVolume(level));
        value->setText(QString::fromStdString(V::volumeText(level)));
    }
}

void SettingsView::refreshCalibration() {
    // The controller decides what the section shows; this method only copies its model into the
    // widgets. Connection and volume are passed in fresh each time, so calling it again at any
    // moment is enough to bring the rows up to date.
    const CalibrationSectionModel model = calibration_->section(midi_.isConnected(), display_->metronomeVolume());
    play_->setText(QString::fromStdString(model.playLabel));
    // The label can change with the model, so the name a screen reader gives is set along with it.
    play_->setAccessibleName(play_->text());
    play_->setEnabled(model.playEnabled);
    stop_->setVisible(model.stopVisible);
    count_->setText(QString::fromStdString(model.countText));
    setShown(connectionNote_, model.connectionNote);
    setShown(routeWarning_, model.routeWarning);
    setShown(estimate_, model.estimateText);
    // Save is offered exactly while there is an estimate to read, and Reset below follows the
    // saved text in the same way.
    save_->setVisible(model.estimateText.has_value());
    setShown(saved_, model.savedText);
    reset_->setVisible(model.savedText.has_value());
    setShown(storeIssue_, model.storeIssue);
    setShown(volumeWarning_, model.volumeWarning);
}

void SettingsView::refreshChannel() {
    const QSignalBlocker blocker(channel_);
    // The reverse of the shift in buildConnection: channel 1 is row 0.
    channel_->setCurrentIndex(midi_.keyboardChannel() - 1);
}

void SettingsView::tick() {
    // The engine goes first, so the refresh at the end shows the state after this tick and not the
    // one before.
    engine_->tick();
    // The output route is asked for once a second, not on every tap.
    if (++ticks_ % 10 == 0)
        calibration_->refreshRoute();
    refreshCalibration();
}

// Spontaneous events come from the window system, for example when a minimised window is restored.
// They return early, because the matching hide did not stop anything.
void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Read again at each opening, as are the display values and the channel below, since they may
    // have been changed elsewhere while the window was closed. The timer starts last, when the
    // form is up to date.
    calibration_->load();
    refreshDisplay();
    refreshChannel();
    timer_->start();
}

// The counterpart of showEvent. Closing a window hides it, so the close keys also end here and the
// clicks do not go on without a window.
void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return; // minimised: the form is still there
    // Stopped before the engine, so no further tick reaches an engine that has been stopped.
    // Opening the window again starts the timer, while the clicks wait for the Play button.
    timer_->stop();
    engine_->stop(false);
}

} // namespace tonemoor
