#pragma once

// The program's screens, sheets and popovers as a table: how to bring each up on fresh data
// and the window that holds it, for tests that go over every screen with the keyboard.

#include "app/explorer/A50ExplorerDetail.h"
#include "app/explorer/A50ExplorerView.h"
#include "app/imports/FocusedPracticeView.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportView.h"
#include "app/pieces/PieceDetailViews.h"
#include "app/pieces/PiecesView.h"
#include "app/pieces/RepertoireRehearsalView.h"
#include "app/platform/ShippedResources.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/stores/tests/FullStore.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/TestOutput.h"
#include "app/ui/toolkit/Popover.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "core/base/tests/FullFolder.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QDialog>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <vector>

namespace tonemoor::testing {

// A screen of the program: how to bring it up, and the window that holds it.
struct Screen {
    const char* name;
    std::function<QWidget*(Program&, const std::filesystem::path& data)> show;
    // Walked at the default and the smallest window; a window of its own is walked as it opens.
    bool atBothSizes = true;
    // What else the screen owes a keyboard user, asked after each walk.
    std::function<void(Program&, QWidget& window, const std::vector<testing::FocusStop>&)> also = {};
};

inline void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

inline QWidget* page(Program& p, Destination destination, bool learnPractice = false) {
    p.root().setSelection(destination);
    p.root().state().learnPractice = learnPractice;
    p.root().state().publish();
    p.settle();
    return &p.window();
}

// The learner has taken the first world's lessons: the pages offer sessions and worlds to go on.
inline void firstWorldTaken(Program& p) {
    std::vector<LearningEvidence> evidence;
    for (const InstalledContentPack& installed : p.root().state().installedPacks)
        for (const WorldDefinition& world : installed.pack.worlds)
            if (installed.pack.manifest.id == "a50.curriculum.beginning" && world.id == "world_00")
                for (const std::string& lessonID : world.coreLessonIDs)
                    for (const LessonDefinition& lesson : installed.pack.lessons)
                        if (lesson.id == lessonID)
                            testing::takeLesson(evidence, installed.pack, lesson,
                                                p.root().now().advanced(-86400.0));
    p.root().state().learningEvidence = std::move(evidence);
    p.root().refreshDashboard();
    p.settle();
}

// A lesson on a step that plays on the falling notes, the keyboard's layout not yet confirmed.
inline QWidget* lessonOnAPlayedStep(Program& p) {
    firstWorldTaken(p);
    p.root().openLesson(
        PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_usb_connection",
                                             testing::shippedVersion("a50.curriculum.beginning")));
    p.settle();
    if (!p.player()) {
        ADD_FAILURE() << "the lesson does not open";
        return nullptr;
    }
    const LessonDefinition& lesson = p.model().inputs().lesson;
    const auto step = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                   [](const StepDefinition& s) { return s.id == "hello_keys"; });
    if (step == lesson.steps.end()) {
        ADD_FAILURE() << "the lesson has no step hello_keys";
        return nullptr;
    }
    auto run =
        LessonRun::restore(lesson, {step->id, step - lesson.steps.begin(), LessonRunState::ready, 0, {}, {}});
    if (!run || !run->start()) {
        ADD_FAILURE() << "the step does not start";
        return nullptr;
    }
    p.state().setRun(*run);
    p.model().syncPresentedStep();
    p.settle();
    return &p.window();
}

// The learner's own MIDI sheet on an imported two-hand piece.
inline QWidget* midiSheet(Program& p, const std::filesystem::path& data) {
    const std::string piece = ImportedMIDILibrary(data / "ImportedMIDI")
                                  .importFile(testing::twoHandPiece(), "song.mid", Instant{100})
                                  .id;
    p.root().showMIDIFiles();
    p.settle();
    auto* sheet = static_cast<MIDIFilesSheet*>(p.window().sheets()->midiFiles());
    if (!sheet)
        return nullptr;
    MIDIImportModel& model = sheet->screen()->model();
    model.openSavedImport(piece);
    p.settle();
    // Both parts played, one by each hand: every choice of the review shows.
    model.setRole(testing::melodySource, ImportedPartRole::melody);
    model.setHand(testing::melodySource, NoteHand::right);
    model.setRole(testing::accompanimentSource, ImportedPartRole::support);
    model.setHand(testing::accompanimentSource, NoteHand::left);
    p.settle();
    return sheet;
}

