/*
 * Builds the panel of display and sound controls and keeps them in step with DisplaySettings in
 * both directions. A change by the learner goes from the control's signal through keep, which
 * writes it to the settings and shows the error if that fails. A change signal from the settings
 * leads to refresh, which copies the stored values into the controls with their signals blocked,
 * so that the two paths do not set each other off. The settings are held by reference and must
 * outlive the panel.
 */
#include "app/ui/toolkit/PressGate.h"
#include "app/workspace/PracticeDisplayOptions.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/SliderAccessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace PracticeDisplayOptionsModel {

QString labelModeTitle(KeyboardLabelMode mode) {
    // The raw text is taken together with its length, so it needs no terminating zero.
    QString title = QString::fromUtf8(toRaw(mode).data(), static_cast<qsizetype>(toRaw(mode).size()));
    // An empty name has no first letter to raise and is returned as it is.
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

int sliderPosition(double level) {
    // A NaN would pass through clamp and has no integer to round to, so it counts as the full
    // level; an infinite level of either sign ends here too.
    if (!std::isfinite(level))
        return sliderSteps;
    return static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * sliderSteps));
}

// Undoes sliderPosition to within half a step: 350 gives 0.35. The division is done in double, as
// an int division would give 0 for the positions below the top.
double sliderLevel(int position) {
    return std::clamp(static_cast<double>(position) / sliderSteps, 0.0, 1.0);
}

} // namespace PracticeDisplayOptionsModel

namespace {

QCheckBox* switchFor(QWidget* parent, const char* title, const char* objectName) {
    auto* box = new QCheckBox(QString::fromUtf8(title), parent);
    box->setObjectName(QString::fromUtf8(objectName));
    box->setAccessibleName(QString::fromUtf8(title));
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*box);
    return box;
}

QSlider* sliderFor(QWidget* parent, const char* title, const char* objectName) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromUtf8(objectName));
    slider->setAccessibleName(QString::fromUtf8(title));
    slider->setRange(0, PracticeDisplayOptionsModel::sliderSteps);
    // An arrow key moves 50 of the 1000 steps, which is 5 percent, and a page step moves 100,
    // which is 10.
    slider->setSingleStep(PracticeDisplayOptionsModel::sliderSteps / 20);
    slider->setPageStep(PracticeDisplayOptionsModel::sliderSteps / 10);
    // Read in percent of the full level.
    using PracticeDisplayOptionsModel::sliderLevel, PracticeDisplayOptionsModel::sliderPosition;
    // The two functions convert between position and percent: 350 reads as 35, and 35 goes back to
    // 350. The last value is one key step in percent, 50 steps giving 5.
    SliderAccessibility::present(*slider, {[](int position) { return sliderLevel(position) * 100; },
                                           [](double percent) { return sliderPosition(percent / 100); },
                                           sliderLevel(slider->singleStep()) * 100});
    return slider;
}

} // namespace

