// Orca's own commands beside the program's press rules. A key Orca takes for itself never reaches
// the program, the key it is struck with held included, and the strokes after it are still told
// apart by their own times. With Orca's laptop layout, "where am I" is Return struck with Caps Lock
// held: after it, Return struck twice quickly is one press, and a deliberate second Return is a
// press of its own. What counts is what Orca says.

#include "acceptance/AccessibleApplication.h"
#include "acceptance/ScreenReaderLearner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tonemoor {
namespace {

using acceptance::Learner;
using acceptance::patience;
namespace KeySym = testing::KeySym;

constexpr std::uint32_t capsLock = 0xffe5;
constexpr std::uint32_t comma = 0x2c;

// Orca's laptop layout, whose key is Caps Lock, set in Orca's own preferences in `sandbox`.
void laptopLayout(const testing::Sandbox& sandbox) {
    const std::filesystem::path preferences = sandbox.path() / "orca-preferences";
    std::filesystem::create_directories(preferences);
    std::ofstream(preferences / "orca-customizations.py")
        << "import orca.settings\n"
           "orca.settings.keyboardLayout = orca.settings.GENERAL_KEYBOARD_LAYOUT_LAPTOP\n"
           "orca.settings.orcaModifierKeys = orca.settings.LAPTOP_MODIFIER_KEYS\n";
}

bool startsWith(const std::string& line, const std::string& start) {
    return line.starts_with(start);
}

// The program started under Orca with its laptop layout, on Home, whose first stop Orca has named.
class ScreenReaderCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        std::string busProblem;
        ASSERT_TRUE(acceptance::keepAccessibilityBusIn(sandbox.runtimeFolder(), display.name(), busProblem))
            << busProblem;
        laptopLayout(sandbox);
        learner_.emplace(display, sandbox, "1280x860");
        ASSERT_TRUE(learner_->ready());
        const auto program = acceptance::AccessibleApplication::waitFor("Tonemoor", patience);
        ASSERT_TRUE(program);
        ASSERT_TRUE(program->waitFor({"Welcome to your A50", "label", {}, acceptance::Query::Match::whole},
                                     patience));
        ASSERT_TRUE(
            learner_->hears([](const std::string& line) { return startsWith(line, "Home push button"); },
                            "Home push button"));
    }

    Learner& learner() { return *learner_; }

private:
    const testing::VirtualDisplay display{"1920x1080x24"};
    const testing::Sandbox sandbox;
    std::optional<Learner> learner_;
};

TEST_F(ScreenReaderCommands, AfterWhereAmIAQuickDoubleReturnIsOnePressAndADeliberateSecondIsTwo) {
    Learner& learner = this->learner();
    // Tab to Home's "Continue", hearing each stop, from where the focus starts.
    for (int tabs = 0;; ++tabs) {
        ASSERT_LT(tabs, 30) << learner.reader().transcript();
        learner.press(KeySym::tab);
        std::string heard;
        ASSERT_TRUE(learner.hears(
            [&heard](const std::string& line) {
                heard = line;
                return line.find(" push button") != std::string::npos;
            },
            "a push button"));
        if (startsWith(heard, "Continue push button"))
            break;
    }

    // "Where am I": Orca names the focused control, and the program never has the key. It is
    // struck as a person does who waits to hear the program, and the learner goes on only once
    // Orca has answered.
    const auto whereAmI = [&](const std::string& control) {
        learner.press(KeySym::returnKey, capsLock);
        return learner.hears(
            [&control](const std::string& line) {
                return startsWith(line, control) && line.find("push button") != std::string::npos;
            },
            control + " push button, for \"where am I\"");
    };
    ASSERT_TRUE(whereAmI("Continue"));

    // Return struck twice, quickly: the lesson opens, once, at its first step, whose button is
    // "Continue" too.
    testing::DesktopInput keys;
    keys.key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    keys.key(KeySym::returnKey, 0, 60);
    keys.waitForServer();
    ASSERT_TRUE(learner.hears(
        [](const std::string& line) { return line.find("Welcome! In these lessons") != std::string::npos; },
        "the first lesson's first instruction"));
    EXPECT_TRUE(whereAmI("Continue")) << "one quick gesture, one press";

    // Return struck soon after "where am I", and again deliberately: two presses, the first to the
    // step that asks "I tried this", the second past it to the lesson's end, whose action is "Next
    // lesson".
    keys.key(KeySym::returnKey, capsLock, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    keys.key(KeySym::returnKey, 0, 150);
    keys.key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    keys.waitForServer();
    EXPECT_TRUE(learner.hears([](const std::string& line) { return line == "notification Next lesson."; },
                              "notification Next lesson., two presses on"));
}

// Orca's learn mode (Caps Lock with H in the laptop layout) takes every key to name it, the
// program's shortcuts among them: Ctrl with comma opens no preferences and Ctrl+Q quits nothing.
// Once Escape has ended it, "where am I" finds the focus where it was, in the program still there.
TEST_F(ScreenReaderCommands, InLearnModeNoKeyActsInTheProgramItsShortcutsIncluded) {
    Learner& learner = this->learner();
    const auto says = [](const std::string& words) {
        return [words](const std::string& line) {
            std::string lower = line;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return lower.find(words) != std::string::npos;
        };
    };
    learner.press(KeySym::letter('h'), capsLock);
    ASSERT_TRUE(learner.hears(says("learn mode"), "entering learn mode"));
    // Each key is struck once Orca has named the one before, as a learner exploring the keys does.
    learner.press(comma, KeySym::control);
    EXPECT_TRUE(learner.hears(says("comma"), "comma, named in learn mode"));
    learner.press(KeySym::letter('q'), KeySym::control);
    EXPECT_TRUE(learner.hears(says("q"), "q, named in learn mode"));
    learner.press(KeySym::tab);
    EXPECT_TRUE(learner.hears(says("tab"), "tab, named in learn mode"));
    learner.press(KeySym::escape);
    EXPECT_TRUE(learner.hears(says("exiting learn mode"), "exiting learn mode"));
    learner.press(KeySym::returnKey, capsLock);
    EXPECT_TRUE(learner.hears([](const std::string& line) { return startsWith(line, "Home push button"); },
                              "Home push button, for \"where am I\": the focus never moved"));
}

} // namespace
} // namespace tonemoor
