// The MIDI player (a curated piece's or the learner's own file's focused practice) and the sheet
// it opens from, in the real main window on a virtual display, with the keys the X server makes:
// a quick double Return or Space is one press, whatever that press put in its control's place or
// in the focus's way takes none of it, and the focus goes back to what opened the player.

#include "app/imports/FocusedPracticeView.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportPage.h"
#include "app/imports/MIDIImportView.h"
#include "app/pieces/CuratedPracticeSheet.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/Presses.h"
#include "app/ui/toolkit/CoveredControls.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/PracticeWorkspaceView.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <iostream>
#include <set>
#include <sstream>

namespace tonemoor {
namespace {

using testing::Program;
using testing::runEventsUntil;
using tonemoor::testing::DesktopInput;
using tonemoor::testing::KeyStamps;
using tonemoor::testing::MenuCloser;
using tonemoor::testing::Presses;
namespace KeySym = tonemoor::testing::KeySym;

std::string nameOf(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : "(nothing)";
}

// Long enough after the last stroke that the next begins a gesture of its own.
int apart() {
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
}

// Where the player and its sheet stand before a press.
enum class Stage {
    page,            // the curated sheet's page, Learn mode
    learning,        // the player in Learn mode: "Hear the notes"
    layoutToConfirm, // a timed take's player with the A50's layout not yet confirmed
    readyToPlay,     // the layout confirmed: "Start playing"
    playing,         // the take running: "Pause"
    paused,          // "Resume"
    files,           // the learner's own file on "Your MIDI files"
};

const char* describe(Stage stage) {
    switch (stage) {
    case Stage::page:
        return "the sheet's page";
    case Stage::learning:
        return "the player in Learn mode";
    case Stage::layoutToConfirm:
        return "the player with the layout to confirm";
    case Stage::readyToPlay:
        return "the player ready to play";
    case Stage::playing:
        return "the player playing";
    case Stage::paused:
        return "the player paused";
    case Stage::files:
        return "the learner's file";
    }
    return "";
}

class DesktopPlayer : public ::testing::Test {
public:
    // The learner's file as first imported, without the choices an earlier press made.
    void importAfresh() {
        const ImportedMIDILibrary library(data.path() / "ImportedMIDI");
        if (!piece.empty())
            library.deleteFile(piece);
        piece = library.importFile(testing::twoHandPiece(), "song.mid", Instant{100}).id;
    }

    Program& p() {
        if (!program) {
            program = std::make_unique<Program>(data.path(), clock, defaults);
            program->window().activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&program->window()));
            input = std::make_unique<DesktopInput>();
        }
        return *program;
    }

    // The sheet that shows, if any.
    QDialog* curatedSheet() { return p().window().sheets()->curatedPractice(); }
    QDialog* filesSheet() { return p().window().sheets()->midiFiles(); }
    QDialog* sheet() { return curatedSheet() ? curatedSheet() : filesSheet(); }
    MIDIImportView* screen() {
        if (auto* curated = qobject_cast<CuratedPracticeSheet*>(curatedSheet()))
            return curated->screen();
        if (auto* files = qobject_cast<MIDIFilesSheet*>(filesSheet()))
            return files->screen();
        return nullptr;
    }
    FocusedPracticeView* player() { return screen() ? screen()->focused() : nullptr; }
    MetronomeAudioCheck& engine() { return p().practice().audio(); }