// The A50 page on one of its tabs.
inline QWidget* explorerTab(Program& p, A50ExplorerTab tab) {
    page(p, Destination::keyboard);
    auto* explorer = p.window().findChild<A50ExplorerView*>();
    if (!explorer)
        return nullptr;
    explorer->model().setTab(tab);
    p.settle();
    return &p.window();
}

// A sheet the root presents, as `show` asks for it.
template <auto show, auto sheet>
QWidget* rootSheet(Program& p, const std::filesystem::path&) {
    (p.root().*show)();
    p.settle();
    return (p.window().sheets()->*sheet)();
}

// The MIDI sheet's player on the imported piece.
inline QWidget* midiPlayer(Program& p, const std::filesystem::path& data) {
    QWidget* sheet = midiSheet(p, data);
    auto* open = sheet ? sheet->findChild<QAbstractButton*>("import-open-player") : nullptr;
    if (!open)
        return nullptr;
    p.click(open);
    p.settle();
    return sheet;
}

// A popover opened by `open` on a screen `show` brings up, in a window of `size` (the popover
// is placed at its control as it opens), walked in its own window at that size only.
inline Screen popoverScreen(const char* name, QSize size,
                            std::function<QWidget*(Program&, const std::filesystem::path&)> show,
                            std::function<Popover*(Program&, QWidget& screen)> open) {
    return {name,
            [size, show, open](Program& p, const std::filesystem::path& data) -> QWidget* {
                p.window().resize(size);
                p.settle();
                QWidget* screen = show(p, data);
                Popover* popover = screen ? open(p, *screen) : nullptr;
                if (!popover)
                    return nullptr;
                p.settle();
                return popover->isOpen() ? popover : nullptr;
            },
            false};
}

// The welcome lesson open at its step "I tried this", the button taking presses.
inline bool welcomeAtTriedThis(Program& p) {
    p.root().openLesson(
        PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome",
                                             testing::shippedVersion("a50.curriculum.beginning")));
    p.settle();
    if (!p.player())
        return false;
    p.clickPrimary();
    runEventsUntil([&] {
        return p.primaryTitle() == "I tried this" && p.player()->actionBar()->primaryButton()->isEnabled();
    });
    p.settle();
    return p.primaryTitle() == "I tried this";
}

// Whether the lesson says its result could not be saved for want of space.
inline bool toldTheDiskIsFull(Program& p) {
    const auto& status = p.player() ? p.state().saveStatus() : std::nullopt;
    return status && status->find("Could not save the lesson result.") == 0 &&
           status->find(" is full: free some space on it.") != std::string::npos;
}

// "I tried this" pressed while the disk under the data folder is full: neither the store nor the
// lesson's checkpoint holds the result, and a close request asks first.
inline QWidget* unsavedResultPrompt(Program& p, const std::filesystem::path& data) {
    if (!welcomeAtTriedThis(p))
        return nullptr;
    {
        const FullFolder full(data);
        const FullStore store(p.store());
        p.clickPrimary();
        runEventsUntil([&] { return toldTheDiskIsFull(p); });
    }
    p.window().close();
    p.settle();
    return p.window().sheets()->unsavedResultPrompt();
}

inline QWidget* lessonScreen(Program& p, const std::filesystem::path&) {
    return lessonOnAPlayedStep(p);
}

// The Options of the practice frame on `screen`.
inline Popover* workspaceOptions(Program&, QWidget& screen) {
    auto* frame = screen.findChild<LessonWorkspaceView*>();
    if (!frame)
        return nullptr;
    frame->setShowingOptions(true);
    return frame->findChild<Popover*>();
}

// A lesson's Practice tools.
inline Popover* lessonPracticeTools(Program& p, QWidget&) {
    if (!p.player())
        return nullptr;
    p.model().setShowingAttemptOptions(true);
    return p.player()->practiceToolsPopover();
}

// The Pieces page's sheets and details on the shipped catalogue and course.
inline QWidget* curatedDetail(Program& p) {
    const auto& catalogue = p.root().state().curatedCatalogue;
    if (!catalogue || catalogue->pieces.empty())
        return nullptr;
    // A library piece is chosen by its library key.
    p.root().openPiece(PiecesTexts::libraryPrefix + catalogue->pieces.front().id);
    p.settle();
    return &p.window();
}

inline QWidget* courseDetail(Program& p) {
    const std::vector<InstalledRepertoirePiece> pieces = p.root().repertoirePieces();
    if (pieces.empty())
        return nullptr;
    p.root().openPiece(pieces.front().id());
    p.settle();
    return &p.window();
}

