// The MIDI practice screen in named states, over the real coordinator and imported-MIDI library
// (a temporary support root), the practice engine on the offline output with a manual clock,
// and the simulated A50, for looking at it and, in the tests, for screenshots:
//
//   tonemoor_imports_screens <state> <width>x<height> [--grab <file.png>]
//
// States:
//   setup         the learner's own files with a new two-track import, every part still ignored
//   parts         the parts chosen for both hands, at the top of the review
//   lost-hand     Easy keeps no left-hand note: what each hand kept, and what would keep it
//   practice      Full A50 with bars 2 to 3 chosen and earlier results, at the practice card
//   status-cards  a failed action, a result waiting for recovery and the connection card
//   focused       the player mid-take in Practice mode
//   focused-learn the player waiting for the keys in Learn mode
//   focused-learn-done  the player after a Learn-mode pass whose every key was found
// The window is titled "Tonemoor import <state>" and stays until it is closed; with --grab it
// saves its picture and quits.

#include "app/imports/FileReviewView.h"
#include "app/imports/MIDIImportPage.h"
#include "app/imports/MIDIImportView.h"
#include "app/imports/tests/ImportFixtures.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/testing/ScreenArguments.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "core/base/Files.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cerrno>
#include <iostream>
#include <string>

using namespace tonemoor;
using namespace tonemoor::testing;