    // Whatever sheet shows closed, and whatever popup, prompt or panel is open over it.
    void closeSheets() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        while (auto* over = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (over == curatedSheet() || over == filesSheet())
                break;
            over->reject();
            p().settle();
        }
        for (QDialog* open : {curatedSheet(), filesSheet()})
            if (open)
                open->reject();
        p().settle();
        runEventsUntil([&] { return !sheet(); });
    }

    void waitUntilActive(QWidget* window) {
        ASSERT_NE(window, nullptr);
        runEventsUntil([&] { return QApplication::activeWindow() == window; });
        ASSERT_EQ(QApplication::activeWindow(), window);
        p().settle();
    }

    // The first curated piece's sheet, fresh, at `stage`, or the learner's own file.
    void enter(Stage stage) {
        if (stage == Stage::files) {
            enterFiles();
            return;
        }
        closeSheets();
        Program& program = p();
        const std::optional<std::filesystem::path> resources = ShippedResources::folder();
        ASSERT_TRUE(resources);
        ASSERT_EQ(program.practice().practiseCuratedPiece(
                      program.root().state().curatedCatalogue->pieces.front(), *resources / "Library"),
                  std::nullopt);
        program.settle();
        ASSERT_NO_FATAL_FAILURE(waitUntilActive(curatedSheet()));
        auto* curated = static_cast<CuratedPracticeSheet*>(curatedSheet());
        CuratedPanelModel& panel = curated->panel()->model();
        program.a50().service->setConfirmedPanelMapping(
            stage >= Stage::readyToPlay ? std::optional(A50PanelMapping::defaultMapping) : std::nullopt);
        panel.chooseMode(stage >= Stage::layoutToConfirm ? AssessmentMode::practice : AssessmentMode::learn);
        program.settle();
        if (stage >= Stage::learning) {
            panel.openPlayer();
            program.settle();
            ASSERT_NE(player(), nullptr);
        }
        if (stage >= Stage::playing) {
            player()->actionBar()->primaryButton()->click();
            runEventsUntil([&] { return engine().isRunning() && engine().beatZeroHostTime(); });
            ASSERT_TRUE(engine().isRunning());
            clock.advanceTo(*engine().beatZeroHostTime() + 500'000'000);
            program.settle();
            ASSERT_TRUE(engine().currentBeat().has_value());
        }
        if (stage == Stage::paused) {
            engine().pause();
            program.settle();
            ASSERT_TRUE(engine().isPaused());
        }
        curatedSheet()->repaint();
    }

    // The learner's own file, as first imported, open on "Your MIDI files", its parts given
    // their hands.
    void enterFiles() {
        closeSheets();
        importAfresh();
        Program& program = p();
        program.root().showMIDIFiles();
        program.settle();
        ASSERT_NO_FATAL_FAILURE(waitUntilActive(filesSheet()));
        MIDIImportModel& model = screen()->model();
        model.openSavedImport(piece);
        program.settle();
        model.setRole(testing::melodySource, ImportedPartRole::melody);
        model.setHand(testing::melodySource, NoteHand::right);
        model.setRole(testing::accompanimentSource, ImportedPartRole::support);
        model.setHand(testing::accompanimentSource, NoteHand::left);
        model.chooseSessionMode(AssessmentMode::learn);
        program.settle();
        runEventsUntil([&] {
            QWidget* open = screen()->page()->openPlayerButton();
            return open && open->isVisible() && open->isEnabled();
        });
        filesSheet()->repaint();
    }

    // The control named so in the sheet that shows.
    QWidget* control(const std::string& name) {
        return sheet() ? sheet()->findChild<QWidget*>(QString::fromStdString(name)) : nullptr;
    }
    // The button of the sheet that shows with this name and text (some share a name).
    QAbstractButton* button(const std::string& name, const std::string& text) {
        if (sheet())
            for (auto* shown : sheet()->findChildren<QAbstractButton*>(QString::fromStdString(name)))
                if (shown->isVisible() && shown->text().toStdString() == text)
                    return shown;
        return nullptr;
    }

    // The focus given to `widget` as Tab would, and the sheet painted since.
    void focusOn(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << nameOf(widget);
        widget->setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return widget->hasFocus(); });
        ASSERT_TRUE(widget->hasFocus()) << nameOf(widget);
        p().settle();
        widget->window()->repaint();
    }

    // `key` struck `times` times, 60 ms apart, a while after the last stroke.
    void strike(std::uint32_t key, int times) {
        const MenuCloser menus(times - 1);
        for (int i = 0; i < times; ++i)
            input->key(key, 0, i == 0 ? apart() : 60);
        // Told through the main window, which outlives any sheet the keys close.
        input->deliver(*p().window().windowHandle());
        p().settle();
    }

    // What the learner sees after a press, in words.
    std::string outcome(const Presses& presses) {
        std::ostringstream said;
        said << "sheet: "
             << (curatedSheet() ? "curated"
                 : filesSheet() ? "files"
                                : "none")
             << (player() ? ", player" : ", page");
        said << ", engine: "
             << (engine().isPaused()                              ? "paused"
                 : engine().isRunning() || engine().isPreparing() ? "started"
                                                                  : "idle");
        said << ", layout " << (p().a50().service->confirmedPanelMapping() ? "confirmed" : "unconfirmed");
        said << ", focus: " << nameOf(QApplication::focusWidget());
        if (QWidget* popup = QApplication::activePopupWidget())
            said << ", popup: " << popup->metaObject()->className();
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != sheet())
            said << ", over the sheet: " << nameOf(modal);
        said << ", pressed:";
        for (const std::string& name : presses.pressed)
            said << " " << name;
        return said.str();
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::string piece;
    std::unique_ptr<Program> program;
    std::unique_ptr<DesktopInput> input;
};

