// Shows the main window in one named state, with practice scripted, so that a test can look
// at it on a virtual display. Usage: tonemoor_root_screens STATE WIDTHxHEIGHT RESOURCES DATA
//
// STATE: checking, recovery, ready, compact, sheet, prompt, lesson, progress, test-profile,
// damaged-store (the learning store's file holds random bytes), week (the home page scrolled
// to its week strip), learn, pieces, programme, sheet-preview (the content library with a pack
// folder previewed and a library problem), backup (the Practice tab's backup panel), backup-review
// (a complete backup read for review), backup-restoring (a restore under way), a50 (the A50
// explorer over a simulated A50), sheet-engineering-loading, sheet-engineering-unavailable and
// sheet-engineering (the content library of a program with the engineering tools, its
// engineering preview open while the example is read, after it failed, and showing it over a
// simulated A50), midi-off and a50-midi-off (the home page and the explorer on a computer whose
// MIDI system is off).
// RESOURCES is the application's resources folder; DATA a folder the packs are installed in.

#include "app/library/ContentLibrarySheet.h"
#include "app/platform/GuiClock.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SqliteStoreOpener.h"
#include "app/shell/root/EngineeringExample.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"
#include "app/shell/testing/ScriptedRootPractice.h"
#include "app/stores/LocalLearningStore.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/Disclosure.h"
#include "core/backup/FullLearningBackup.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/ContentPackLoader.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <random>

