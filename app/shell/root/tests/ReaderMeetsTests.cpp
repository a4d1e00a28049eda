// What a screen reader user meets in the real main window on a virtual display, over the real
// accessibility bus, with keys the X server makes: the Tab chain goes through the whole screen
// after a timed take, menus and windows say what they are, the focus is on one element at a
// time, the sidebar's current page reads as such, and a control moved by the keys tells one
// change a move.

#include "app/imports/FocusedPracticeView.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportView.h"
#include "app/lesson/LessonStageHost.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/ProgramScreens.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/workspace/LessonActionBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using testing::AccessibilityBus;
using testing::BusElement;
using testing::Program;
using testing::runEventsUntil;
namespace KeySym = testing::KeySym;

const std::string beginning = "a50.curriculum.beginning";

std::string keyOf(const std::string& lessonID) {
    return PracticeSessionController::lessonKey(beginning, lessonID, testing::shippedVersion(beginning));
}

std::string nameOf(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : "(nothing)";
}

// Roles that tell a screen reader user nothing of what a control does.
const std::set<QString> unsayableRoles = {"", "unknown", "invalid", "filler", "panel", "redundant object"};

class ReaderMeets : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::onVirtualDisplayWithAccessibilityBus()) {
            ran_ = false;
            return;
        }
        // As the program sets it up.
        ProgramAccessibility::install();
        Appearance::applyLight(*qApp);
        input = std::make_unique<testing::DesktopInput>();
        bus = std::make_unique<AccessibilityBus>();
        ASSERT_TRUE(bus->ready());
        bus->listen();
    }

    // The program on fresh data (the lessons given taken before it starts), its window active.
    Program& start(const std::vector<const char*>& taken = {}, QSize size = {1280, 860}) {
        program.reset();
        data = std::make_unique<testing::TemporaryFolder>();
        for (const char* lessonID : taken)
            testing::seedLessonTaken(data->path(), clock.now(), beginning, lessonID);
        program = std::make_unique<Program>(data->path(), clock, defaults);
        program->window().resize(size);
        program->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program->window()));
        program->settle();
        return *program;
    }

    // Every key the desktop has sent reached its widget, and what it started is done.
    void settle() {
        bus->waitForKeys();
        program->settle();
    }

    // A stroke on the desktop, after the double-click interval: a deliberate one of its own.
    void type(std::uint32_t key) {
        input->key(key, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        QWidget* active = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                            : QApplication::activeWindow();
        input->deliver(*(active ? active : &program->window())->windowHandle());
        settle();
    }

    void focusOn(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        widget->setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return widget->hasFocus(); });
        ASSERT_TRUE(widget->hasFocus()) << nameOf(widget);
        settle();
    }

    // Tab, as a learner who cannot see moves on until the reader names the control, until the
    // focus is on the control of this name; a screen has fewer stops than this.
    void tabTo(const std::string& name) {
        for (int tab = 0; tab < 40 && nameOf(QApplication::focusWidget()) != name; ++tab)
            type(KeySym::tab);
        ASSERT_EQ(nameOf(QApplication::focusWidget()), name) << "Tab never reached it";
    }

    // Tab from `start`, which has the focus, until the focus is back on it: it comes back round,
    // through the controls named and more, and every stop has a name and a role.
    void expectTabGoesRound(QWidget& start, std::initializer_list<const char*> through) {
        std::vector<QWidget*> stops;
        for (int tab = 0; tab < 40; ++tab) {
            type(KeySym::tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "nothing focused after Tab " << tab + 1;
            if (focus == &start)
                break;
            stops.push_back(focus);
        }
        std::set<std::string> reached;
        std::string walk;
        for (QWidget* stop : stops) {
            reached.insert(nameOf(stop));
            walk += nameOf(stop) + " ";
        }
        EXPECT_EQ(QApplication::focusWidget(), &start) << "Tab came not back round: " << walk;
        for (const char* expected : through)
            EXPECT_EQ(reached.count(expected), 1u) << expected << " is not on the walk: " << walk;
        EXPECT_GT(stops.size(), through.size()) << walk;
        for (QWidget* stop : stops) {
            const BusElement element = AccessibilityBus::elementOf(*stop);
            EXPECT_FALSE(bus->name(element).trimmed().isEmpty()) << nameOf(stop) << " has no name";
            EXPECT_EQ(unsayableRoles.count(bus->roleName(element)), 0u)
                << nameOf(stop) << " reads as " << bus->roleName(element).toStdString();
        }
    }

    // The element the last focus event named: where a screen reader is.
    std::optional<BusElement> lastToldFocus(std::string* told = nullptr) {
        std::optional<BusElement> focused;
        for (const testing::BusEvent& event : bus->events()) {
            if (told)
                *told += event.kind.toStdString() + " " + std::to_string(event.detail1) + "; ";
            if (event.kind == "object:state-changed:focused" && event.detail1 == 1)
                focused = event.source;
        }
        return focused;
    }

    // Space on the focused button, as a learner who cannot see opens its menu: the menu is named
    // `name` and opens with its first item current and told as the focus; closed, the focus is
    // told on the button again, which the keys reach once more.
    void expectOpensOnItsFirstItem(QMenu& menu, const QString& name) {
        QWidget* button = QApplication::focusWidget();
        ASSERT_NE(button, nullptr);
        // The button runs its menu in a loop of its own: what the menu shows and the bus reads is
        // asked from inside it, once the menu is open, and the menu is then closed.
        QString menuName;
        QAction* current = nullptr;
        std::optional<BusElement> focused;
        QString focusedName;
        std::string told;
        bool asked = false;
        bool open = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Asked a turn after the menu was seen open, when what its opening queued is done.
            if (asked || !menu.isVisible())
                return;
            if (!std::exchange(open, true))
                return;
            asked = true;
            current = menu.activeAction();
            menuName = bus->name(AccessibilityBus::elementOf(menu));
            focused = lastToldFocus(&told);
            if (focused)
                focusedName = bus->name(*focused);
            bus->forgetEvents();
            menu.hide();
        });
        bus->forgetEvents();
        poll.start();
        type(KeySym::space);
        runEventsUntil([&] { return asked; });
        poll.stop();
        ASSERT_TRUE(asked) << "the menu did not open";
        EXPECT_EQ(menuName, name);
        EXPECT_EQ(current, menu.actions().value(0)) << "the first item is not current";
        ASSERT_TRUE(focused) << "no focus was told";
        EXPECT_EQ(focusedName, menu.actions().value(0)->text().remove('&'))
            << "the focus was last told on another: " << told;
        const BusElement opener = AccessibilityBus::elementOf(*button);
        runEventsUntil([&] { return lastToldFocus() == opener; });
        EXPECT_EQ(lastToldFocus(), opener) << "the focus was not told back on " << nameOf(button);
        EXPECT_EQ(QApplication::focusWidget(), button);
    }

    // The program on fresh data with the MIDI player open over a piece, its sheet active.
    void openPlayer(QWidget*& sheet) {
        Program& p = start(); // makes the data folder
        sheet = testing::midiPlayer(p, data->path());
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    }

    QAbstractButton* primary() { return program->player()->actionBar()->primaryButton(); }

    // Waits until the lesson's button reads `title` and takes presses.
    void waitForTitle(const QString& title) {
        Program& p = *program;
        runEventsUntil([&] { return p.player() && p.primaryTitle() == title && primary()->isEnabled(); });
        ASSERT_NE(p.player(), nullptr);
        ASSERT_EQ(p.primaryTitle(), title);
        ASSERT_TRUE(primary()->isEnabled());
        p.settle();
        p.window().repaint();
    }

    // Lets the clock run until the engine stops or waits for a panel change.
    void runUntilTheEngineStops() {
        MetronomeAudioCheck& audio = program->practice().audio();
        runEventsUntil([&] { return audio.isRunning() && !audio.isPreparing(); });
        for (int step = 0; step < 600 && audio.isRunning() && !audio.isPaused(); ++step) {
            clock.advance(100ms);
            program->settle();
        }
    }

    // What a screen reader says of the element.
    QString said(QWidget& control) {
        const BusElement element = AccessibilityBus::elementOf(control);
        return bus->roleName(element) + ": " + bus->name(element);
    }

    bool ran_ = true;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<testing::DesktopInput> input;
    std::unique_ptr<AccessibilityBus> bus;
    // The program goes before its data folder.
    std::unique_ptr<testing::TemporaryFolder> data;
    std::unique_ptr<Program> program;
};