// Creates the controls in the order they stand in the column, fills them from the settings and
// connects them last. The widgets belong to the panel through their parent, so none is deleted by
// hand.
PracticeDisplayOptions::PracticeDisplayOptions(DisplaySettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    using namespace PracticeDisplayOptionsModel;
    setObjectName(QStringLiteral("practice-display-options"));
    // With margins of 20 on both sides, 260 of the 300 remain for the controls, which is also the
    // width at which an issue text wraps.
    setFixedWidth(panelWidth);
    setFont(A50Visual::font(14));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QLabel(QString::fromUtf8(heading), this);
    title->setFont(A50Visual::font(15, QFont::DemiBold));
    column->addWidget(title);

    staticLane_ = switchFor(this, PracticeDisplayOptionsModel::staticLane, "options-static-lane");
    labels_ = switchFor(this, PracticeDisplayOptionsModel::labels, "options-note-names");
    octaves_ = switchFor(this, PracticeDisplayOptionsModel::octaves, "options-octave-numbers");
    monochrome_ = switchFor(this, PracticeDisplayOptionsModel::monochrome, "options-monochrome");
    for (QCheckBox* box : {staticLane_, labels_, octaves_, monochrome_})
        column->addWidget(box);

    auto* labelRow = new QHBoxLayout;
    auto* labelTitle = new QLabel(QString::fromUtf8(labelMode), this);
    labelRow->addWidget(labelTitle);
    labelMode_ = new QComboBox(this);
    labelMode_->setObjectName(QStringLiteral("options-keyboard-labels"));
    labelMode_->setAccessibleName(QString::fromUtf8(labelMode));
    // Each item carries its mode as a number, which the handler reads back and refresh looks up,
    // so the order of the menu need not follow the enum.
    for (const KeyboardLabelMode mode : {KeyboardLabelMode::all, KeyboardLabelMode::exercise,
                                         KeyboardLabelMode::anchors, KeyboardLabelMode::off})
        labelMode_->addItem(labelModeTitle(mode), static_cast<int>(mode));
    labelTitle->setBuddy(labelMode_);
    labelRow->addWidget(labelMode_, 1);
    column->addLayout(labelRow);

    column->addWidget(new QLabel(QString::fromUtf8(guideVolume), this));
    guide_ = sliderFor(this, guideVolume, "options-guide-volume");
    column->addWidget(guide_);
    column->addWidget(new QLabel(QString::fromUtf8(backingVolume), this));
    backing_ = sliderFor(this, backingVolume, "options-backing-volume");
    column->addWidget(backing_);

    // Why the last change did not take, shown only then.
    issue_ = new QLabel(this);
    issue_->setObjectName(QStringLiteral("options-store-issue"));
    issue_->setWordWrap(true);
    issue_->setFont(A50Visual::font(12));
    // A copy of the palette is changed in one role and set back, which leaves the label's other
    // colours as they were.
    QPalette warning = issue_->palette();
    warning.setColor(QPalette::WindowText, A50Visual::warning());
    issue_->setPalette(warning);
    // A hidden label takes no room in the column, so there is no gap above the button until keep
    // shows it.
    issue_->hide();
    column->addWidget(issue_);

    advanced_ = new QPushButton(QString::fromUtf8(advanced), this);
    advanced_->setObjectName(QStringLiteral("options-advanced-settings"));
    advanced_->setAccessibleName(QString::fromUtf8(advanced));
    advanced_->setFlat(true);
    advanced_->setCursor(Qt::PointingHandCursor);
    QPalette link = advanced_->palette();
    link.setColor(QPalette::ButtonText, A50Visual::accent());
    advanced_->setPalette(link);
    // Aligned left, the button keeps its own width instead of stretching across the column.
    column->addWidget(advanced_, 0, Qt::AlignLeft);

    refresh();

    // The inner functions capture by reference, so they must run before keep returns and must not
    // be stored for later.
    connect(staticLane_, &QCheckBox::toggled, this,
            [this](bool on) { keep([&] { settings_.setStaticLane(on); }); });
    connect(labels_, &QCheckBox::toggled, this, [this](bool on) { keep([&] { settings_.setLabels(on); }); });
    connect(octaves_, &QCheckBox::toggled, this,
            [this](bool on) { keep([&] { settings_.setOctaves(on); }); });
    connect(monochrome_, &QCheckBox::toggled, this,
            [this](bool on) { keep([&] { settings_.setMonochrome(on); }); });
    // The activated signal is sent for a choice made by the user, not for setCurrentIndex, so
    // refresh does not lead here.
    connect(labelMode_, &QComboBox::activated, this, [this](int index) {
        keep([&] {
            settings_.setLabelMode(static_cast<KeyboardLabelMode>(labelMode_->itemData(index).toInt()));
        });
    });
    // A drag is stored when it ends, so the settings file is not rewritten at
    // every step of it; keys and the wheel store each change.
    const auto storeLevel = [this](QSlider* slider, void (DisplaySettings::*set)(double)) {
        // Reads the slider when it runs, not when it is connected, so a release stores the
        // position at which the drag ended. The setter is a member pointer, which lets both
        // volumes share this code.
        const auto store = [this, slider, set] {
            keep([&] { (settings_.*set)(PracticeDisplayOptionsModel::sliderLevel(slider->value())); });
        };
        connect(slider, &QSlider::sliderReleased, this, store);
        // While the handle is held down, changes are skipped: a drag from 200 to 650 stores 0.65
        // once, on release, whereas an arrow key pressed at 650 stores 0.7 at once.
        connect(slider, &QSlider::valueChanged, this, [slider, store] {
            if (!slider->isSliderDown())
                store();
        });
    };
    storeLevel(guide_, &DisplaySettings::setGuideVolume);
    storeLevel(backing_, &DisplaySettings::setBackingVolume);
    connect(advanced_, &QPushButton::clicked, this, &PracticeDisplayOptions::advancedSettingsRequested);
    connect(&settings_, &DisplaySettings::changed, this, &PracticeDisplayOptions::refresh);
}

void PracticeDisplayOptions::keep(const std::function<void()>& write) {
    // A settings file that cannot be written keeps the stored value, which the controls show
    // again, and the panel says why; the error must not reach the event loop.
    const std::optional<std::string> issue = DisplaySettings::attempt(write);
    // After a success the text is emptied and the label hidden, so an earlier failure does not
    // stay on show.
    issue_->setText(QString::fromStdString(issue.value_or(std::string())));
    issue_->setVisible(issue.has_value());
    if (issue)
        refresh();
}

void PracticeDisplayOptions::refresh() {
    using namespace PracticeDisplayOptionsModel;
    // Without the blockers each value set below would come back through the handlers and be stored
    // again, a volume even with its rounding: 0.1234 becomes position 123 and would be written as
    // 0.123. They last until the method returns.
    const QSignalBlocker blocks[] = {QSignalBlocker(staticLane_), QSignalBlocker(labels_),
                                     QSignalBlocker(octaves_),    QSignalBlocker(monochrome_),
                                     QSignalBlocker(labelMode_),  QSignalBlocker(guide_),
                                     QSignalBlocker(backing_)};
    staticLane_->setChecked(settings_.staticLane());
    labels_->setChecked(settings_.labels());
    octaves_->setChecked(settings_.octaves());
    monochrome_->setChecked(settings_.monochrome());
    // For a mode the menu does not hold, findData gives -1, which leaves nothing selected.
    labelMode_->setCurrentIndex(labelMode_->findData(static_cast<int>(settings_.labelMode())));
    guide_->setValue(sliderPosition(settings_.guideVolume()));
    backing_->setValue(sliderPosition(settings_.backingVolume()));
}

} // namespace tonemoor