using namespace tonemoor;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: tonemoor_root_screens STATE WIDTHxHEIGHT RESOURCES DATA\n";
        return 2;
    }
    const std::string state = argv[1];
    const QStringList size = QString(argv[2]).split('x');
    const std::filesystem::path resources = argv[3];
    const std::filesystem::path data = argv[4];

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tonemoor");
    Appearance::applyLight(application);
    BusyIndicator::setAnimationsEnabled(false); // two captures in a row must agree

    RuntimeProfile profile;
    profile.supportRoot = data;
    if (state == "test-profile")
        profile.testRoot = data;
    InMemoryPreferenceStore defaults;
    GuiClock clock;
    testing::ScriptedRootPractice practice;
    RootServices services;
    services.rootPractice = &practice;
    // The backup panel's states have a learning store, as the application has.
    const bool backup = state.starts_with("backup");
    std::unique_ptr<LocalLearningStore> learningStore;
    if (backup) {
        std::filesystem::create_directories(data);
        learningStore = std::make_unique<LocalLearningStore>(data / LocalLearningStore::fileName);
        services.learningStore = learningStore.get();
    }
    services.profile = &profile;
    services.defaults = &defaults;
    services.clock = &clock;
    // The window over the MIDI service and the coordinator, with what it reads of practice
    // scripted. An A50 is plugged in where the state shows the explorer or the engineering
    // checks; the MIDI system is off where the state says so.
    SimulatedMidiBackend backend;
    InMemoryPreferenceStore midiDefaults;
    const bool engineering = state.starts_with("sheet-engineering");
    if (engineering) {
        services.engineeringTools = true;
        services.attemptStorageIssue = "Local diagnostic history is unavailable on this computer.";
        defaults.setBoolean(RootController::showEngineeringContentKey, true);
        // The start-up reads the example too: it must come to the same outcome as the state.
        if (state == "sheet-engineering-unavailable")
            services.engineeringExample = R"({"manifest": {}})";
    }
    if (state == "a50" || engineering)
        backend.setSources({MidiSourceInfo{1, "PSS-A50:PSS-A50 MIDI 1", "PSS-A50 MIDI 1", true,
                                           "Yamaha Corporation", std::nullopt}});
    if (state == "midi-off" || state == "a50-midi-off")
        backend.setClientStatus(-ENOENT);
    MIDIService midi(LocalSettingsStore{&midiDefaults}, backend, clock);
    PracticeSessionController coordinator(clock, std::make_unique<OfflineOutput>(), data);
    coordinator.markLibraryReady();
    services.midi = &midi;
    services.practice = &coordinator;
    RootController root(services);

    const bool ready = state != "checking" && state != "recovery";
    if (ready) {
        try {
            BundledCurriculum::install(resources / "Packs", root.packLibrary());
        } catch (const std::exception& error) {
            std::cerr << "the shipped packs could not be installed: " << error.what() << "\n";
            return 1;
        }
        root.refreshInstalledPacks();
    }
    if (state == "damaged-store") {
        // The store is opened here as the start-up opens it, and fails as it would there.
        std::ofstream damaged(data / "learning.store", std::ios::binary);
        std::mt19937 random(41);
        for (int i = 0; i < 64 * 1024; ++i)
            damaged.put(static_cast<char>(random()));
        damaged.close();
        profile.testRoot = data;
        static SqliteStoreOpener stores;
        root.setStoreIssues(LocalStoreOpening::open(profile, &stores));
        root.refreshDashboard();
    }
    practice.ready = ready;
    if (state == "recovery")
        practice.problem = "A restore was interrupted and its journal could not be read. Your files are kept "
                           "in the support folder.";
    if (state == "lesson" || state == "progress") {
        const auto& first = root.state().installedPacks.front();
        practice.focusedLesson = PracticeSessionController::lessonKey(
            first.pack.manifest.id, first.pack.lessons.front().id, first.pack.manifest.version);
        root.setSelection(Destination::learn);
    }
    if (state == "progress")
        practice.operation = "Preparing complete backup…";
    if (state == "learn")
        root.setSelection(Destination::learn);
    if (state == "pieces" || state == "midi-files")
        root.setSelection(Destination::pieces);
    if (state == "a50" || state == "a50-midi-off")
        root.setSelection(Destination::keyboard);
    if (engineering && state != "sheet-engineering-loading") {
        // As the start-up's decoding leaves the state, done here at once.
        const auto decode = [](std::string_view bytes) {
            return ContentPackLoader::decodeWithoutDirectory(
                bytes, "pack.json", A50RuntimeCompatibility::appVersion(),
                A50RuntimeCompatibility::supportedCapabilities());
        };
        try {
            root.state().acceptancePreview = decode(
                state == "sheet-engineering" ? resources::engineeringExampleJson() : R"({"manifest": {}})");
        } catch (const std::exception& error) {
            root.state().previewError = error.what();
        }
        root.state().publish();
    }
    if (backup) {
        root.openBackupTools();
        if (state == "backup-review") {
            std::filesystem::create_directories(data / "ImportedMIDI");
            std::ofstream(data / "ImportedMIDI" / "evening-song.mid") << "MThd";
            root.state().pendingFullBackup = FullLearningBackup::build(data, LearningBackup{}, {});
        }
        if (state == "backup-restoring") {
            practice.operation = "Restoring learning library…";
            root.state().learningIssue = "Restoring reviewed backup…";
        }
        root.state().publish();
    }
    emit practice.changed();

    // The example is still being read in this picture: the start-up's reading is held off.
    if (state == "sheet-engineering-loading")
        QObject::connect(&root.state(), &RootState::changed, &root, [&root] {
            if (root.state().acceptancePreview || root.state().previewError) {
                root.state().acceptancePreview.reset();
                root.state().previewError.reset();
                root.state().publish();
            }
        });
    MainWindow window(root);
    // The sheet is made on the window's next refresh: its engineering group is opened as it
    // is made, so that the picture shows the state the section is in.
    if (engineering)
        QObject::connect(window.sheets(), &RootSheets::contentLibraryPresented, &window,
                         [](ContentLibrarySheet* sheet) { sheet->engineeringPreview()->setExpanded(true); });
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    window.show();
    // What is presented over the window comes once the window is there, as in the application.
    QMetaObject::invokeMethod(
        &window,
        [&] {
            if (state == "sheet")
                root.showContentLibrary();
            if (state == "sheet-preview") {
                const InstalledContentPack& first = root.state().installedPacks.front();
                ContentPack pending = first.pack;
                pending.manifest.version = "1.1.0";
                pending.manifest.dependencies =
                    std::vector<PackDependency>{{"a50.curriculum.extra", "1.0.0"}};
                root.state().pendingPack = pending;
                root.state().pendingPackURL = first.directory;
                root.state().libraryIssue =
                    "A restore needs recovery before content can open. Retained files: " + data.string() +
                    ".";
                root.state().activePackIssues = {
                    {"a50.curriculum.songs", "1.2.0", "a lesson file is missing"}};
                root.showContentLibrary();
            }
            if (engineering)
                root.showContentLibrary();
            if (state == "programme")
                root.showProgramme();
            if (state == "midi-files")
                root.showMIDIFiles();
            if (state == "week") {
                (void)window.rootWindow()->detailColumn();
                auto* home = window.findChild<QWidget*>("home-dashboard");
                if (auto* scroll = home ? home->findChild<QScrollArea*>() : nullptr)
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            }
            if (state == "prompt") {
                practice.pendingLesson = "a50.curriculum.pulse:pulse_intro@1.0.0";
                practice.canLeave = true;
                emit practice.changed();
            }
        },
        Qt::QueuedConnection);
    return QApplication::exec();
}
