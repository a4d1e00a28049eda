// Every control the focus reaches on every screen, struck with Return through the X server once
// and, on another fresh start, twice in quick succession: the quick second stroke belongs to the
// first one's gesture, so the program ends where one Return leaves it. A press that lands on what
// the first one put in the control's place, or a second press of the control itself, shows as a
// different window, page, focus, toggle, lesson step, press list or stored data. And Escape struck
// on each screen once and twice in quick succession: one quick gesture closes one layer.

#include "app/library/LibraryOperations.h"
#include "app/shell/library/RootLibrary.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/root/tests/ProgramScreens.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/Presses.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::Program;
using testing::Screen;
namespace KeySym = testing::KeySym;

// A stop of the focus walk: what the control is, and what a screen reader calls it.
struct Stop {
    std::string what;
    std::string name;
    bool button = false; // Return presses it
};

// Each screen's stops are swept in this many parts, each a test of its own, so that the parts of
// a screen with many controls run side by side.
constexpr int parts = 3;

std::string nameOf(const QWidget* widget) {
    if (!widget)
        return "(nothing)";
    return widget->objectName().isEmpty() ? widget->metaObject()->className()
                                          : widget->objectName().toStdString();
}

std::string valueText(const PreferenceValue& value);

std::string valueText(const PreferenceDictionary& dictionary) {
    std::string text = "{";
    for (const auto& [key, value] : dictionary)
        text += key + ": " + valueText(value) + "; ";
    return text + "}";
}

std::string valueText(const PreferenceValue& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>)
                return held ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>)
                return std::to_string(held);
            else if constexpr (std::is_same_v<T, std::string>)
                return '"' + held + '"';
            else if constexpr (std::is_same_v<T, PreferenceArray>) {
                std::string text = "[";
                for (const PreferenceValue& item : held)
                    text += valueText(item) + ", ";
                return text + "]";
            } else if constexpr (std::is_same_v<T, PreferenceDictionary>)
                return valueText(held);
            else
                return std::to_string(held.size()) + " bytes";
        },
        value.value);
}

// `text` with each UUID in it put as "UUID": a new run is given a new one.
std::string withoutUuids(std::string text) {
    const auto uuidAt = [&text](std::size_t at) {
        if (at + 36 > text.size())
            return false;
        for (std::size_t i = 0; i < 36; ++i) {
            const char c = text[at + i];
            if (i == 8 || i == 13 || i == 18 || i == 23 ? c != '-'
                                                        : !std::isxdigit(static_cast<unsigned char>(c)))
                return false;
        }
        return true;
    };
    for (std::size_t at = 0; at < text.size(); ++at)
        if (uuidAt(at))
            text.replace(at, 36, "UUID");
    return text;
}

// The files of the data folder and, for those not written by a database as it pleases, what they
// hold.
std::string filesOf(const fs::path& data) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(data, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        if (!entry->is_regular_file())
            continue;
        const std::string relative = fs::relative(entry->path(), data).string();
        const std::string extension = entry->path().extension().string();
        if (relative.ends_with("-wal") || relative.ends_with("-shm") || relative.ends_with("-journal"))
            continue;
        std::string line = relative;
        if (extension == ".json") {
            std::ifstream in(entry->path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            line += " #" + std::to_string(std::hash<std::string>{}(withoutUuids(bytes)));
        }
        files.push_back(line);
    }
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::string& file : files)
        text += "  " + file + "\n";
    return text;
}

// One start of the program on fresh data, showing the screen under test.
struct Start {
    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
    QPointer<QWidget> window;

    Program& p() { return *program; }