// Lesson 7's timed take, failed twice with the keys alone, as a learner who cannot see takes it
// (Return where the focus is, Tab to the layout's Confirm and back to the lesson's button): Tab
// then goes on from the button row through the rest of the screen (Options, Lessons, the
// instructions), round to where it began, at both window sizes, and every stop has a name and a
// role.
TEST_F(ReaderMeets, AfterAFailedTimedTakeTabGoesThroughTheWholeScreen) {
    if (!ran_)
        return;
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        SCOPED_TRACE(size.width());
        // Five fingers builds on world 0 and on middle C.
        Program& p = start({"w00_welcome", "w00_power_volume", "w00_usb_connection", "w00_hear_both",
                            "w00_layout_check", "w01_find_middle_c"},
                           size);
        p.root().openLesson(keyOf("w01_five_fingers"));
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        ASSERT_NO_FATAL_FAILURE(p.jumpTo("updown_listen"));
        ASSERT_NO_FATAL_FAILURE(waitForTitle("Listen"));
        // From here on the keys alone, wherever the program leaves the focus.
        ASSERT_TRUE(primary()->hasFocus()) << nameOf(QApplication::focusWidget());
        type(KeySym::returnKey);
        MetronomeAudioCheck& audio = p.practice().audio();
        runEventsUntil([&] { return audio.isRunning() && !audio.isPreparing() && audio.endHostTime(); });
        ASSERT_TRUE(audio.endHostTime());
        clock.advanceTo(*audio.endHostTime() + 200'000'000);
        runEventsUntil([&] { return !audio.isRunning(); });
        ASSERT_NO_FATAL_FAILURE(waitForTitle("Try it"));
        type(KeySym::returnKey);
        ASSERT_EQ(p.currentStep(), "updown_play");
        // The layout is confirmed before the take, reached by Tab while the lesson's button waits
        // for it: the Tab order laid out with the button out of reach must still take the button
        // row into the whole screen once the button is back. Pressed once the learner has seen it.
        ASSERT_FALSE(primary()->isEnabled());
        p.window().repaint();
        p.settle();
        ASSERT_NO_FATAL_FAILURE(tabTo("layout-confirm"));
        type(KeySym::space);
        ASSERT_TRUE(p.a50().service->confirmedPanelMapping().has_value());
        // The take started and let run with no key, then again.
        for (const char* title : {"Start playing", "Try again"}) {
            ASSERT_NO_FATAL_FAILURE(waitForTitle(title));
            ASSERT_NO_FATAL_FAILURE(tabTo(primary()->objectName().toStdString()));
            type(KeySym::returnKey);
            runUntilTheEngineStops();
            p.settle();
        }
        ASSERT_NO_FATAL_FAILURE(waitForTitle("Try again"));
        ASSERT_TRUE(primary()->hasFocus()) << nameOf(QApplication::focusWidget());

        expectTabGoesRound(
            *primary(), {"lesson-restart", "lesson-practice-tools", "workspace-options", "workspace-close"});
    }
}