// The content library's version menus: one per listed pack, each showing the focus and named
// with its pack, so that a screen reader tells them apart.
inline void versionMenusTellTheirPacks(Program& p, QWidget& sheet, const std::vector<testing::FocusStop>& stops) {
    std::set<QString> names;
    int menus = 0;
    for (const testing::FocusStop& stop : stops) {
        if (!stop.control || !stop.control->objectName().startsWith("content-library-version-"))
            continue;
        ++menus;
        EXPECT_TRUE(stop.name.startsWith("Version, ")) << stop.what << ": " << stop.name.toStdString();
        EXPECT_TRUE(names.insert(stop.name).second) << stop.what << " has another menu's name";
    }
    EXPECT_GT(menus, 1) << "every listed pack has a version menu on the walk";
    // A picture of the sheet with its first version menu focused, for a person to look at.
    const auto menu = std::find_if(stops.begin(), stops.end(), [](const testing::FocusStop& stop) {
        return stop.control && stop.control->objectName().startsWith("content-library-version-");
    });
    if (menu == stops.end())
        return;
    menu->control->setFocus(Qt::TabFocusReason);
    p.settle();
    sheet.grab().save(QString::fromStdString(
        (testing::outputFolder() / ("content-library-" + std::to_string(p.window().width()) + "-menu.png"))
            .string()));
}