    // Where the program stands, in words: what shows, where the focus is, what acted and what
    // the stores hold.
    std::string state(const testing::Presses& presses) {
        std::ostringstream said;
        std::vector<std::string> windows;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                windows.push_back(nameOf(top));
        std::sort(windows.begin(), windows.end());
        said << "windows:";
        for (const std::string& shown : windows)
            said << " " << shown;
        said << "\nactive: " << nameOf(QApplication::activeWindow())
             << "\nmodal: " << nameOf(QApplication::activeModalWidget())
             << "\npopup: " << nameOf(QApplication::activePopupWidget());
        const RootState& root = p().root().state();
        said << "\npage: "
             << (root.selection ? std::string(Destinations::title(*root.selection)) : std::string("none"))
             << (root.learnPractice ? " (practice)" : "");
        if (p().player())
            said << "\nlesson: " << p().model().key() << " at " << p().currentStep() << ", \""
                 << p().primaryTitle().toStdString() << "\"";
        const MetronomeAudioCheck& engine = p().practice().audio();
        said << "\nengine: "
             << (engine.isPaused()                            ? "paused"
                 : engine.isRunning() || engine.isPreparing() ? "started"
                                                              : "idle")
             << "\nlayout: " << (p().a50().service->confirmedPanelMapping() ? "confirmed" : "unconfirmed");
        QWidget* focus = QApplication::focusWidget();
        said << "\nfocus: " << nameOf(focus);
        if (focus)
            said << " \"" << focus->accessibleName().toStdString() << "\"";
        // The controls the learner can reach where the focus is: the page that shows.
        said << "\ncontrols:";
        if (QWidget* active = QApplication::activeWindow())
            for (QWidget* control : active->findChildren<QWidget*>())
                if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
                    said << " " << nameOf(control);
        said << "\nchecked:";
        if (QWidget* active = QApplication::activeWindow())
            for (QAbstractButton* toggle : active->findChildren<QAbstractButton*>())
                if (toggle->isVisible() && toggle->isCheckable() && toggle->isChecked())
                    said << " " << nameOf(toggle);
        said << "\npressed:";
        for (const std::string& name : presses.pressed)
            said << " " << name;
        said << "\nevidence: " << p().stored().size();
        PreferenceDictionary preferences;
        for (const std::string& key : defaults.keys())
            if (auto value = defaults.value(key))
                preferences.emplace(key, *value);
        said << "\npreferences: " << valueText(preferences) << "\nfiles:\n" << filesOf(data.path());
        return said.str();
    }
};

class DoubleReturnSweep : public ::testing::TestWithParam<std::tuple<Screen, int>> {
protected:
    const Screen& screen() const { return std::get<0>(GetParam()); }