// Two strokes 60 ms apart where each mistake was made: the second is no press on what the first
// put in the control's place or in the focus's way, nor a second press of the same control.
TEST_F(DesktopPlayer, AQuickDoubleReturnOrSpaceIsOnePress) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    struct Case {
        const char* name;
        Stage stage;
        const char* focus; // empty: the player's frame
        std::uint32_t key;
        std::function<void(DesktopPlayer&)> check;
    };
    const Case cases[] = {
        {"Return twice on Open player", Stage::page, "curated-open-player", KeySym::returnKey,
         [](DesktopPlayer& t) {
             ASSERT_NE(t.player(), nullptr) << "the player opened";
             EXPECT_FALSE(t.engine().isRunning() || t.engine().isPreparing()) << "Hear the notes was pressed";
             // A deliberate Return a while later is a press on what the learner sees.
             t.strike(KeySym::returnKey, 1);
             EXPECT_TRUE(t.engine().isRunning() || t.engine().isPreparing());
         }},
        {"Return twice on Back to piece", Stage::learning, "workspace-close", KeySym::returnKey,
         [](DesktopPlayer& t) {
             ASSERT_NE(t.curatedSheet(), nullptr) << "Return to Pieces was pressed";
             EXPECT_EQ(t.player(), nullptr);
         }},
        {"Return twice on Confirm", Stage::layoutToConfirm, "layout-confirm", KeySym::returnKey,
         [](DesktopPlayer& t) {
             EXPECT_TRUE(t.p().a50().service->confirmedPanelMapping()) << "undone through Changed?";
             // On to where the learner acts next, which the second stroke does not press.
             EXPECT_EQ(nameOf(QApplication::focusWidget()), "workspace-primary");
             EXPECT_FALSE(t.engine().isRunning() || t.engine().isPreparing()) << "Start playing was pressed";
         }},
        {"Space twice on the playing player", Stage::playing, "", KeySym::space,
         [](DesktopPlayer& t) {
             EXPECT_TRUE(t.engine().isPaused()) << "paused and resumed";
             t.strike(KeySym::space, 1);
             EXPECT_FALSE(t.engine().isPaused()) << "a deliberate Space resumes";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(enter(c.stage));
        ASSERT_NO_FATAL_FAILURE(focusOn(*c.focus ? control(c.focus) : player()->workspace()->frame()));
        ASSERT_NO_FATAL_FAILURE(strike(c.key, 2));
        c.check(*this);
    }
}

// With no keyboard connected the player's falling view offers to show the default layout: one
// quick gesture on that toggle sets it once, and a deliberate stroke later sets it back.
TEST_F(DesktopPlayer, OneQuickGestureOnTheFallingViewsOwnToggleSetsItOnce) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    const std::pair<const char*, std::function<void(DesktopPlayer&, QWidget&)>> gestures[] = {
        {"Return twice, 54 ms apart",
         [](DesktopPlayer& t, QWidget&) {
             t.input->key(KeySym::returnKey, 0, apart());
             t.input->key(KeySym::returnKey, 0, 54);
         }},
        {"Return twice, 282 ms apart",
         [](DesktopPlayer& t, QWidget&) {
             t.input->key(KeySym::returnKey, 0, apart());
             t.input->key(KeySym::returnKey, 0, 282);
         }},
        {"Space twice",
         [](DesktopPlayer& t, QWidget&) {
             t.input->key(KeySym::space, 0, apart());
             t.input->key(KeySym::space, 0, 90);
         }},
        {"a double click",
         [](DesktopPlayer& t, QWidget& toggle) { t.input->click(toggle, 2, 140, apart()); }},
    };
    for (const auto& [name, gesture] : gestures) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(enter(Stage::learning));
        p().a50().backend.setSources({});
        p().a50().backend.notify();
        p().settle();
        QAbstractButton* toggle = nullptr;
        for (const char* shown : {"layout-illustrate", "layout-illustrate-default"})
            if (auto* candidate = qobject_cast<QAbstractButton*>(control(shown));
                candidate && candidate->isVisible())
                toggle = candidate;
        ASSERT_NE(toggle, nullptr) << "no keyboard connected: the toggle shows";
        const bool before = toggle->isChecked();
        ASSERT_NO_FATAL_FAILURE(focusOn(toggle));
        gesture(*this, *toggle);
        input->deliver(*p().window().windowHandle());
        p().settle();
        EXPECT_NE(toggle->isChecked(), before) << "set once";
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::space, 1));
        EXPECT_EQ(toggle->isChecked(), before) << "a deliberate Space sets it back";
    }
}