inline const std::vector<Screen>& programScreens() {
    static const std::vector<Screen> screens = {
        {"home-first-start", [](Program& p, const auto&) { return page(p, Destination::home); }},
        {"home",
         [](Program& p, const auto&) {
             firstWorldTaken(p);
             return page(p, Destination::home);
         }},
        {"learn-journey", [](Program& p, const auto&) { return page(p, Destination::learn); }},
        {"learn-world",
         [](Program& p, const auto&) {
             firstWorldTaken(p);
             p.root().setSelectedWorldKey("a50.curriculum.beginning:world_00");
             return page(p, Destination::learn);
         }},
        {"learn-practice-first-start",
         [](Program& p, const auto&) { return page(p, Destination::learn, true); }},
        {"learn-practice",
         [](Program& p, const auto&) {
             firstWorldTaken(p);
             return page(p, Destination::learn, true);
         }},
        {"pieces", [](Program& p, const auto&) { return page(p, Destination::pieces); }},
        {"first-lesson",
         [](Program& p, const auto&) -> QWidget* {
             p.root().openLesson(
                 PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome",
                                             testing::shippedVersion("a50.curriculum.beginning")));
             p.settle();
             return p.player() ? &p.window() : nullptr;
         }},
        {"lesson", [](Program& p, const auto&) { return lessonOnAPlayedStep(p); }},
        {"midi-sheet", midiSheet},
        {"midi-player", midiPlayer},
        {"supplied-midi",
         [](Program& p, const std::filesystem::path& data) -> QWidget* {
             const std::string file = ImportedMIDILibrary(data / "ImportedMIDI")
                                          .importFile(testing::twoHandPiece(), "supplied.mid", Instant{100})
                                          .id;
             p.practice().setSuppliedMIDIRequest(SuppliedMIDIRequest{
                 Uuid::generate(),
                 file,
                 PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome",
                                             testing::shippedVersion("a50.curriculum.beginning")),
                 {}});
             p.root().refreshDashboard();
             p.settle();
             return p.window().sheets()->suppliedMIDI();
         }},
        {"lesson-switch-prompt",
         [](Program& p, const auto&) -> QWidget* {
             if (!lessonOnAPlayedStep(p))
                 return nullptr;
             // A lesson of the next world, while this one runs.
             for (const InstalledContentPack& installed : p.root().state().installedPacks)
                 if (installed.pack.manifest.id == "a50.curriculum.beginning" &&
                     installed.pack.worlds.size() > 1 && !installed.pack.worlds[1].coreLessonIDs.empty())
                     p.root().openLesson(PracticeSessionController::lessonKey(
                         installed.pack.manifest.id, installed.pack.worlds[1].coreLessonIDs.front(),
                         installed.pack.manifest.version));
             p.settle();
             return p.window().sheets()->lessonSwitchPrompt();
         }},
        {"unsaved-result-prompt", unsavedResultPrompt},
        {"content-library",
         [](Program& p, const auto&) -> QWidget* {
             p.root().showContentLibrary();
             p.settle();
             QDialog* sheet = p.window().sheets()->contentLibrary();
             // It opens on its first action rather than on the page that scrolls.
             if (sheet && QTest::qWaitForWindowActive(sheet)) {
                 const QWidget* focus = QApplication::focusWidget();
                 EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)",
                           "content-library-install");
             }
             return sheet;
         },
         true, versionMenusTellTheirPacks},
        {"settings",
         [](Program& p, const auto&) -> QWidget* {
             p.root().showSettings();
             p.settle();
             return p.window().settingsWindow();
         },
         false},
        {"explorer-keyboard",
         [](Program& p, const auto&) { return explorerTab(p, A50ExplorerTab::keyboard); }, true,
         [](Program& p, QWidget& window, const auto&) {
             // A picture of the page with a label of the drawing focused, for a person to look at.
             if (auto* label = window.findChild<QWidget*>("explorer-label-volume")) {
                 label->setFocus(Qt::TabFocusReason);
                 p.settle();
                 window.grab().save(QString::fromStdString(
                     (testing::outputFolder() /
                      ("explorer-keyboard-" + std::to_string(window.width()) + "-label.png"))
                         .string()));
             }
         }},
        {"explorer-guide", [](Program& p, const auto&) { return explorerTab(p, A50ExplorerTab::guide); }},
        {"explorer-sounds", [](Program& p, const auto&) { return explorerTab(p, A50ExplorerTab::sounds); }},
        {"explorer-topic",
         [](Program& p, const auto&) -> QWidget* {
             page(p, Destination::keyboard);
             auto* explorer = p.window().findChild<A50ExplorerView*>();
             if (!explorer)
                 return nullptr;
             explorer->model().openTopic(A50ExplorerTopic::octave);
             p.settle();
             return explorer->sheet();
         }},
        {"preset-reference", rootSheet<&RootController::showPresetReference, &RootSheets::presetReference>},
        {"programme", rootSheet<&RootController::showProgramme, &RootSheets::programme>},
        {"learn-practice-backup",
         [](Program& p, const auto&) {
             p.root().openBackupTools();
             p.settle();
             return &p.window();
         }},
        {"piece-curated", [](Program& p, const auto&) { return curatedDetail(p); }},
        {"piece-course", [](Program& p, const auto&) { return courseDetail(p); }},
        {"piece-practice",
         [](Program& p, const auto&) -> QWidget* {
             const auto& catalogue = p.root().state().curatedCatalogue;
             const std::optional<std::filesystem::path> resources = ShippedResources::folder();
             if (!catalogue || catalogue->pieces.empty() || !resources)
                 return nullptr;
             if (p.practice().practiseCuratedPiece(catalogue->pieces.front(), *resources / "Library"))
                 return nullptr;
             p.settle();
             return p.window().sheets()->curatedPractice();
         }},
        {"piece-rehearsal",
         [](Program& p, const auto&) -> QWidget* {
             // A section is rehearsed once the piece's lessons are taken.
             std::vector<LearningEvidence> evidence;
             for (const InstalledContentPack& installed : p.root().state().installedPacks)
                 for (const LessonDefinition& lesson : installed.pack.lessons)
                     testing::takeLesson(evidence, installed.pack, lesson, p.root().now().advanced(-86400.0));
             p.root().state().learningEvidence = std::move(evidence);
             p.root().refreshDashboard();
             if (!courseDetail(p))
                 return nullptr;
             auto* pieces = p.window().findChild<PiecesView*>();
             CourseDetailView* detail = pieces ? pieces->courseDetail() : nullptr;
             if (!detail)
                 return nullptr;
             for (QPushButton* practise : detail->findChildren<QPushButton*>())
                 if (practise->objectName().startsWith("section-practise-") && practise->isVisible() &&
                     practise->isEnabled()) {
                     p.click(practise);
                     return pieces->rehearsalSheet();
                 }
             return nullptr;
         }},
        {"midi-files", rootSheet<&RootController::showMIDIFiles, &RootSheets::midiFiles>},
        popoverScreen("lesson-options", {1280, 860}, lessonScreen, workspaceOptions),
        popoverScreen("lesson-options-small", {760, 520}, lessonScreen, workspaceOptions),
        popoverScreen("lesson-practice-tools", {1280, 860}, lessonScreen, lessonPracticeTools),
        popoverScreen("lesson-practice-tools-small", {760, 520}, lessonScreen, lessonPracticeTools),
        popoverScreen("midi-player-options", {1280, 860}, midiPlayer, workspaceOptions),
        popoverScreen("midi-player-options-small", {760, 520}, midiPlayer, workspaceOptions),
    };
    return screens;
}



} // namespace tonemoor::testing