    // The program started afresh on the screen, its window active and the pointer away.
    std::unique_ptr<Start> start() {
        auto started = std::make_unique<Start>();
        started->program = std::make_unique<Program>(started->data.path(), started->clock, started->defaults);
        Program& p = started->p();
        p.window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&p.window()));
        started->window = screen().show(p, started->data.path());
        if (!started->window) {
            ADD_FAILURE() << "the screen is not there";
            return nullptr;
        }
        started->window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(started->window));
        p.settle();
        QCursor::setPos(started->window->screen()->geometry().bottomRight() - QPoint(2, 2));
        if (!input)
            input = std::make_unique<testing::DesktopInput>();
        // A learner starts a screen afresh well after their last stroke; one struck within the
        // double-click interval of the last start's would go on with that gesture, which on a
        // quick machine the program rightly holds back.
        if (struck_) {
            const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
            const qint64 left = interval + 50 - struck_->elapsed();
            if (left > 0)
                QTest::qWait(static_cast<int>(left));
        }
        return started;
    }

    // The strokes just made have reached the application.
    void struck() {
        struck_.emplace();
        struck_->start();
    }

    // What Return struck on a control did: where the program stands then, and the controls that
    // acted.
    struct Outcome {
        std::string state;
        std::vector<std::string> pressed;
    };

    // On a fresh start, `tabs` Tabs from where the screen opens bring the focus to `stop`, then
    // Return is struck `times` times, `apart` milliseconds apart. A starved server may stamp the
    // strokes further apart than the double-click interval, which by the program's clock makes the
    // second a deliberate press: the strokes are then made again on another fresh start.
    Outcome strike(const Stop& stop, int tabs, int times, int apart) {
        for (int attempt = 1;; ++attempt) {
            bool quick = true;
            Outcome outcome = strikeOnce(stop, tabs, times, apart, quick);
            if (quick || attempt == 5) {
                EXPECT_TRUE(quick) << "the server never stamped the strokes within the double-click interval";
                return outcome;
            }
        }
    }

    Outcome strikeOnce(const Stop& stop, int tabs, int times, int apart, bool& quick) {
        const std::unique_ptr<Start> started = start();
        if (!started)
            return {"(no screen)", {}};
        Program& p = started->p();
        // Quick Tabs, as a learner who knows the way strikes them.
        for (int tab = 0; tab < tabs; ++tab)
            input->key(KeySym::tab);
        input->deliver(*p.window().windowHandle());
        p.settle();
        QWidget* focus = QApplication::focusWidget();
        if (!focus || testing::describe(*focus) != stop.what) {
            ADD_FAILURE() << tabs << " Tabs reach " << (focus ? testing::describe(*focus) : "nothing")
                          << ", not " << stop.what;
            return {"(not reached)", {}};
        }
        const testing::Presses presses;
        const testing::MenuCloser menus(times - 1);
        const testing::KeyStamps stamps;
        for (int i = 0; i < times; ++i)
            input->key(KeySym::returnKey, 0, i == 0 ? 0 : apart);
        // Told through the main window, which outlives any sheet the keys close.
        input->deliver(*p.window().windowHandle());
        struck();
        quick = stamps.quick();
        if (!quick)
            std::cout << "The server stamped the Returns " << stamps.gaps() << " apart; made again.\n";
        return {settledState(*started, presses), presses.pressed};
    }

    // On a fresh start, Escape struck `times` times, `apart` milliseconds apart, where the screen
    // opens; made again, as Return is, where the server stamped the strokes slow.
    std::string escape(int times, int apart) {
        for (int attempt = 1;; ++attempt) {
            const std::unique_ptr<Start> started = start();
            if (!started)
                return "(no screen)";
            Program& p = started->p();
            const testing::Presses presses;
            const testing::KeyStamps stamps;
            for (int i = 0; i < times; ++i)
                input->key(KeySym::escape, 0, i == 0 ? 0 : apart);
            input->deliver(*p.window().windowHandle());
            struck();
            if (stamps.quick() || attempt == 5) {
                EXPECT_TRUE(stamps.quick())
                    << "the server never stamped the strokes within the double-click interval";
                return settledState(*started, presses);
            }
            std::cout << "The server stamped the Escapes " << stamps.gaps() << " apart; made again.\n";
        }
    }

    // The state once what the keys started has finished: the library's tasks (a backup prepared
    // for its panel) and a lesson's checkpoint, written on a worker of its own, so the files are
    // never read while a write is under way.
    static std::string settledState(Start& started, const testing::Presses& presses) {
        Program& p = started.p();
        testing::runEventsUntil([&] { return RootLibrary::of(p.root()).operations().runningTasks() == 0; });
        p.settle();
        p.practice().settleCheckpointWrites();
        p.settle();
        return started.state(presses);
    }

    std::unique_ptr<testing::DesktopInput> input;
    std::optional<QElapsedTimer> struck_;
};

