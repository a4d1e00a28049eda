#pragma once

// The settings window: the practice display, the three playback volumes, the optional timing
// calibration and the A50's MIDI channel, in one form. Every change is written to the
// preference store at once, so every open view follows it; the channel goes through the MIDI
// service, which keeps it.

#include "app/practice/engine/MacOutputRoute.h"
#include "app/practice/engine/OutputBackend.h"
#include "core/base/Clock.h"
#include "core/base/PreferenceStore.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace tonemoor {

class DisplaySettings;
class MetronomeAudioCheck;
class MIDIService;
class TimingCalibrationController;
namespace SettingsLook {
class FormCard;
}

class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize{520, 600};

    // `defaults` is the profile's preference store; the service, the store and the clock
    // must outlive the window. The calibration plays through `output` on an engine of its
    // own; `route` names the output (the system's default output when none is given).
    SettingsView(MIDIService& midi, PreferenceStore& defaults, Clock& clock, std::unique_ptr<OutputBackend> output,
                 std::shared_ptr<const OutputRouteProvider> route = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    MetronomeAudioCheck& calibrationAudio() const { return *engine_; }
    TimingCalibrationController& calibration() const { return *calibration_; }
    DisplaySettings& display() const { return *display_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAbout();
    QWidget* buildDisplay();
    QWidget* buildSound();
    QWidget* buildCalibration();
    QWidget* buildConnection();
    QSlider* volumeRow(QWidget* card, const char* title, const char* key, QLabel*& value);
    QLabel* storeIssue(SettingsLook::FormCard* card, const char* objectName);
    // Runs a write of a display or sound setting and shows in `issue` why it was refused.
    void change(QLabel* issue, const std::function<void()>& write);
    void refreshDisplay();
    void refreshCalibration();
    void refreshChannel();
    void tick();

    MIDIService& midi_;
    PreferenceStore& defaults_;
    std::unique_ptr<DisplaySettings> display_;
    std::unique_ptr<MetronomeAudioCheck> engine_;
    TimingCalibrationController* calibration_;
    QTimer* timer_;
    int ticks_ = 0;

    QComboBox* labels_ = nullptr;
    QComboBox* spelling_ = nullptr;
    QCheckBox* everyOctave_ = nullptr;
    QCheckBox* fallingLabels_ = nullptr;
    QCheckBox* fallingOctaves_ = nullptr;
    QCheckBox* monochrome_ = nullptr;
    QCheckBox* staticLane_ = nullptr;
    QSlider* lookahead_ = nullptr;
    QLabel* lookaheadValue_ = nullptr;
    QSlider* metronome_ = nullptr;
    QLabel* metronomeValue_ = nullptr;
    QSlider* accompaniment_ = nullptr;
    QLabel* accompanimentValue_ = nullptr;
    QSlider* preview_ = nullptr;
    QLabel* previewValue_ = nullptr;
    QLabel* displayIssue_ = nullptr;
    QLabel* soundIssue_ = nullptr;

    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* connectionNote_ = nullptr;
    QLabel* routeWarning_ = nullptr;
    QLabel* estimate_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* saved_ = nullptr;
    QPushButton* reset_ = nullptr;
    QLabel* storeIssue_ = nullptr;
    QLabel* volumeWarning_ = nullptr;

    QComboBox* channel_ = nullptr;
    // The key being handled closed a picker's open list: it closes nothing more.
    bool keyClosedList_ = false;
};

} // namespace tonemoor