// The MIDI player's take, failed twice with the keys alone: Tab to the layout's Confirm while
// the button waits for it, Tab on to the button, Return. Tab then goes on from the button row
// through the rest of the sheet, round to where it began.
TEST_F(ReaderMeets, AfterAFailedTakeInThePlayerTabGoesThroughTheWholeSheet) {
    if (!ran_)
        return;
    QWidget* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPlayer(sheet));
    QAbstractButton* button = nullptr;
    for (auto* bar : sheet->findChildren<LessonActionBar*>())
        if (bar->isVisible())
            button = bar->primaryButton();
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isEnabled()) << "the layout is confirmed already";
    ASSERT_NO_FATAL_FAILURE(tabTo("layout-confirm"));
    type(KeySym::space);
    ASSERT_TRUE(program->a50().service->confirmedPanelMapping().has_value());
    ASSERT_TRUE(button->isEnabled());
    for (int take = 0; take < 2; ++take) {
        ASSERT_NO_FATAL_FAILURE(tabTo(button->objectName().toStdString()));
        type(KeySym::returnKey);
        runUntilTheEngineStops();
        program->settle();
    }
    ASSERT_TRUE(button->hasFocus()) << nameOf(QApplication::focusWidget());
    expectTabGoesRound(*button, {"import-restart", "import-practice-tools", "workspace-seek",
                                 "workspace-options", "workspace-close", "midi-files-done"});
}

