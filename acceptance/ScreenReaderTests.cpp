// A learner who cannot see takes the first lessons with the keyboard alone, hearing the program
// through Orca: the real program on its own virtual display, session and accessibility buses, real
// X keys, and the simulated A50 for the keys of the keyboard. What counts is what Orca speaks.

#include "acceptance/AccessibleApplication.h"
#include "acceptance/ScreenReaderLearner.h"
#include "app/testing/NullAudioSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using acceptance::Learner;
using acceptance::patience;

// What Orca says of an announcement: the notification's role, then its words.
std::string notification(const std::string& words) {
    return "notification " + words;
}

// Waits until the program's focus is on a push button named `name`.
bool focusComesTo(const acceptance::AccessibleApplication& program, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto now = program.focused(); now && now->name() == name && now->role() == "push button")
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

class ScreenReaderLessons : public ::testing::TestWithParam<std::string> {
protected:
    // Lines the learner must hear, in order, each matched by its start.
    ::testing::AssertionResult hearsStart(Learner& learner, const std::string& start) {
        return learner.hears([&start](const std::string& line) { return line.starts_with(start); }, start);
    }

    // Tabs on Home, each move once the program has made it, until the focus is on `name`.
    static bool tabTo(Learner& learner, const acceptance::AccessibleApplication& program,
                      const std::string& name) {
        for (int i = 0; i < 30; ++i) {
            const auto before = program.focused();
            learner.press(testing::KeySym::tab);
            std::optional<acceptance::AccessibleNode> now;
            for (int look = 0; look < 600; ++look) {
                now = program.focused();
                if (now && (!before || now->name() != before->name() || now->role() != before->role()))
                    break;
                std::this_thread::sleep_for(50ms);
            }
            if (now && now->name() == name && now->role() == "push button")
                return true;
        }
        return false;
    }

    // Whether the line just judged, or the one Orca says right after it with no key between,
    // holds `words`: what Orca says of a control's description follows its name and role.
    static bool namesNext(Learner& learner, const std::string& words) {
        const std::size_t judged = learner.heardUpTo() - 1;
        if (learner.reader().spoken()[judged].find(words) != std::string::npos)
            return true;
        const auto next = learner.reader().waitFor([](const std::string&) { return true; }, judged + 1, 20s);
        return next && learner.reader().spoken()[*next].find(words) != std::string::npos;
    }
};