TEST_P(DoubleReturnSweep, AQuickDoubleReturnOnEveryControlActsAsOneReturn) {
    if (!testing::onVirtualDisplay())
        return;
    ProgramAccessibility::install();
    Appearance::applyLight(*qApp);

    // The stops of one walk, by what they are: the controls go with the start that walked them.
    std::vector<Stop> stops;
    {
        const std::unique_ptr<Start> started = start();
        ASSERT_NE(started, nullptr);
        Program& p = started->p();
        for (const testing::FocusStop& stop :
             testing::walkFocusChain(*started->window, *input, [&p] { p.settle(); }))
            if (stop.control)
                stops.push_back({stop.what, stop.name.toStdString(),
                                 qobject_cast<QAbstractButton*>(stop.control.data()) != nullptr});
    }
    ASSERT_FALSE(stops.empty());
    std::ofstream log(testing::outputFolder() / (std::string(screen().name) + "-sweep.txt"));
    for (std::size_t index = static_cast<std::size_t>(std::get<1>(GetParam())); index < stops.size();
         index += parts) {
        const Stop& stop = stops[index];
        SCOPED_TRACE(stop.what + " \"" + stop.name + "\"");
        const int tabs = static_cast<int>(index) + 1;
        const int apart = 40 + 40 * static_cast<int>(index % 3);
        const Outcome once = strike(stop, tabs, 1, apart);
        if (stop.button) {
            EXPECT_EQ(once.pressed.empty() ? std::string("nothing") : once.pressed.front(), stop.what)
                << "one Return presses the button";
        }
        const Outcome twice = strike(stop, tabs, 2, apart);
        EXPECT_EQ(twice.state, once.state) << "Return twice, " << apart << " ms apart";
        log << stop.what << " (" << apart << " ms):\n" << once.state << "\n";
        if (twice.state != once.state)
            log << "  but twice:\n" << twice.state << "\n";
    }
}

TEST_P(DoubleReturnSweep, AQuickDoubleEscapeClosesOneLayer) {
    // Once a screen: the other parts sweep its controls only.
    if (!testing::onVirtualDisplay() || std::get<1>(GetParam()) != 0)
        return;
    ProgramAccessibility::install();
    Appearance::applyLight(*qApp);
    const std::string once = escape(1, 0);
    std::ofstream log(testing::outputFolder() / (std::string(screen().name) + "-escape.txt"));
    log << "Escape once:\n" << once << "\n";
    for (const int apart : {120, 290}) {
        const std::string twice = escape(2, apart);
        EXPECT_EQ(twice, once) << "Escape twice, " << apart << " ms apart";
        if (twice != once)
            log << "but twice, " << apart << " ms apart:\n" << twice << "\n";
    }
}

// No keyboard connected: the falling view asks to show the default layout instead.
void unplugTheKeyboard(Program& p) {
    p.a50().backend.setSources({});
    p.a50().backend.notify();
    p.settle();
}

// Screens the walks over every screen leave to this sweep: the falling view's own toggles, shown
// while no keyboard is connected, and a prompt over a sheet.
const std::vector<Screen>& moreScreens() {
    static const std::vector<Screen> screens = {
        {"lesson-unplugged",
         [](Program& p, const fs::path&) {
             unplugTheKeyboard(p);
             return testing::lessonOnAPlayedStep(p);
         }},
        {"midi-player-unplugged",
         [](Program& p, const fs::path& data) {
             unplugTheKeyboard(p);
             return testing::midiPlayer(p, data);
         }},
        {"midi-remove-question",
         [](Program& p, const fs::path& data) -> QWidget* {
             QWidget* sheet = testing::midiSheet(p, data);
             auto* remove = sheet ? sheet->findChild<QAbstractButton*>("import-remove-piece") : nullptr;
             if (!remove)
                 return nullptr;
             p.click(remove);
             return sheet->findChild<QWidget*>("import-remove-question");
         }},
    };
    return screens;
}

std::string partName(const ::testing::TestParamInfo<std::tuple<Screen, int>>& info) {
    std::string name = std::get<0>(info.param).name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name + "_part" + std::to_string(std::get<1>(info.param) + 1);
}

INSTANTIATE_TEST_SUITE_P(Layers, DoubleReturnSweep,
                         ::testing::Combine(::testing::ValuesIn(moreScreens()), ::testing::Range(0, parts)),
                         partName);

INSTANTIATE_TEST_SUITE_P(Screens, DoubleReturnSweep,
                         ::testing::Combine(::testing::ValuesIn(testing::programScreens()),
                                            ::testing::Range(0, parts)),
                         partName);

} // namespace
} // namespace tonemoor