// "Your MIDI files" › "Remove piece" asks first: Escape struck twice in quick succession closes the
// question and leaves the sheet under it open, as one Escape does; a deliberate Escape later closes
// the sheet.
TEST_F(DesktopPlayer, EscapeTwiceOnAQuestionClosesTheQuestionAlone) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    for (const int gap : {120, 290}) {
        SCOPED_TRACE(std::to_string(gap) + " ms apart");
        // A starved server may stamp the strokes further apart than the double-click interval:
        // by the program's clock that is two deliberate Escapes, so the gesture is made again.
        bool quick = false;
        QPointer<QWidget> question;
        for (int attempt = 0; attempt < 5 && !quick; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(enter(Stage::files));
            ASSERT_NO_FATAL_FAILURE(focusOn(control("import-remove-piece")));
            ASSERT_NO_FATAL_FAILURE(strike(KeySym::returnKey, 1));
            question = control("import-remove-question");
            ASSERT_NE(question, nullptr) << "Remove piece asks first";
            ASSERT_NO_FATAL_FAILURE(waitUntilActive(question));
            const KeyStamps stamps;
            input->key(KeySym::escape, 0, apart());
            input->key(KeySym::escape, 0, gap);
            input->deliver(*p().window().windowHandle());
            p().settle();
            quick = stamps.quick();
            if (!quick)
                std::cout << "The server stamped the Escapes " << stamps.gaps() << " apart; made again.\n";
        }
        ASSERT_TRUE(quick) << "the server never stamped the two Escapes within the double-click interval";
        EXPECT_TRUE(!question || !question->isVisible()) << "the question closed";
        ASSERT_NE(filesSheet(), nullptr) << "the sheet under it closed too";
        EXPECT_TRUE(filesSheet()->isVisible());
        EXPECT_TRUE(
            std::filesystem::exists(ImportedMIDILibrary(data.path() / "ImportedMIDI").midiFilePath(piece)))
            << "the piece was removed";
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::escape, 1));
        EXPECT_EQ(filesSheet(), nullptr) << "a deliberate Escape closes the sheet";
    }
}