// The element a screen reader finds holding the focus, when it missed the focus event, is the
// focused control itself, not an unnamed area around it: in the lesson and in the MIDI player.
TEST_F(ReaderMeets, TheFocusedElementOnTheBusIsTheFocusedControlAlone) {
    if (!ran_)
        return;
    struct Case {
        const char* name;
        std::function<QWidget*(Program&, const std::filesystem::path&)> show;
    };
    const Case cases[] = {{"lesson", testing::lessonScreen}, {"midi-player", testing::midiPlayer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program& p = start();
        // The keyboard's layout confirmed: the primary takes presses.
        p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        p.settle();
        QWidget* window = c.show(p, data->path());
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* button = nullptr;
        for (auto* bar : window->findChildren<LessonActionBar*>())
            if (bar->isVisible())
                button = bar->primaryButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->accessibleName().toStdString();
        ASSERT_NO_FATAL_FAILURE(focusOn(button));
        const std::optional<BusElement> focused = bus->focused();
        ASSERT_TRUE(focused) << "no element holds the focus";
        EXPECT_EQ(*focused, AccessibilityBus::elementOf(*button))
            << bus->lineage(*focused).join(" < ").toStdString();
    }
}

// "Open player", pressed from the keyboard, leaves the focus on a control a screen reader names
// by its name and role, where the learner acts first: the primary action when it takes presses
// (Learn mode), the layout above the keys while a timed take waits for its confirmation; never on
// the player's frame, which reads as an area named after the file.
TEST_F(ReaderMeets, ThePlayerOpensWithTheFocusOnAControlWhereTheLearnerActs) {
    if (!ran_)
        return;
    struct Case {
        AssessmentMode mode;
        const char* where; // an object name: the control itself or the area holding it
    };
    for (const Case c : {Case{AssessmentMode::learn, "workspace-primary"},
                         Case{AssessmentMode::practice, "a50-layout-selector"}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Program& p = start();
        auto* sheet = static_cast<MIDIFilesSheet*>(testing::midiSheet(p, data->path()));
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        sheet->screen()->model().chooseSessionMode(c.mode);
        p.settle();
        ASSERT_NO_FATAL_FAILURE(focusOn(sheet->findChild<QAbstractButton*>("import-open-player")));
        type(KeySym::returnKey);
        runEventsUntil([&] { return sheet->findChild<FocusedPracticeView*>() != nullptr; });
        ASSERT_NE(sheet->findChild<FocusedPracticeView*>(), nullptr) << "the player did not open";
        settle();
        const std::optional<BusElement> focused = bus->focused();
        ASSERT_TRUE(focused) << "no element holds the focus";
        const std::string lineage = bus->lineage(*focused).join(" < ").toStdString();
        EXPECT_FALSE(bus->name(*focused).trimmed().isEmpty()) << lineage;
        const QString role = bus->roleName(*focused);
        EXPECT_EQ(unsayableRoles.count(role), 0u) << lineage;
        EXPECT_NE(role, "label") << lineage;
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(*focused, AccessibilityBus::elementOf(*focus)) << lineage;
        bool inPlace = false;
        for (QWidget* w = focus; w && !inPlace; w = w->parentWidget())
            inPlace = w->objectName() == c.where;
        EXPECT_TRUE(inPlace) << nameOf(focus) << " is not in " << c.where << ": " << lineage;
    }
}

// The A50 badge of the lesson and of the MIDI player, as a screen reader reads it: while the A50
// is connected it says so and gives no advice; while it is not, it asks to be pressed and tells
// what to check.
TEST_F(ReaderMeets, TheA50BadgeDescribesOnlyTheStateItIsIn) {
    if (!ran_)
        return;
    struct Screen {
        const char* name;
        std::function<QWidget*(Program&, const std::filesystem::path&)> show;
    };
    struct State {
        bool connected;
        const char* name;
        const char* description;
    };
    const Screen screens[] = {{"lesson", testing::lessonScreen}, {"midi-player", testing::midiPlayer}};
    const State states[] = {{true, "A50 connected", ""},
                            {false, "Reconnect A50", "Check USB connection and look for the keyboard again"},
                            {true, "A50 connected", ""}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        Program& p = start();
        QWidget* window = screen.show(p, data->path());
        ASSERT_NE(window, nullptr);
        auto* badge = window->findChild<QAbstractButton*>("workspace-connection");
        ASSERT_TRUE(badge && badge->isVisible());
        const BusElement element = AccessibilityBus::elementOf(*badge);
        for (const State& state : states) {
            SCOPED_TRACE(state.name);
            testing::SimulatedA50& a50 = p.a50();
            if (state.connected)
                a50.backend.setSources(
                    {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
            else
                a50.backend.setSources({});
            a50.service->refreshSources();
            runEventsUntil([&] { return a50.service->isConnected() == state.connected; });
            p.settle();
            EXPECT_EQ(bus->name(element).toStdString(), state.name);
            EXPECT_EQ(bus->description(element).toStdString(), state.description);
        }
    }
}

// The MIDI player's Practice tools menu, opened from the keyboard, is named and has its first
// item focused on the bus.
TEST_F(ReaderMeets, ThePlayersPracticeToolsMenuIsNamedAndOpensOnItsFirstItem) {
    if (!ran_)
        return;
    QWidget* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPlayer(sheet));
    auto* tools = sheet->findChild<QAbstractButton*>("import-practice-tools");
    ASSERT_TRUE(tools && tools->isVisible());
    ASSERT_NO_FATAL_FAILURE(focusOn(tools));
    auto* menu = sheet->findChild<QMenu*>("import-practice-tools-menu");
    ASSERT_NE(menu, nullptr);
    expectOpensOnItsFirstItem(*menu, "Practice tools");
}

// The Settings window reads as a window of its own, named, not as a plain area.
TEST_F(ReaderMeets, TheSettingsWindowReadsAsANamedWindow) {
    if (!ran_)
        return;
    Program& p = start();
    p.root().showSettings();
    p.settle();
    QWidget* settings = p.window().settingsWindow();
    ASSERT_NE(settings, nullptr);
    const BusElement element = AccessibilityBus::elementOf(*settings);
    EXPECT_EQ(bus->roleName(element), "frame");
    EXPECT_EQ(bus->name(element), settings->windowTitle());
    EXPECT_FALSE(settings->windowTitle().isEmpty());
}

// The sidebar's pages read alike, as push buttons, the current one selected; Return on the
// current one, which leaves the page where it is, changes nothing a screen reader reads.
TEST_F(ReaderMeets, TheSidebarsCurrentPageReadsSelectedAndASecondPressChangesNothing) {
    if (!ran_)
        return;
    Program& p = start();
    p.root().setSelection(Destination::learn);
    p.settle();
    std::vector<QAbstractButton*> rows;
    for (auto* button : p.window().findChildren<QAbstractButton*>())
        if (button->objectName().startsWith("sidebar-") && button->isVisible() &&
            button->shortcut() != QKeySequence())
            rows.push_back(button);
    ASSERT_GE(rows.size(), 3u);
    QAbstractButton* current = nullptr;
    for (QAbstractButton* row : rows) {
        const BusElement element = AccessibilityBus::elementOf(*row);
        EXPECT_EQ(bus->roleName(element), "push button") << nameOf(row);
        const bool selected = bus->has(element, testing::BusState::selected);
        EXPECT_EQ(selected, row->objectName() == "sidebar-learn") << nameOf(row);
        EXPECT_FALSE(bus->has(element, 4 /* checked */)) << nameOf(row);
        if (row->objectName() == "sidebar-learn")
            current = row;
    }
    ASSERT_NE(current, nullptr);
    ASSERT_NO_FATAL_FAILURE(focusOn(current));
    const BusElement element = AccessibilityBus::elementOf(*current);
    for (int press = 0; press < 2; ++press) {
        bus->forgetEvents();
        type(press == 0 ? KeySym::returnKey : KeySym::space);
        EXPECT_EQ(p.root().state().selection, std::optional(Destination::learn));
        EXPECT_TRUE(bus->has(element, testing::BusState::selected)) << "press " << press + 1;
        EXPECT_FALSE(bus->has(element, 4 /* checked */));
        for (const testing::BusEvent& event : bus->events())
            EXPECT_FALSE(event.source == element && (event.kind == "object:state-changed:checked" ||
                                                     event.kind == "object:state-changed:selected"))
                << event.kind.toStdString() << " after press " << press + 1;
    }
    // Another page, chosen from the sidebar: the selection moves with it.
    auto* home = p.window().findChild<QAbstractButton*>("sidebar-home");
    ASSERT_NE(home, nullptr);
    ASSERT_NO_FATAL_FAILURE(focusOn(home));
    bus->forgetEvents();
    type(KeySym::returnKey);
    EXPECT_TRUE(bus->has(AccessibilityBus::elementOf(*home), testing::BusState::selected));
    EXPECT_FALSE(bus->has(element, testing::BusState::selected));
}

// Learn › Practice: each skill's "Practice details" has a name of its own.
TEST_F(ReaderMeets, EachSkillsPracticeDetailsHasItsOwnName) {
    if (!ran_)
        return;
    Program& p = start();
    // Every lesson taken: several skills practised live.
    std::vector<LearningEvidence> evidence;
    for (const InstalledContentPack& installed : p.root().state().installedPacks)
        for (const LessonDefinition& lesson : installed.pack.lessons)
            testing::takeLesson(evidence, installed.pack, lesson, p.root().now().advanced(-86400.0));
    p.root().state().learningEvidence = std::move(evidence);
    p.root().refreshDashboard();
    testing::page(p, Destination::learn, true);
    std::set<QString> names;
    int toggles = 0;
    for (auto* toggle : p.window().findChildren<QAbstractButton*>())
        if (toggle->objectName().startsWith("practice-details-") && toggle->isVisible()) {
            ++toggles;
            const QString name = bus->name(AccessibilityBus::elementOf(*toggle));
            EXPECT_TRUE(name.startsWith("Practice details")) << name.toStdString();
            EXPECT_TRUE(names.insert(name).second) << "another toggle is called " << name.toStdString();
        }
    EXPECT_GE(toggles, 2) << "too few skills practised to tell their details apart";
}

// Return on a locked world's card opens it in the card's place: the focus goes into what opened,
// on what it says, and the next Tab goes on to a control with a name and a role.
TEST_F(ReaderMeets, ALockedWorldsCardLeavesTheFocusInTheWorld) {
    if (!ran_)
        return;
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        SCOPED_TRACE(size.width());
        Program& p = start({}, size);
        testing::page(p, Destination::learn);
        // A world locked while the first is not taken.
        QAbstractButton* card = nullptr;
        for (auto* button : p.window().findChildren<QAbstractButton*>())
            if (button->objectName().startsWith("journey-world-") && button->isVisible() &&
                button->accessibleDescription().contains("Prerequisite skills needed")) {
                card = button;
                break;
            }
        ASSERT_NE(card, nullptr);
        ASSERT_NO_FATAL_FAILURE(focusOn(card));
        type(KeySym::returnKey);
        auto* detail = p.window().findChild<QWidget*>("journey-world-detail");
        ASSERT_TRUE(detail && detail->isVisible());
        auto* locked = detail->findChild<QWidget*>("journey-world-locked");
        ASSERT_TRUE(locked && locked->isVisible()) << "the world opened is not locked";
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(detail->isAncestorOf(focus)) << "the focus is on " << nameOf(focus);
        EXPECT_FALSE(bus->name(AccessibilityBus::elementOf(*focus)).isEmpty()) << nameOf(focus);
        type(KeySym::tab);
        QWidget* next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr);
        const BusElement element = AccessibilityBus::elementOf(*next);
        EXPECT_EQ(unsayableRoles.count(bus->roleName(element)), 0u) << said(*next).toStdString();
        EXPECT_NE(bus->name(element), "Detail") << nameOf(next);
        EXPECT_FALSE(bus->name(element).isEmpty()) << nameOf(next);
    }
}

// The seek row moved by the keys tells each move once, as its value; it is not told again as a
// description.
TEST_F(ReaderMeets, TheSeekRowTellsEachMoveAsOneValueChange) {
    if (!ran_)
        return;
    QWidget* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPlayer(sheet));
    auto* slider = sheet->findChild<QSlider*>("workspace-seek");
    ASSERT_TRUE(slider && slider->isVisible());
    ASSERT_NO_FATAL_FAILURE(focusOn(slider));
    const BusElement element = AccessibilityBus::elementOf(*slider);
    for (const std::uint32_t key : {KeySym::right, KeySym::right, KeySym::left}) {
        SCOPED_TRACE(key);
        const int before = slider->value();
        bus->forgetEvents();
        type(key);
        ASSERT_NE(slider->value(), before) << "the row did not move";
        std::size_t values = 0;
        std::size_t descriptions = 0;
        for (const testing::BusEvent& event : bus->events()) {
            values += event.source == element && event.kind == "object:property-change:accessible-value";
            descriptions +=
                event.source == element && event.kind == "object:property-change:accessible-description";
        }
        EXPECT_EQ(values, 1u);
        EXPECT_EQ(descriptions, 0u);
    }
}