TEST_P(ScreenReaderLessons, HearsEachInstructionVerdictAndFocusOnce) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    // Lesson 4 plays its example on the computer's sound.
    if (const auto problem = testing::startNullAudioSink())
        std::cerr << "No null sink (" << *problem << "): the computer's sound is not heard.\n";
    const testing::VirtualDisplay display("1920x1080x24");
    const testing::Sandbox sandbox;
    std::string busProblem;
    ASSERT_TRUE(acceptance::keepAccessibilityBusIn(sandbox.runtimeFolder(), display.name(), busProblem))
        << busProblem;
    Learner learner(display, sandbox, GetParam());
    ASSERT_TRUE(learner.ready());
    // The first start installs the course; the learner begins once Home offers its first lesson.
    const auto program = acceptance::AccessibleApplication::waitFor("Tonemoor", patience);
    ASSERT_TRUE(program);
    ASSERT_TRUE(program->waitFor({"Welcome to your A50", "label", {}, acceptance::Query::Match::whole}, patience));

    using testing::KeySym::returnKey;
    // Tab to Home's "Continue", each move once the program has made it; Orca names it.
    ASSERT_TRUE(tabTo(learner, *program, "Continue")) << learner.reader().transcript();
    ASSERT_TRUE(hearsStart(learner, "Continue push button."));
    // "Continue" alone does not say where it leads: the lesson it opens is named with it.
    EXPECT_TRUE(namesNext(learner, "Welcome to your A50")) << learner.reader().transcript();

    // From Home's "Continue" the learner presses Return each time Orca names the focused
    // control or the primary's new action, through lessons 1 and 2 and into lesson 3, until Orca
    // names the action of lesson 3's step that waits for keys. Every step's instruction is heard,
    // in order, once.
    const std::vector<std::string> instructions{
        "Welcome! In these lessons", "Look at your set-up once more",   "Before we switch on",
        "Press the round power button", "Now look at the display.",     "Play any key and listen.",
        "Now practise switching off and on.", "The A50 talks to the computer", "Plug the micro-B end",
        "One setting decides",        "Tonemoor now hears every key"};
    const std::string complete = notification("Lesson complete. ");
    const std::string waitsForKeys = notification("Hear the notes.");
    const auto isAction = [&](const std::string& line) {
        for (const char* action : {"Continue push button.", "notification Continue.", "notification I checked this.",
                                   "notification I tried this.", "notification Next lesson."})
            if (line == action)
                return true;
        return line == waitsForKeys;
    };
    const std::size_t walkStart = learner.heardUpTo();
    for (int presses = 0;; ++presses) {
        ASSERT_LT(presses, 40) << learner.reader().transcript(walkStart);
        learner.press(returnKey);
        std::string heard;
        ASSERT_TRUE(learner.hears(
            [&](const std::string& line) {
                heard = line;
                return isAction(line);
            },
            "the next action"));
        if (heard == waitsForKeys)
            break;
    }

    // The layout above the keys is not confirmed yet: the learner Tabs to its Confirm, hearing
    // each stop, and presses it. The focus goes on to where the learner acts next, the lesson's
    // button, and Orca names it, never "Changed?" shown in Confirm's place.
    const auto primary = program->focused();
    ASSERT_TRUE(primary) << learner.reader().transcript(walkStart);
    const std::string primaryName = primary->name();
    ASSERT_TRUE(tabTo(learner, *program, "Confirm")) << learner.reader().transcript(walkStart);
    ASSERT_TRUE(hearsStart(learner, "Confirm push button"));
    const std::size_t confirmedFrom = learner.heardUpTo();
    learner.press(returnKey);
    ASSERT_TRUE(focusComesTo(*program, primaryName)) << "the focus is not on " << primaryName << "\n"
                                                     << learner.reader().transcript(confirmedFrom);
    ASSERT_TRUE(hearsStart(learner, primaryName + " push button"));
    for (std::size_t i = confirmedFrom; i < learner.heardUpTo(); ++i)
        EXPECT_FALSE(learner.reader().spoken()[i].starts_with("Changed?"))
            << learner.reader().transcript(confirmedFrom);

    // The step waits for the three keys it names, the first of them middle C. A wrong key is
    // told with the key wanted; each right one with the next; the last ends the lesson.
    const std::vector<std::string> verdicts{notification("Try C4. Take your time."),
                                            notification("That matched. Next: E4."),
                                            notification("That matched. Next: G4.")};
    const auto saysLine = [&learner](const std::string& wanted) {
        return learner.hears([&wanted](const std::string& line) { return line == wanted; }, wanted);
    };
    ASSERT_TRUE(learner.play(62));
    ASSERT_TRUE(saysLine(verdicts[0]));
    ASSERT_TRUE(learner.play(60));
    ASSERT_TRUE(saysLine(verdicts[1]));
    ASSERT_TRUE(learner.play(64));
    ASSERT_TRUE(saysLine(verdicts[2]));
    ASSERT_TRUE(learner.play(67));
    ASSERT_TRUE(hearsStart(learner, complete));
    ASSERT_TRUE(saysLine(notification("Next lesson.")));

    // The first lesson's words come promptly after the Return on Home's "Continue": the lesson
    // put in Home's place sends the reader no burst of events for controls the learner is not
    // on, which it would work through before it speaks (a hundred and more for Home's
    // controls made unusable under the lesson kept it silent for many seconds under load).
    {
        const auto& lines = learner.reader().spoken();
        std::size_t pressed = walkStart;
        while (pressed < lines.size() && lines[pressed] != "return ")
            ++pressed;
        ASSERT_LT(pressed, lines.size());
        std::size_t opened = pressed;
        while (opened < lines.size() && lines[opened].find(instructions.front()) == std::string::npos)
            ++opened;
        if (opened == lines.size())
            ADD_FAILURE() << "the first lesson's words were never said; Orca worked through "
                          << learner.reader().eventsTakenBetween(pressed, pressed + 1)
                          << " events before it said anything after the Return";
        else
            EXPECT_LE(learner.reader().eventsTakenBetween(pressed, opened), 60u)
                << "events Orca worked through between the Return and the lesson's first words";
    }

    // What the walk said: each instruction once and in order; each verdict and each lesson's
    // end once; nothing said twice; nothing untrue at the end.
    const auto& spoken = learner.reader().spoken();
    const std::vector<std::string> said(spoken.begin() + static_cast<std::ptrdiff_t>(walkStart),
                                        spoken.begin() + static_cast<std::ptrdiff_t>(learner.heardUpTo()));
    const std::string transcript = learner.reader().transcript(walkStart);
    std::size_t previous = 0;
    for (const std::string& instruction : instructions) {
        const auto saying = [&](const std::string& line) { return line.find(instruction) != std::string::npos; };
        EXPECT_EQ(std::count_if(said.begin(), said.end(), saying), 1) << instruction << "\n" << transcript;
        const auto at = static_cast<std::size_t>(std::find_if(said.begin(), said.end(), saying) - said.begin());
        EXPECT_GE(at, previous) << instruction << " came before the one above it";
        previous = at;
    }
    for (const std::string& verdict : verdicts)
        EXPECT_EQ(std::count(said.begin(), said.end(), verdict), 1) << verdict << "\n" << transcript;
    EXPECT_EQ(std::count_if(said.begin(), said.end(), [&](const std::string& line) { return line.starts_with(complete); }),
              3)
        << "each of the three lessons' ends once\n" << transcript;
    // "Saving…" stands on the primary for a moment after each confirmation: it is no action to
    // take, and the action after it is said.
    EXPECT_EQ(std::count(said.begin(), said.end(), notification("Saving…")) +
                  std::count(said.begin(), said.end(), notification("Saving….")),
              0)
        << transcript;
    // The primary's names come and go with each step ("I checked this"); the lessons' own words
    // are said once each.
    std::map<std::string, int> times;
    for (const std::string& line : said)
        if (line.starts_with("notification ") && line.size() > 40 && !line.starts_with(complete))
            ++times[line];
    for (const auto& [line, count] : times)
        EXPECT_EQ(count, 1) << "said again: " << line;
    // A step's picture is said with the step, in its caption's words: a screen reader reads no
    // picture.
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& line) {
                                return line.find("Both hands resting on the keys, fingers gently curved.") !=
                                       std::string::npos;
                            }),
              1)
        << transcript;
    // Each lesson's end says the lesson's own closing words, once, with "Lesson complete".
    for (const char* closing : {"Your place at the A50 is ready.", "You can switch the A50 on and off,",
                                "The A50 and the computer are talking to each other."}) {
        const auto saying = [&](const std::string& line) { return line.find(closing) != std::string::npos; };
        EXPECT_EQ(std::count_if(said.begin(), said.end(), saying), 1) << closing << "\n" << transcript;
        const auto at = std::find_if(said.begin(), said.end(), saying);
        if (at != said.end()) {
            EXPECT_TRUE(at->starts_with(complete)) << *at;
        }
    }
    for (const std::string& line : said) {
        // The lessons end complete: "Continue lesson" would reopen the lesson just done.
        EXPECT_NE(line, notification("Continue lesson.")) << "untrue at a completed lesson\n" << transcript;
        EXPECT_EQ(line.find("The next activity is ready"), std::string::npos) << line;
        EXPECT_EQ(line.find("Run finished"), std::string::npos) << "untrue at a completed lesson: " << line;
    }

    // On into lesson 4, "Next lesson" first, and through it: each Return on the action Orca names
    // last; its step that waits for keys is played as it asks, each key once Orca has told the
    // one before.
    const std::size_t laterStart = learner.heardUpTo();
    const auto isLaterAction = [&](const std::string& line) {
        for (const char* action : {"Continue", "I checked this", "I tried this", "Next lesson", "Listen",
                                   "Hear the notes", "Try it"})
            if (line == notification(std::string(action) + ".") ||
                line.starts_with(std::string(action) + " push button"))
                return true;
        return false;
    };
    const std::string lesson4Closing = "You can hear both sources and balance them.";
    for (int presses = 0;; ++presses) {
        ASSERT_LT(presses, 20) << learner.reader().transcript(laterStart);
        learner.press(returnKey);
        std::string heard;
        const auto isNext = [&](const std::string& line) {
            heard = line;
            return isLaterAction(line) || line.starts_with(complete);
        };
        ASSERT_TRUE(learner.hears(isNext, "the next action"));
        if (presses == 0) {
            // Lesson 4 opens naming its action, and says its first step's words without another
            // Return: the learner waits to hear where they are.
            EXPECT_TRUE(heard.starts_with("Listen push button") || heard == notification("Listen."))
                << learner.reader().transcript(laterStart);
            ASSERT_TRUE(learner.reader().waitFor(
                [](const std::string& line) {
                    return line.find("Tonemoor plays through the computer") != std::string::npos;
                },
                laterStart, patience))
                << "lesson 4's first instruction was not said as it opened\n"
                << learner.reader().transcript(laterStart);
        }
        if (heard.starts_with(complete) && heard.find(lesson4Closing) != std::string::npos)
            break;
        if (heard != notification("Hear the notes."))
            continue;
        ASSERT_TRUE(learner.play(60));
        ASSERT_TRUE(saysLine(notification("That matched. Next: D4.")));
        ASSERT_TRUE(learner.play(62));
        ASSERT_TRUE(saysLine(notification("That matched. Next: E4.")));
        ASSERT_TRUE(learner.play(64));
        // The last key ends the step; the action after it is heard, and pressed, in turn.
        ASSERT_TRUE(learner.hears(isNext, "the action after the keys"));
    }

    // On through lessons 5 and 6 into lesson 7, as far as its timed take: Return on each action
    // Orca names; a step that waits for keys is played as its words ask, each key once Orca has
    // told the one before. Middle C four times in lesson 6 is told at each press, in the same
    // words each time, but the last, which ends the step.
    struct KeysStep {
        std::string words;
        std::vector<int> keys;
        std::vector<std::string> next; // the key each verdict names, all but the last key's
    };
    const std::vector<KeysStep> keySteps{
        {"Play every C from the lowest to the highest.", {48, 60, 72, 84}, {"C4", "C5", "C6"}},
        {"Put your right thumb on middle C and play it four times.", {60, 60, 60, 60}, {"C4", "C4", "C4"}},
        {"Walk up from C to G, one finger per key.", {60, 62, 64, 65, 67}, {"D4", "E4", "F4", "G4"}},
        {"Now walk back down from G to C,", {67, 65, 64, 62, 60}, {"F4", "E4", "D4", "C4"}}};
    const std::size_t towardsTheTake = learner.heardUpTo();
    const auto isTake = [](const std::string& line) {
        return line == notification("Start playing.") || line.starts_with("Start playing push button");
    };
    const std::string backToWorld = notification("Back to world.");
    std::size_t keyStep = 0;
    bool pressOn = true;
    for (int presses = 0;; ++presses) {
        ASSERT_LT(presses, 40) << learner.reader().transcript(towardsTheTake);
        if (pressOn)
            learner.press(returnKey);
        std::string heard;
        ASSERT_TRUE(learner.hears(
            [&](const std::string& line) {
                heard = line;
                return isLaterAction(line) || line.starts_with(complete) || isTake(line) ||
                       line == backToWorld ||
                       (keyStep < keySteps.size() && line.find(keySteps[keyStep].words) != std::string::npos);
            },
            "the next action or step"))
            << learner.reader().transcript(towardsTheTake);
        if (isTake(heard))
            break;
        // The first world ends with lesson 5: the next world's first lesson is opened from the
        // journey, where the learner lands.
        if (heard == backToWorld) {
            learner.press(returnKey);
            ASSERT_TRUE(tabTo(learner, *program, "Continue Find middle C"))
                << learner.reader().transcript(towardsTheTake);
            ASSERT_TRUE(hearsStart(learner, "Continue Find middle C push button"));
            pressOn = true;
            continue;
        }
        // A lesson's end is followed by its next action; a step that waits for keys has none.
        pressOn = !heard.starts_with(complete) && heard != notification("Hear the notes.") &&
                  !heard.starts_with("Hear the notes push button");
        if (keyStep >= keySteps.size() || heard.find(keySteps[keyStep].words) == std::string::npos)
            continue;
        const KeysStep& step = keySteps[keyStep++];
        for (std::size_t key = 0; key < step.keys.size(); ++key) {
            ASSERT_TRUE(learner.play(step.keys[key]));
            if (key < step.next.size()) {
                ASSERT_TRUE(saysLine(notification("That matched. Next: " + step.next[key] + ".")))
                    << step.words << ", key " << key + 1;
            }
        }
        pressOn = false;
    }
    EXPECT_EQ(keyStep, keySteps.size()) << learner.reader().transcript(towardsTheTake);

    // The timed take, not played: its verdict, then "Try again".
    const std::size_t taken = learner.heardUpTo();
    learner.press(returnKey);
    ASSERT_TRUE(saysLine(notification("Try again."))) << learner.reader().transcript(taken);

    // Quit there and start again: Home offers the lesson to resume, and it comes back saying
    // where the learner stands and what to do, before any other key: the step's words, the
    // take's result it shows, and that the layout above the keys waits for its confirmation.
    ASSERT_TRUE(learner.restart());
    const auto again = acceptance::AccessibleApplication::waitFor("Tonemoor", patience);
    ASSERT_TRUE(again);
    ASSERT_TRUE(
        again->waitFor({"Resume lesson", "push button", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(tabTo(learner, *again, "Resume lesson")) << learner.reader().transcript();
    ASSERT_TRUE(hearsStart(learner, "Resume lesson push button."));
    EXPECT_TRUE(namesNext(learner, "Five fingers, five notes")) << learner.reader().transcript();
    const std::size_t resumed = learner.heardUpTo();
    learner.press(returnKey);
    ASSERT_TRUE(again->waitFor({"Octave", "combo box", {}, acceptance::Query::Match::whole}, patience));
    // The take's result stands where its steps stood, so the step's own words are said only
    // where they show.
    std::vector<std::string> wanted{"Try this phrase again. Some target notes were missed.",
                                    "Confirm the A50 layout above the keys to start playing."};
    if (again->find({"This is your first timed take.", "label", {}, acceptance::Query::Match::start}))
        wanted.push_back("This is your first timed take.");
    for (const std::string& words : wanted) {
        EXPECT_TRUE(learner.reader().waitFor(
            [&words](const std::string& line) { return line.find(words) != std::string::npos; }, resumed,
            patience))
            << "\"" << words << "\" was not said as the lesson came back\n"
            << learner.reader().transcript(resumed);
    }
}

// A lesson left at its third step, the program quit and started again: "Resume lesson" on Home
// names the lesson, and the lesson comes back saying the step it stands at and its action, before
// the learner presses anything else.
TEST_P(ScreenReaderLessons, HearsWhereAResumedLessonStandsAfterARestart) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    const testing::VirtualDisplay display("1920x1080x24");
    const testing::Sandbox sandbox;
    std::string busProblem;
    ASSERT_TRUE(acceptance::keepAccessibilityBusIn(sandbox.runtimeFolder(), display.name(), busProblem))
        << busProblem;
    Learner learner(display, sandbox, GetParam());
    ASSERT_TRUE(learner.ready());
    auto program = acceptance::AccessibleApplication::waitFor("Tonemoor", patience);
    ASSERT_TRUE(program);
    ASSERT_TRUE(
        program->waitFor({"Welcome to your A50", "label", {}, acceptance::Query::Match::whole}, patience));
    using testing::KeySym::returnKey;
    ASSERT_TRUE(tabTo(learner, *program, "Continue")) << learner.reader().transcript();
    ASSERT_TRUE(hearsStart(learner, "Continue push button."));
    learner.press(returnKey);
    const std::string third = "Look at your set-up once more";
    const auto saysThird = [&third](const std::string& line) {
        return line.find(third) != std::string::npos;
    };
    for (int presses = 0; !learner.reader().waitFor(saysThird, 0, 0s); ++presses) {
        ASSERT_LT(presses, 5) << learner.reader().transcript();
        ASSERT_TRUE(learner.hears([](const std::string& line) { return line.starts_with("notification "); },
                                  "the next step"));
        if (!learner.reader().waitFor(saysThird, 0, 0s))
            learner.press(returnKey);
    }
    ASSERT_TRUE(
        program->waitFor({"I tried this", "push button", {}, acceptance::Query::Match::whole}, patience));

    ASSERT_TRUE(learner.restart());
    program = acceptance::AccessibleApplication::waitFor("Tonemoor", patience);
    ASSERT_TRUE(program);
    ASSERT_TRUE(
        program->waitFor({"Resume lesson", "push button", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(tabTo(learner, *program, "Resume lesson")) << learner.reader().transcript();
    ASSERT_TRUE(hearsStart(learner, "Resume lesson push button."));
    EXPECT_TRUE(namesNext(learner, "Welcome to your A50")) << learner.reader().transcript();
    const std::size_t resumed = learner.heardUpTo();
    learner.press(returnKey);
    // The button's name as it takes the focus, and the step's words, in either order.
    ASSERT_TRUE(learner.hears(saysThird, third));
    EXPECT_TRUE(learner.reader().waitFor(
        [](const std::string& line) { return line.starts_with("I tried this push button"); }, resumed,
        patience))
        << learner.reader().transcript(resumed);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenReaderLessons, ::testing::Values("1280x860", "760x520"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace tonemoor
