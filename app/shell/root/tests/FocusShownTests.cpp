// The main window walked with the keyboard on a virtual display, Tab after Tab as the X server
// makes them: every control the focus reaches shows it, in the theme's one ring, and says what
// it is to a screen reader, by its title rather than its value.

#include "app/shell/root/tests/LessonProgram.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/TestOutput.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/PickerAccessibility.h"
#include "app/ui/toolkit/ScrollAreaAccessibility.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tonemoor {
namespace {

using testing::Program;

class FocusShown : public ::testing::Test {
protected:
    // The program on fresh data in the application's look, its window active.
    Program& start() {
        ScrollAreaAccessibility::install();
        PickerAccessibility::install();
        Appearance::applyLight(*qApp);
        program = std::make_unique<Program>(data.path(), clock, defaults);
        program->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program->window()));
        input = std::make_unique<testing::DesktopInput>();
        return *program;
    }

    // Walks the window's focus chain and fails for each control that hides its focus or its
    // name, keeping pictures of the window and of each stop under `name`.
    void check(QWidget& window, const std::string& name) {
        Program& p = *program;
        window.grab().save(
            QString::fromStdString((testing::outputFolder() / (name + "-window.png")).string()));
        const std::vector<testing::FocusStop> stops =
            testing::walkFocusChain(window, *input, [&p] { p.settle(); });
        ASSERT_FALSE(stops.empty());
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
    }

    // The main window's walk at the default and the smallest size.
    void walk(const std::string& screen) {
        Program& p = *program;
        for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
            SCOPED_TRACE(screen + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            p.window().resize(size);
            p.settle();
            check(p.window(), screen + "-" + std::to_string(size.width()));
        }
        p.window().resize(1280, 860);
        p.settle();
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
    std::unique_ptr<testing::DesktopInput> input;
};

TEST_F(FocusShown, EveryControlOfThePagesShowsItsFocusAndSaysItsName) {
    if (!testing::onVirtualDisplay())
        return;
    Program& p = start();
    p.root().setSelection(Destination::home);
    p.settle();
    walk("home");

    p.root().setSelection(Destination::learn);
    p.settle();
    walk("learn-journey");
    p.root().state().learnPractice = true;
    p.root().state().publish();
    p.settle();
    walk("learn-practice");

    p.root().setSelection(Destination::pieces);
    p.settle();
    walk("pieces");

    // The Settings window, a window of its own.
    p.root().showSettings();
    p.settle();
    QWidget* settings = p.window().settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    SCOPED_TRACE("settings");
    check(*settings, "settings");
}

TEST_F(FocusShown, EveryControlOfALessonShowsItsFocusAndSaysItsName) {
    if (!testing::onVirtualDisplay())
        return;
    Program& p = start();
    p.root().openLesson(
        PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome", "1.0.0"));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    walk("lesson");
}

// At the smallest window the first lesson's first step runs past its strip: Tab reaches it,
// and the arrow and page keys scroll it with the focus staying on it.
TEST_F(FocusShown, TheFirstLessonsInstructionsScrollFromTheKeyboardAtTheSmallestWindow) {
    if (!testing::onVirtualDisplay())
        return;
    Program& p = start();
    p.window().resize(760, 520);
    p.settle();
    p.root().openLesson(
        PracticeSessionController::lessonKey("a50.curriculum.beginning", "w00_welcome", "1.0.0"));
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