// A learner who knows the way strikes Return on "Open player" and again half a second or more
// later, without waiting to see the player: the second is a press on "Hear the notes", also when
// the program is busy and paints the player late.
TEST_F(DesktopPlayer, ADeliberateSecondReturnAfterOpenPlayerHearsTheNotes) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    for (const bool keptUnpainted : {false, true})
        for (const int gap : {500, 600, 700}) {
            SCOPED_TRACE(std::to_string(gap) + " ms apart" + (keptUnpainted ? ", unpainted between" : ""));
            ASSERT_NO_FATAL_FAILURE(enter(Stage::page));
            ASSERT_NO_FATAL_FAILURE(focusOn(control("curated-open-player")));
            input->key(KeySym::returnKey, 0, apart());
            if (keptUnpainted) {
                // The program opens the player, then is busy painting nothing until the second
                // stroke has been made.
                curatedSheet()->setUpdatesEnabled(false);
                input->deliver(*p().window().windowHandle());
                p().settle();
                input->key(KeySym::returnKey, 0, gap);
                input->waitForServer();
            } else {
                input->key(KeySym::returnKey, 0, gap);
            }
            input->deliver(*p().window().windowHandle());
            if (curatedSheet())
                curatedSheet()->setUpdatesEnabled(true);
            p().settle();
            ASSERT_NE(player(), nullptr) << "the player opened";
            EXPECT_TRUE(engine().isRunning() || engine().isPreparing()) << "Hear the notes was not pressed";
        }
}

// "Back to piece" leaves the focus on "Open player" in either sheet, never on the sheet's way out,
// where the next Return would close the sheet.
TEST_F(DesktopPlayer, BackToPieceLeavesTheFocusOnOpenPlayer) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    const std::pair<const char*, std::function<void(DesktopPlayer&)>> sheets[] = {
        {"a curated piece", [](DesktopPlayer& t) { t.enter(Stage::page); }},
        {"the learner's own file", [](DesktopPlayer& t) { t.enterFiles(); }},
    };
    for (const auto& [name, open] : sheets) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(open(*this));
        QWidget* openPlayer = screen()->page()->openPlayerButton();
        ASSERT_NO_FATAL_FAILURE(focusOn(openPlayer));
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::returnKey, 1));
        ASSERT_NE(player(), nullptr);
        ASSERT_NO_FATAL_FAILURE(focusOn(control("workspace-close")));
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::returnKey, 1));
        ASSERT_EQ(player(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), openPlayer) << nameOf(QApplication::focusWidget());
        // The next Return opens the player again.
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::returnKey, 1));
        EXPECT_NE(player(), nullptr);
        EXPECT_NE(sheet(), nullptr);
    }
}

// Every button of the player and of the sheet it opens from, at each stage of a practice: a quick
// double Return leaves things as one Return does.
TEST_F(DesktopPlayer, EveryButtonOfThePlayerAndItsSheetActsOnceOnAQuickDoubleReturn) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    std::set<std::string> swept;
    int buttons = 0;
    for (const Stage stage : {Stage::page, Stage::learning, Stage::layoutToConfirm, Stage::readyToPlay,
                              Stage::playing, Stage::paused, Stage::files}) {
        ASSERT_NO_FATAL_FAILURE(enter(stage));
        // Each button by its name and what it reads.
        std::vector<std::pair<std::string, std::string>> shown;
        for (auto* button : sheet()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled())
                shown.emplace_back(nameOf(button), button->text().toStdString());
        for (const auto& [name, text] : shown) {
            // The same button at a later stage is swept again only where it reads otherwise.
            const std::string key = name + " \"" + text + "\"";
            if (!swept.insert(key).second)
                continue;
            ++buttons;
            SCOPED_TRACE(std::string(describe(stage)) + ": " + key);
            std::string once;
            for (const int times : {1, 2}) {
                ASSERT_NO_FATAL_FAILURE(enter(stage));
                ASSERT_NO_FATAL_FAILURE(focusOn(button(name, text)));
                const Presses presses;
                ASSERT_NO_FATAL_FAILURE(strike(KeySym::returnKey, times));
                if (times == 1) {
                    ASSERT_FALSE(presses.pressed.empty()) << "the press was not taken";
                    EXPECT_EQ(presses.pressed.front(), name);
                    once = outcome(presses);
                } else {
                    EXPECT_EQ(outcome(presses), once);
                }
            }
        }
    }
    closeSheets();
    EXPECT_GE(buttons, 20);
}

