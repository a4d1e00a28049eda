// The settings window and the engineering checks in named states, over the simulated A50, the
// offline audio output and a manual clock, for looking at them and, in the tests, for
// screenshots:
//
//   tonemoor_settings_screens <state> <width>x<height> [--grab <file.png>]
//
// States:
//   settings            the settings window as first opened
//   calibration-running clicks playing with five taps answered
//   calibration-result  ten taps about 40 ms late, the estimate saved for this output
//   calibration-refused the same estimate, refused by a settings folder with no space left
//   three-note-check    the three-note check after a right and a wrong key
//   timing-check        the count-in and timing check after a scored take, the flow preview on
// The window is titled "Tonemoor settings <state>" and stays until it is closed; with --grab
// it saves its picture and quits.

#include "app/platform/LocalSettingsStore.h"
#include "app/practice/engine/MetronomeAudioCheck.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/settings/EngineeringLessonCard.h"
#include "app/settings/EngineeringExerciseView.h"
#include "app/settings/EngineeringTimingView.h"
#include "app/settings/SettingsView.h"
#include "app/settings/TimingCalibrationController.h"
#include "app/settings/tests/SettingsFixtures.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/testing/ScreenArguments.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/FilePreferenceStore.h"
#include "core/base/Files.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <functional>
#include <iostream>

using namespace tonemoor;
using settingsfixtures::engineeringPack;

namespace {

// The simulated A50 and the stores of the tests, with the practice surfaces' settings and the
// offline output, painted as a shown window paints.
struct Screen : settingsfixtures::MidiFixture {
    DisplaySettings display{defaults};
    AccessibilityPreferences accessibility;

    std::unique_ptr<OutputBackend> output() {
        auto offline = std::make_unique<OfflineOutput>(AudioFormat{});
        offline->setFirstFrameHostTime(clock.hostTime());
        return offline;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    void press(std::uint8_t pitch, HostTime at) {
        MidiFixture::tap(pitch, at);
        settle();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Appearance::applyLight(application);
    const auto arguments = testing::screenArguments(argc, argv, "tonemoor_settings_screens");
    if (!arguments)
        return 2;
    const std::string& state = arguments->state;
    const int width = arguments->width;
    const int height = arguments->height;
    const bool grab = arguments->grabFile.has_value();
    const QString title = QStringLiteral("Tonemoor settings ") + QString::fromStdString(state);

    Screen screen;
    // A settings file of its own for the refused save, whose writes then fail; made before the
    // window, which uses it until it goes.
    const QTemporaryDir configFolder;
    std::unique_ptr<FilePreferenceStore> settingsFile;
    if (state == "calibration-refused")
        settingsFile =
            std::make_unique<FilePreferenceStore>(configFolder.filePath("tonemoor.json").toStdString());
    PreferenceStore& preferences =
        settingsFile ? *settingsFile : static_cast<PreferenceStore&>(screen.defaults);
    // Each state is reached before its window is mapped, so the picture shows it from the start.
    QWidget* window = nullptr;
    std::unique_ptr<QWidget> owned;
    std::function<void()> afterShow;
    if (state.rfind("settings", 0) == 0 || state.rfind("calibration", 0) == 0) {
        auto* settings = new SettingsView(*screen.midi, preferences, screen.clock, screen.output(),
                                          std::make_shared<FixedOutputRoute>("alsa_output.pci-0000_00_1f.3"));
        owned.reset(settings);
        window = settings;
        if (state != "settings") {
            settings->calibration().play();
            // The click run is rendered in the background first.
            while (!settings->calibrationAudio().isRunning())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            screen.settle();
            const HostTime zero = *settings->calibrationAudio().beatZeroHostTime();
            const bool result = state != "calibration-running";
            const double late[] = {0.041, 0.036, 0.044, 0.039, 0.047, 0.040, 0.033, 0.042, 0.038, 0.045};
            for (int k = 0; k < (result ? 10 : 5); ++k)
                screen.press(60, zero + static_cast<HostTime>(k) * 500'000'000 +
                                   static_cast<HostTime>(late[k] * 1e9));
            const bool refused = settingsFile != nullptr;
            if (result && !refused)
                settings->calibration().save();
            // Scrolled to the calibration, whose states these are. The refused save comes once
            // the window is shown, as showing it reads the saved calibration afresh.
            afterShow = [settings, refused] {
                if (refused) {
                    const Files::FaultHookScope full([](FileOperation operation, const std::filesystem::path&) {
                        return operation == FileOperation::write ? ENOSPC : 0;
                    });
                    settings->calibration().save();
                }
                if (auto* scroll = settings->findChild<QScrollArea*>())
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            };
        }
    } else if (state == "three-note-check" || state == "timing-check") {
        auto* host = new QScrollArea;
        owned.reset(host);
        host->setWidgetResizable(true);
        auto* content = new QWidget;
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, A50Visual::canvas());
        content->setPalette(palette);
        content->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(28, 28, 28, 28);
        EngineeringCheckServices services{
            PracticeEnvironment{*screen.midi, screen.display, screen.accessibility, screen.clock}, &screen.defaults,
            [&screen] { return screen.output(); }, nullptr,
            std::string("Local diagnostic history is unavailable on this computer.")};
        auto* card = new EngineeringWorldBlocks(services, engineeringPack(), std::nullopt, content);
        layout->addWidget(card);
        layout->addStretch(1);
        host->setWidget(content);
        window = host;
        window->resize(width, height);
        if (state == "three-note-check") {
            card->findChild<EngineeringExerciseView*>()->start();
            screen.press(60, screen.clock.hostTime());
            screen.press(63, screen.clock.hostTime());
        } else {
            auto* timing = card->findChild<EngineeringTimingView*>();
            timing->applyRunAction(EngineeringTiming::RunAction::begin);
            timing->applyRunAction(EngineeringTiming::RunAction::proceed);
            timing->play();
            screen.settle();
            const HostTime zero = *timing->audio().beatZeroHostTime();
            screen.press(60, zero + 20'000'000);
            screen.press(62, zero + 480'000'000);
            screen.press(65, zero + 1'010'000'000);
            screen.clock.advanceTo(zero + 3'000'000'000);
            timing->audio().tick();
            screen.settle();
            // The timing check's top at the top of the window.
            afterShow = [host, timing, content] {
                host->verticalScrollBar()->setValue(timing->mapTo(content, QPoint(0, 0)).y() - 16);
            };
        }
    } else {
        std::cerr << "unknown state " << state << "\n";
        return 2;
    }
    window->setWindowTitle(title);
    window->show();
    if (afterShow)
        afterShow();
    screen.settle();
    if (grab) {
        QTimer::singleShot(500, [&] {
            window->grab().save(*arguments->grabFile);
            QApplication::quit();
        });
    }
    return application.exec();
}