// What goes on to the bridge while a test runs: each focus, name and description report, with
// what its element says as it goes and whether the element shows. The bus carries no words with
// a name or description change: a reader that hears of one reads the element, so a change tells
// what its element says as it is sent. Installed before the program's accessibility, it sees
// what that lets through.
class ToldOnTheBus {
public:
    struct Told {
        BusElement element;
        QString kind; // as the bus names the event
        QString name;
        QString description;
        bool showing = false;
        bool newsEveryTime = false; // a status line, whose same words said again are news again
        bool choice = false;        // a picker's, told as it is made, on screen or not
        std::string who;
    };

    ToldOnTheBus() {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&told);
    }
    ~ToldOnTheBus() {
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    ToldOnTheBus(const ToldOnTheBus&) = delete;
    ToldOnTheBus& operator=(const ToldOnTheBus&) = delete;

    // The bus's focus, name and description events in the order they came, each with the report
    // it carried: what its element said as it was sent.
    std::vector<Told> heard(const std::vector<testing::BusEvent>& events) {
        std::map<std::pair<QString, QString>, std::size_t> next;
        std::vector<Told> found;
        for (const testing::BusEvent& event : events) {
            if (event.kind != focusKind && event.kind != nameKind && event.kind != descriptionKind)
                continue;
            std::size_t& at = next[{event.source.path, event.kind}];
            while (at < sent_.size() && !(sent_[at].element == event.source && sent_[at].kind == event.kind))
                ++at;
            EXPECT_LT(at, sent_.size())
                << event.kind.toStdString() << " of " << event.source.path.toStdString()
                << " came with no report behind it";
            if (at < sent_.size())
                found.push_back(sent_[at++]);
        }
        return found;
    }

    static constexpr const char* focusKind = "focus:";
    static constexpr const char* nameKind = "object:property-change:accessible-name";
    static constexpr const char* descriptionKind = "object:property-change:accessible-description";

private:
    static ToldOnTheBus*& current() {
        static ToldOnTheBus* listening = nullptr;
        return listening;
    }

    static void told(QAccessibleEvent* event) {
        ToldOnTheBus* self = current();
        QObject* object = event->object();
        QAccessibleInterface* element = event->accessibleInterface();
        const QAccessible::Event type = event->type();
        // The bridge tells a picker's new choice as a new name: the platform names a picker by it.
        const bool named =
            type == QAccessible::NameChanged ||
            (type == QAccessible::ValueChanged && element && element->role() == QAccessible::ComboBox);
        if (self && element &&
            (type == QAccessible::Focus || named || type == QAccessible::DescriptionChanged)) {
            // An item of a list or a menu is told of without an object of its own.
            const auto* widget = qobject_cast<const QWidget*>(object);
            self->sent_.push_back({AccessibilityBus::elementOf(*element),
                                   type == QAccessible::Focus ? focusKind
                                   : named                    ? nameKind
                                                              : descriptionKind,
                                   element->text(QAccessible::Name), element->text(QAccessible::Description),
                                   widget ? widget->isVisible() : !element->state().invisible,
                                   object && object->property("tonemoorToldEveryTime").toBool(),
                                   type == QAccessible::ValueChanged,
                                   object ? std::string(object->metaObject()->className()) + " \"" +
                                                object->objectName().toStdString() + "\""
                                          : "an item"});
        }
        const QAccessible::UpdateHandler installed =
            QAccessible::installUpdateHandler(self ? self->previous_ : nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(installed);
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    std::vector<Told> sent_;
};

// Lessons 1 and 2 and the start of lesson 3, taken with Return alone from the home page's
// "Continue", with a screen reader listening: no name or description reaches the bus unchanged,
// from what its element said when it took the focus (which a reader speaks) or when last told;
// the focused button's at a lesson's open ("Continue") and end ("Next lesson"), and the labels',
// among them. Nor is a reader told the new name of a control it cannot see.
TEST(ReaderHears, NoNameOrDescriptionIsToldAgainUnchangedThroughTheFirstLessons) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    ToldOnTheBus told;
    ProgramAccessibility::install();
    Appearance::applyLight(*qApp);
    testing::DesktopInput input;
    AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    bus.listen();
    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    Program p(data.path(), clock, defaults);
    p.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window()));
    p.root().setSelection(Destination::home);
    p.settle();
    auto* start = p.window().findChild<QAbstractButton*>("home-hero-action");
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    runEventsUntil([&] { return start->hasFocus(); });
    const auto press = [&] {
        input.key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input.deliver(*p.window().windowHandle());
        bus.waitForKeys();
        p.settle();
    };
    press();
    int presses = 0;
    for (; presses < 40; ++presses) {
        runEventsUntil([&] {
            return p.player() && p.player()->actionBar()->primaryButton()->isEnabled() &&
                   p.player()->actionBar()->primaryButton()->hasFocus();
        });
        ASSERT_NE(p.player(), nullptr);
        QAbstractButton* primary = p.player()->actionBar()->primaryButton();
        ASSERT_TRUE(primary->hasFocus()) << nameOf(QApplication::focusWidget());
        if (p.model().key() == keyOf("w00_usb_connection"))
            break;
        p.settle();
        p.window().repaint();
        press();
    }
    ASSERT_EQ(p.model().key(), keyOf("w00_usb_connection")) << "lesson 3 not reached";

    // What each element last said, by name and description, as the reader heard it.
    std::map<QString, std::pair<std::optional<QString>, std::optional<QString>>> said;
    std::vector<std::string> again;
    std::vector<std::string> offScreen;
    int changes = 0;
    // The names the lesson's button was given while it held the focus.
    std::set<QString> renamedUnderTheFocus;
    QString focused;
    for (const ToldOnTheBus::Told& heard : told.heard(bus.events())) {
        auto& [name, description] = said[heard.element.path];
        if (heard.kind == ToldOnTheBus::focusKind) {
            focused = heard.element.path;
            name = heard.name;
            description = heard.description;
            continue;
        }
        if (heard.newsEveryTime)
            continue;
        ++changes;
        const bool isName = heard.kind == ToldOnTheBus::nameKind;
        std::optional<QString>& before = isName ? name : description;
        const QString& now = isName ? heard.name : heard.description;
        const std::string what =
            heard.who + (isName ? " name" : " description") + ": \"" + now.toStdString() + "\"";
        if (!heard.showing && !heard.choice)
            offScreen.push_back(what);
        else if (before == now)
            again.push_back(what);
        if (isName && heard.element.path == focused && heard.who.ends_with("\"workspace-primary\""))
            renamedUnderTheFocus.insert(now);
        before = now;
    }
    // The walk heard what it is about: the lesson's button renamed under the focus as a lesson
    // opens and as it ends.
    for (const char* renamed : {"Continue", "Next lesson"})
        EXPECT_EQ(renamedUnderTheFocus.count(renamed), 1u) << "never renamed under the focus: " << renamed;
    const auto listed = [](const std::vector<std::string>& told) {
        std::string all;
        for (const std::string& one : told)
            all += "\n  " + one;
        return all;
    };
    EXPECT_TRUE(again.empty()) << again.size() << " of " << changes
                               << " changes told again unchanged:" << listed(again);
    EXPECT_TRUE(offScreen.empty()) << offScreen.size() << " of " << changes
                                   << " changes told of a control off screen:" << listed(offScreen);
}