// "Advanced settings…" in a practice surface's Options, or Ctrl+, anywhere, opens the settings
// window, in a lesson and over a sheet alike: the window becomes the active one and takes the
// learner's keys, a sheet open behind it notwithstanding, and once it closes the learner is back
// where they were, on the control they came from.
TEST_F(DesktopPlayer, TheSettingsWindowTakesTheKeysInALessonAndOverASheet) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    // Asks for the settings from where the surface leaves the learner; returns the control the
    // learner comes back to.
    const auto throughOptions = [](DesktopPlayer& t, QWidget& window) -> QWidget* {
        QWidget* options = nullptr;
        for (QWidget* shown : window.findChildren<QWidget*>("workspace-options"))
            if (shown->isVisible())
                options = shown;
        t.focusOn(options);
        t.strike(KeySym::returnKey, 1);
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_NE(popup, nullptr) << "Options opened";
        if (popup) {
            t.focusOn(popup->findChild<QWidget*>("options-advanced-settings"));
            t.strike(KeySym::returnKey, 1);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
        return options;
    };
    const auto throughTheKey = [](DesktopPlayer& t, QWidget& window) -> QWidget* {
        QWidget* focus = window.focusWidget();
        t.input->key(KeySym::letter(','), KeySym::control, apart());
        t.input->deliver(*t.p().window().windowHandle());
        t.p().settle();
        return focus;
    };
    struct Case {
        const char* name;
        std::function<void(DesktopPlayer&)> open;
        std::function<QWidget*(DesktopPlayer&, QWidget&)> ask;
    };
    const Case cases[] = {
        {"Options in a lesson",
         [](DesktopPlayer& t) {
             t.closeSheets();
             t.p().root().openLesson(
                 PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome",
                                                      testing::shippedVersion("a50.curriculum.beginning")));
             t.p().settle();
         },
         throughOptions},
        {"Options in a curated piece's player", [](DesktopPlayer& t) { t.enter(Stage::learning); },
         throughOptions},
        {"Options in the learner's file's player",
         [](DesktopPlayer& t) {
             t.enterFiles();
             t.screen()->model().openPlayer();
             t.p().settle();
         },
         throughOptions},
        {"Ctrl+, on the learner's files",
         [](DesktopPlayer& t) {
             t.enterFiles();
             t.focusOn(t.screen()->page()->openPlayerButton());
         },
         throughTheKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.open(*this));
        QWidget* window = sheet() ? static_cast<QWidget*>(sheet()) : &p().window();
        const QPointer<QWidget> wasSheet = sheet();
        const bool hadPlayer = player() != nullptr;
        QWidget* cameFrom = c.ask(*this, *window);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(cameFrom, nullptr);

        QWidget* settings = p().window().settingsWindow();
        ASSERT_NE(settings, nullptr) << "the settings window opened";
        EXPECT_TRUE(settings->isVisible());
        ASSERT_NO_FATAL_FAILURE(waitUntilActive(settings));
        // A key typed there changes a setting.
        const bool monochrome = defaults.boolean(DisplaySettings::monochromeKey).value_or(false);
        QWidget* toggle = settings->findChild<QWidget*>("settings-monochrome-roles");
        ASSERT_NE(toggle, nullptr);
        // Assistive technology reaches it as the keys do, and still nothing that a sheet covers.
        EXPECT_FALSE(CoveredControls::outOfReach(*toggle));
        if (sheet()) {
            EXPECT_TRUE(CoveredControls::outOfReach(*p().window().rootWindow()));
        }
        ASSERT_NO_FATAL_FAILURE(focusOn(toggle));
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::space, 1));
        EXPECT_EQ(defaults.boolean(DisplaySettings::monochromeKey), !monochrome);

        // Escape closes it; the window behind is made active as the desktop would.
        ASSERT_NO_FATAL_FAILURE(strike(KeySym::escape, 1));
        EXPECT_FALSE(settings->isVisible());
        window->activateWindow();
        ASSERT_NO_FATAL_FAILURE(waitUntilActive(window));
        EXPECT_EQ(sheet(), wasSheet.data());
        EXPECT_EQ(player() != nullptr, hadPlayer);
        EXPECT_EQ(QApplication::focusWidget(), cameFrom) << nameOf(QApplication::focusWidget());
    }
    closeSheets();
}

} // namespace
} // namespace tonemoor
