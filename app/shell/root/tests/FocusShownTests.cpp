// Every screen walked with the keyboard on a virtual display, Tab after Tab as the X server
// makes them: every control the focus reaches shows it, in the theme's one ring, says what it is
// to a screen reader, by its title rather than its value, and comes in reading order, down each
// column of the screen.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportView.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/root/tests/ProgramScreens.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/TestOutput.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

namespace tonemoor {
namespace {

using testing::Program;

class FocusShown : public ::testing::Test {
protected:
    // The program on fresh data in the application's look, its window active.
    Program& start() {
        ProgramAccessibility::install();
        Appearance::applyLight(*qApp);
        program = std::make_unique<Program>(data.path(), clock, defaults);
        program->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program->window()));
        input = std::make_unique<testing::DesktopInput>();
        return *program;
    }

    // Walks the window's focus chain and fails for each control that hides its focus or its
    // name, or that leaves reading order, keeping pictures of the window and of each stop under
    // `name`.
    std::vector<testing::FocusStop> check(QWidget& window, const std::string& name) {
        Program& p = *program;
        window.grab().save(
            QString::fromStdString((testing::outputFolder() / (name + "-window.png")).string()));
        std::vector<testing::FocusStop> stops = testing::walkFocusChain(window, *input, [&p] { p.settle(); });
        EXPECT_FALSE(stops.empty());
        testing::contactSheet(stops).save(
            QString::fromStdString((testing::outputFolder() / (name + "-focus.png")).string()));
        for (const testing::FocusStop& stop : stops) {
            if (!stop.control) {
                ADD_FAILURE() << "the focus went to nothing";
                continue;
            }
            EXPECT_TRUE(testing::showsFocus(stop)) << stop.what << " shows no focus";
            EXPECT_FALSE(stop.name.trimmed().isEmpty()) << stop.what << " has no name";
            if (qobject_cast<QComboBox*>(stop.control.data())) {
                EXPECT_NE(stop.name, stop.value) << stop.what << " is named by its value";
            }
        }
        // The order of the stops, where each stands and what it says, for a person to read.
        std::ofstream order(testing::outputFolder() / (name + "-order.txt"));
        for (const testing::FocusStop& stop : stops)
            order << stop.what << " at " << stop.place.x() << "," << stop.place.y() << " "
                  << stop.place.width() << "x" << stop.place.height() << ": " << stop.name.toStdString()
                  << "\n";
        for (const std::string& fault : testing::readingOrderFaults(stops, window))
            ADD_FAILURE() << fault;
        return stops;
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
    std::unique_ptr<testing::DesktopInput> input;
};

using testing::Screen;

class FocusShownWalk : public FocusShown, public ::testing::WithParamInterface<Screen> {};

TEST_P(FocusShownWalk, EveryStopShowsItsFocusSaysItsNameAndComesInReadingOrder) {
    if (!testing::onVirtualDisplay())
        return;
    const Screen& screen = GetParam();
    Program& p = start();
    QWidget* window = screen.show(p, data.path());
    ASSERT_NE(window, nullptr) << "the screen is there";
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    p.settle();
    const std::vector<QSize> sizes = screen.atBothSizes ? std::vector<QSize>{{1280, 860}, {760, 520}}
                                                        : std::vector<QSize>{p.window().size()};
    for (const QSize size : sizes) {
        SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(size.width()) + "x" +
                     std::to_string(size.height()));
        p.window().resize(size);
        p.settle();
        const auto stops = check(*window, std::string(screen.name) + "-" + std::to_string(size.width()));
        if (screen.also)
            screen.also(p, *window, stops);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, FocusShownWalk, ::testing::ValuesIn(testing::programScreens()),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// At the smallest window the first lesson's first step runs past its strip: Tab reaches it,
// and the arrow and page keys scroll it with the focus staying on it.
TEST_F(FocusShown, TheFirstLessonsInstructionsScrollFromTheKeyboardAtTheSmallestWindow) {
    if (!testing::onVirtualDisplay())
        return;
    Program& p = start();
    p.window().resize(760, 520);
    p.settle();
    p.root().openLesson(PracticeSessionController::lessonKey(
        "a50.curriculum.beginning", "w00_welcome", testing::shippedVersion("a50.curriculum.beginning")));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    auto* area = p.player()->findChild<QScrollArea*>("workspace-teaching");
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    testing::runEventsUntil([&] { return bar->maximum() > 0; });
    ASSERT_GT(bar->maximum(), 0) << "the step's text is longer than its strip";
    const auto press = [&](std::uint32_t key) {
        input->key(key);
        input->deliver(*p.window().windowHandle());
        p.settle();
    };
    for (int tab = 0; tab < 40 && QApplication::focusWidget() != area; ++tab)
        press(testing::KeySym::tab);
    ASSERT_EQ(QApplication::focusWidget(), area) << "Tab reaches the step's text";
    for (const std::uint32_t key : {testing::KeySym::down, testing::KeySym::pageDown}) {
        const int before = bar->value();
        press(key);
        EXPECT_GT(bar->value(), before) << key;
        EXPECT_EQ(QApplication::focusWidget(), area) << "the focus stays on the text";
    }
    p.window().grab().save(
        QString::fromStdString((testing::outputFolder() / "welcome-scrolled-760.png").string()));
}

} // namespace
} // namespace tonemoor