// The content library's version menus read as controls that open a choice, each named by its
// pack, with the version it shows; one opened from the keyboard is on its first version.
TEST_F(ReaderMeets, AVersionMenuReadsAsAChoiceAndOpensOnItsFirstVersion) {
    if (!ran_)
        return;
    Program& p = start();
    p.root().showContentLibrary();
    p.settle();
    QDialog* sheet = p.window().sheets()->contentLibrary();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    auto* button = sheet->findChild<QToolButton*>("content-library-version-a50.curriculum.pulse");
    ASSERT_NE(button, nullptr);
    const BusElement element = AccessibilityBus::elementOf(*button);
    EXPECT_EQ(said(*button).toStdString(), "combo box: Version, Steady pulse");
    EXPECT_TRUE(bus->actionNames(element).contains("ShowMenu", Qt::CaseInsensitive)) << bus->actionNames(element).join(", ").toStdString();
    ASSERT_NO_FATAL_FAILURE(focusOn(button));
    ASSERT_NO_FATAL_FAILURE(expectOpensOnItsFirstItem(*button->menu(), "Version, Steady pulse"));
}

// Tab onto the Pieces page's search field tells the focus first: told before it, the caret's
// place was taken by a screen reader for the focus arriving, and it then said nothing. Typed
// in, the field still tells its caret.
TEST_F(ReaderMeets, TabOntoTheSearchFieldTellsTheFocusBeforeItsCaret) {
    if (!ran_)
        return;
    Program& p = start();
    testing::page(p, Destination::pieces);
    settle();
    ASSERT_NO_FATAL_FAILURE(focusOn(p.window().findChild<QWidget*>("open-midi-files")));
    auto* field = p.window().findChild<QWidget*>("pieces-search");
    ASSERT_NE(field, nullptr);
    const BusElement element = AccessibilityBus::elementOf(*field);
    // The kinds of event the field told, in order.
    const auto toldOfField = [&] {
        std::vector<std::string> kinds;
        for (const testing::BusEvent& event : bus->events())
            if (event.source == element)
                kinds.push_back(event.kind.toStdString() + " " + std::to_string(event.detail1));
        return kinds;
    };
    bus->forgetEvents();
    type(KeySym::tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    runEventsUntil([&] { return !toldOfField().empty(); });
    const std::vector<std::string> told = toldOfField();
    ASSERT_FALSE(told.empty()) << "the field told nothing";
    EXPECT_EQ(told.front(), "object:state-changed:focused 1") << ::testing::PrintToString(told);
    bus->forgetEvents();
    type(KeySym::letter('a'));
    const auto caretMoved = [&] {
        const std::vector<std::string> kinds = toldOfField();
        return std::find(kinds.begin(), kinds.end(), "object:text-caret-moved 1") != kinds.end();
    };
    runEventsUntil(caretMoved);
    EXPECT_TRUE(caretMoved()) << ::testing::PrintToString(toldOfField());
}

// The pages that scroll, in the main window and in sheets, are met through their controls: Tab
// never lands on a page of its own, a frame a reader names and can do nothing with, at either
// window size. The page keys still scroll a page while one of its controls has the focus.
TEST_F(ReaderMeets, APageThatScrollsIsNoStopAndScrollsFromTheKeysOfItsControls) {
    if (!ran_)
        return;
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        for (const std::string name : {"pieces", "midi-files", "content-library"}) {
            SCOPED_TRACE(name + " at " + std::to_string(size.width()));
            const auto& screens = testing::programScreens();
            const auto screen = std::find_if(screens.begin(), screens.end(),
                                             [&name](const testing::Screen& s) { return s.name == name; });
            ASSERT_NE(screen, screens.end());
            Program& p = start({}, size);
            QWidget* window = screen->show(p, data->path());
            ASSERT_NE(window, nullptr);
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            settle();
            // Once round the window's stops.
            std::vector<QWidget*> stops;
            for (int tab = 0; tab < 80; ++tab) {
                type(KeySym::tab);
                QWidget* focus = QApplication::focusWidget();
                ASSERT_NE(focus, nullptr) << "nothing focused after Tab " << tab + 1;
                if (!stops.empty() && focus == stops.front())
                    break;
                stops.push_back(focus);
            }
            ASSERT_EQ(QApplication::focusWidget(), stops.front()) << "Tab came not back round";
            for (QWidget* stop : stops) {
                const BusElement element = AccessibilityBus::elementOf(*stop);
                const QString role = bus->roleName(element);
                // A page reads as a document (to Orca, a "document frame").
                EXPECT_TRUE(role != "document" && unsayableRoles.count(role) == 0)
                    << nameOf(stop) << " reads as " << role.toStdString();
                EXPECT_FALSE(bus->name(element).trimmed().isEmpty()) << nameOf(stop) << " has no name";
            }
            if (name != "content-library" || size.width() != 760)
                continue;
            // Too long for the smallest window: Page Down on a pack's version menu scrolls the
            // page, and the menu keeps the focus.
            auto* scroll = window->findChild<QScrollArea*>("content-library-scroll");
            ASSERT_NE(scroll, nullptr);
            QScrollBar* bar = scroll->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            QWidget* menu = window->findChild<QToolButton*>("content-library-version-a50.curriculum.beginning");
            ASSERT_NO_FATAL_FAILURE(focusOn(menu));
            bar->setValue(0);
            settle();
            type(KeySym::pageDown);
            EXPECT_GT(bar->value(), 0) << "Page Down did not scroll the page";
            EXPECT_EQ(QApplication::focusWidget(), menu);
        }
    }
}

} // namespace
} // namespace tonemoor