namespace {

const MIDITrackChannel melody{0, 0}, accompaniment{1, 1};

struct Screen {
    QTemporaryDir folder;
    ManualClock clock{5'000'000'000};
    InMemoryPreferenceStore preferences;
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> midi;
    std::unique_ptr<PracticeSessionController> controller;
    InMemoryPreferenceStore settingsStore;
    DisplaySettings display{settingsStore};
    AccessibilityPreferences accessibility;
    std::unique_ptr<MIDIImportView> view;

    explicit Screen(bool connected) {
        auto output = std::make_unique<OfflineOutput>();
        output->setFirstFrameHostTime(clock.hostTime());
        controller = std::make_unique<PracticeSessionController>(
            clock, std::move(output), std::filesystem::path(folder.path().toStdString()) / "support");
        controller->markLibraryReady();
        if (connected)
            backend.setSources({MidiSourceInfo{1, "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1", true,
                                               "Yamaha Corporation", std::nullopt}});
        midi = std::make_unique<MIDIService>(LocalSettingsStore{&preferences}, backend, clock);
        controller->attachMIDI(*midi);
        if (connected)
            midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    }

    ImportedMIDILibrary library() const {
        return ImportedMIDILibrary(controller->supportRoot() / "ImportedMIDI");
    }
    std::string importPiece(const std::string& name, int variant = 0) {
        return library().importFile(twoHandPiece(variant), name, clock.now()).id;
    }
    std::string importLongPiece(const std::string& name, int bars = testing::longPieceBars) {
        return library().importFile(testing::longPiece(bars), name, clock.now()).id;
    }

    MIDIImportModel& show(MIDIImportInputs inputs, int width, int height, const QString& title) {
        view = std::make_unique<MIDIImportView>(std::move(inputs), *controller,
                                                PracticeEnvironment{*midi, display, accessibility, clock});
        view->setWindowTitle(title);
        view->resize(width, height);
        view->model().appear();
        settle();
        return view->model();
    }

    // Lets background renders, the input thread, queued changes and layout passes run out.
    void settle() {
        QThreadPool::globalInstance()->waitForDone();
        midi->runOnInputThread([] {}).wait();
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    void key(bool down, std::uint8_t pitch, HostTime at) {
        clock.advanceTo(at);
        backend.deliver(1, {MIDITimestampedPacket{at,
                                                  {static_cast<std::uint8_t>(down ? 0x90 : 0x80), pitch,
                                                   static_cast<std::uint8_t>(down ? 90 : 0)}}});
        settle();
    }
    // Scrolls the page so the named card stands at the top.
    void scrollTo(const char* objectName) {
        MIDIImportPage* page = view->page();
        if (QWidget* card = page->findChild<QWidget*>(objectName))
            page->verticalScrollBar()->setValue(card->mapTo(page->widget(), QPoint(0, 0)).y() - 24);
        settle();
    }
};

void chooseTwoHands(MIDIImportModel& model) {
    model.setRole(melody, ImportedPartRole::melody);
    model.setHand(melody, NoteHand::right);
    model.setRole(accompaniment, ImportedPartRole::support);
    model.setHand(accompaniment, NoteHand::left);
}

ImportedPracticeResult result(const std::string& arrangement, double at, bool passed, std::int64_t matched) {
    ImportedPracticeResult r;
    r.id = "result-" + std::to_string(static_cast<int>(at));
    r.recordedAt = Instant{at};
    r.arrangementID = arrangement;
    r.startBar = 2;
    r.endBar = 3;
    r.speed = 0.75;
    r.part = PracticePart::both;
    r.matchedNotes = matched;
    r.targetNotes = 14;
    r.passed = passed;
    r.mode = AssessmentMode::practice;
    r.timed = true;
    r.completed = true;
    r.evaluatorVersion = "performance-v3";
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Appearance::applyLight(application);
    const auto arguments = testing::screenArguments(argc, argv, "tonemoor_imports_screens");
    if (!arguments)
        return 2;
    const std::string& state = arguments->state;
    const int width = arguments->width;
    const int height = arguments->height;
    const bool grab = arguments->grabFile.has_value();
    const QString title = QStringLiteral("Tonemoor import ") + QString::fromStdString(state);

    const bool focused = state == "focused" || state == "focused-learn" || state == "focused-learn-done";
    Screen screen(focused);
    const char* scrollTarget = nullptr;
    if (state == "setup") {
        screen.importPiece("Evening song.mid");
        screen.clock.advance(std::chrono::hours(30));
        const std::string id = screen.importPiece("Two hands.mid", 1);
        screen.show({id, std::nullopt, true}, width, height, title);
    } else if (state == "parts" || state == "lost-hand" || state == "practice") {
        const std::string id = screen.importPiece("Two hands.mid");
        MIDIImportModel& model = screen.show({id, std::nullopt, false}, width, height, title);
        chooseTwoHands(model);
        if (state == "parts") {
            model.applySplitSuggestion(melody);
        } else if (state == "lost-hand") {
            scrollTarget = "import-a50-card";
        } else {
            model.chooseArrangementMode(ArrangementMode::fullA50);
            model.chooseWholePiece(false);
            model.chooseFromBar(2);
            model.chooseThroughBar(3);
            model.chooseSpeed(0.75);
            const std::string current = *model.chain().arrangementID();
            screen.library().recordPracticeResults({result(std::string(64, 'c'), 700'000'000, false, 6),
                                                    result(current, 700'100'000, false, 11),
                                                    result(current, 700'200'000, true, 14)},
                                                   id);
            model.refreshPracticeResults();
            screen.settle();
            for (auto* disclosure : {"import-history", "import-earlier-results"})
                if (auto* toggle = screen.view->findChild<QAbstractButton*>(disclosure))
                    toggle->click();
            scrollTarget = "import-practice-card";
        }
    } else if (state == "long-piece") {
        // More notes than one A50 version takes: the bars are chosen from the file's own.
        const std::string id = screen.importLongPiece("Long song.mid");
        MIDIImportModel& model = screen.show({id, std::nullopt, false}, width, height, title);
        chooseTwoHands(model);
        scrollTarget = "import-a50-card";
    } else if (state == "long-piece-bars") {
        // Bars past the few hundred a list holds, chosen by number.
        const std::string id = screen.importLongPiece("Long song.mid", 300);
        MIDIImportModel& model = screen.show({id, std::nullopt, false}, width, height, title);
        chooseTwoHands(model);
        model.chooseWholePiece(false);
        model.chooseFromBar(280);
        model.chooseThroughBar(281);
        scrollTarget = "import-practice-card";
    } else if (state == "status-cards") {
        const std::string id = screen.importPiece("Two hands.mid");
        MIDIImportModel& model = screen.show({id, std::nullopt, false}, width, height, title);
        model.toggleConnection();
        model.openSavedImport(std::string(64, 'f'));
        {
            // The disk refuses the result, so it waits in the queue.
            const Files::FaultHookScope refuse([](FileOperation operation, const std::filesystem::path&) {
                return operation == FileOperation::rename ? ENOSPC : 0;
            });
            screen.controller->queuePendingImportSave(
                "waiting", {id, result(std::string(64, 'a'), 700'000'000, true, 14)});
        }
    } else if (focused) {
        const std::string id = screen.importPiece("Two hands.mid");
        MIDIImportModel& model = screen.show({id, std::nullopt, false}, width, height, title);
        chooseTwoHands(model);
        model.chooseArrangementMode(ArrangementMode::fullA50);
        model.chooseSessionMode(state == "focused" ? AssessmentMode::practice : AssessmentMode::learn);
        model.openPlayer();
        screen.settle();
        if (state == "focused") {
            model.runPrimaryAction();
            screen.settle();
            // 120 bpm: half a second a beat; the melody's first notes, one of them late.
            const HostTime zero = *model.audio().beatZeroHostTime();
            const std::uint8_t notes[] = {60, 62, 64, 65, 67};
            for (int beat = 0; beat < 5; ++beat) {
                const HostTime at =
                    zero + static_cast<HostTime>(beat) * 500'000'000 + (beat == 3 ? 150'000'000 : 0);
                screen.key(true, notes[beat], at);
                screen.key(false, notes[beat], at + 300'000'000);
            }
            screen.key(true, 48, zero + 2'000'000'000);
            screen.clock.advanceTo(zero + 2'600'000'000);
            model.audio().tick();
        } else if (state == "focused-learn") {
            screen.key(true, 60, screen.clock.hostTime() + 100'000'000);
            screen.key(false, 60, screen.clock.hostTime() + 100'000'000);
        } else {
            // Plays whatever the passage still waits for until every group is found.
            const auto& session = screen.controller->importWaitSession();
            for (int group = 0; group < 512 && session && !session->isComplete(); ++group) {
                const std::vector<std::int64_t> missing = session->missingPitches();
                for (const bool down : {true, false})
                    for (const std::int64_t pitch : missing)
                        screen.key(down, static_cast<std::uint8_t>(pitch),
                                   screen.clock.hostTime() + 50'000'000);
            }
        }
    } else {
        std::cerr << "unknown state " << state << "\n";
        return 2;
    }
    if (scrollTarget) {
        // Laid out and scrolled off the display first, so no picture of the top is taken.
        screen.view->setAttribute(Qt::WA_DontShowOnScreen);
        screen.view->show();
        screen.settle();
        screen.scrollTo(scrollTarget);
        screen.view->hide();
        screen.view->setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    screen.view->show();
    screen.settle();
    if (grab) {
        screen.view->grab().save(*arguments->grabFile);
        return 0;
    }
    return application.exec();
}
