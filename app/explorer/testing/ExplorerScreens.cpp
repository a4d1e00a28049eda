// The A50 explorer in named states over the simulated A50 (plugged in, layout confirmed at
// octave +1, two keys held), for looking at it and, in the tests, for screenshots:
//
//   tonemoor_explorer_screens <state> <width>x<height> [--grab <file.png>]
//
// States:
//   keyboard   the Interactive keyboard tab with the layout panel open, a key chosen and names on
//   guide      the Control guide tab searched for "tempo"
//   guide-keys the Control guide tab after ten presses of the Down arrow in its list
//   sounds     the Functions & sounds tab
//   topic      the Tempo topic sheet on the metronome
//   display    the Display topic sheet
//   speaker    the Sound & connection topic sheet
//   reference  the preset reference on its arpeggios
// The window is titled "Tonemoor explorer <state>" and stays until it is closed; with --grab it
// saves its picture (the sheet's, for the sheet states) and quits.

#include "app/explorer/A50ExplorerDetail.h"
#include "app/explorer/A50ExplorerView.h"
#include "app/explorer/A50GuideList.h"
#include "app/explorer/A50InstrumentView.h"
#include "app/explorer/A50ReferenceView.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/testing/ScreenArguments.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <iostream>
#include <memory>
#include <string>

using namespace tonemoor;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Appearance::applyLight(application);
    const auto arguments = testing::screenArguments(argc, argv, "tonemoor_explorer_screens");
    if (!arguments)
        return 2;
    const std::string& state = arguments->state;
    const bool grab = arguments->grabFile.has_value();

    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    SimulatedMidiBackend backend;
    backend.setSources({MidiSourceInfo{1, "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1", true,
                                       "Yamaha Corporation", std::nullopt}});
    MIDIService midi(LocalSettingsStore{&preferences}, backend, clock);
    midi.setConfirmedPanelMapping(A50PanelMapping::create(1, 0));
    for (const std::uint8_t pitch : {72, 76})
        backend.deliver(1, {{clock.hostTime(), {0x90, pitch, 90}}});
    midi.runOnInputThread([] {}).wait();

    A50ExplorerView view(midi, nullptr, {});
    view.setWindowTitle(QStringLiteral("Tonemoor explorer ") + QString::fromStdString(state));
    view.resize(arguments->width, arguments->height);
    A50ExplorerModel& model = view.model();
    if (state == "keyboard") {
        model.setShowNames(true);
        model.toggleLayout();
        view.picture()->chooseKey(1);
        view.picture()->hover(A50ExplorerTopic::volume);
    } else if (state == "guide") {
        model.setTab(A50ExplorerTab::guide);
        model.setSearch("tempo");
    } else if (state == "guide-keys") {
        model.setTab(A50ExplorerTab::guide);
    } else if (state == "sounds") {
        model.setTab(A50ExplorerTab::sounds);
    } else if (state == "topic") {
        model.openControl("metronome");
    } else if (state == "display") {
        model.openTopic(A50ExplorerTopic::display);
    } else if (state == "speaker") {
        model.openConnection();
    } else if (state != "reference") {
        std::cerr << "unknown state " << state << "\n";
        return 2;
    }
    settle();
    view.show();
    settle();
    view.refresh();
    settle();
    if (state == "guide-keys") {
        QApplication::setActiveWindow(&view);
        view.guideList()->setFocus(Qt::TabFocusReason);
        for (int press = 0; press < 10; ++press) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(view.guideList(), &down);
        }
        settle();
    }
    QWidget* picture = &view;
    if (view.sheet())
        picture = view.sheet();
    if (state == "reference") {
        model.setTab(A50ExplorerTab::sounds);
        view.refresh();
        view.launcher()->click();
        settle();
        view.launcher()->sheet()->setCategory("Arpeggios");
        view.launcher()->sheet()->setSearch("piano");
        picture = view.launcher()->sheet();
    }
    settle();
    if (grab) {
        picture->grab().save(*arguments->grabFile);
        return 0;
    }
    return application.exec();
}
