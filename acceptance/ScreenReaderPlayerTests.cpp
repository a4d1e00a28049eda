// A learner who cannot see looks through the content library and plays a take of their own MIDI
// file with the keyboard alone, hearing the program through Orca: each control reached is heard
// by its name and role, once. What counts is what Orca speaks.

#include "acceptance/AccessibleApplication.h"
#include "acceptance/ScreenReaderLearner.h"
#include "app/testing/NullAudioSink.h"
#include "core/base/Instant.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/SMFWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;
using acceptance::AccessibleApplication;
using acceptance::Learner;
using acceptance::patience;
using testing::KeySym::returnKey;
using testing::KeySym::tab;

// A control as the bus reads it: its name and role.
struct Focus {
    std::string name;
    std::string role;
    bool operator==(const Focus&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Focus& focus) {
    return out << "\"" << focus.name << "\" " << focus.role;
}

std::optional<Focus> focusOf(const AccessibleApplication& program) {
    const auto node = program.focused();
    if (!node)
        return std::nullopt;
    return Focus{node->name(), node->role()};
}

// What Orca says of a control as it takes the focus: its name, then whether it is expanded when
// it can be, then its role.
bool saysFocus(const std::string& line, const Focus& focus) {
    for (const char* state : {" ", " collapsed ", " expanded "})
        if (line.starts_with(focus.name + state + focus.role))
            return true;
    return false;
}

// What Orca says of a key the learner presses.
bool isKeyEcho(const std::string& line) {
    for (const char* key : {"tab ", "left tab ", "left shift ", "return ", "escape ", "space ", "down ", "up "})
        if (line == key)
            return true;
    return false;
}

class ScreenReaderWalks : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        prepare(sandbox_.path() / "root");
        std::string busProblem;
        ASSERT_TRUE(acceptance::keepAccessibilityBusIn(sandbox_.runtimeFolder(), display_.name(), busProblem))
            << busProblem;
        learner_ = std::make_unique<Learner>(display_, sandbox_, GetParam());
        ASSERT_TRUE(learner_->ready());
        program_ = AccessibleApplication::waitFor("Tonemoor", patience);
        ASSERT_TRUE(program_);
        ASSERT_TRUE(program_->waitFor({"Welcome to your A50", "label", {}, acceptance::Query::Match::whole},
                                      patience));
        // The learner starts once Orca has named where the focus is.
        const auto focus = focusOf(*program_);
        ASSERT_TRUE(focus);
        ASSERT_TRUE(hearsFocus(*focus));
    }

    // What the learner's data folder holds before the program first starts.
    virtual void prepare(const std::filesystem::path& /*root*/) {}

    // Waits until some control of the program has the focus.
    std::optional<Focus> waitForFocus() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            auto now = focusOf(*program_);
            if (now || std::chrono::steady_clock::now() >= deadline)
                return now;
            std::this_thread::sleep_for(50ms);
        }
    }

    // Presses `key`, as the learner does once Orca has said what the last key did, and waits
    // until the program has moved the focus.
    std::optional<Focus> move(std::uint32_t key, std::uint32_t modifier = 0) {
        const auto before = focusOf(*program_);
        learner_->press(key, modifier);
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            auto now = focusOf(*program_);
            if ((now && now != before) || std::chrono::steady_clock::now() >= deadline)
                return now;
            std::this_thread::sleep_for(50ms);
        }
    }

    ::testing::AssertionResult hearsFocus(const Focus& focus) {
        std::ostringstream what;
        what << focus;
        return learner_->hears([&focus](const std::string& line) { return saysFocus(line, focus); },
                               what.str());
    }

    // The control that has the focus as the bus reads it, in the program's active window: a
    // focused control of a window the window system does not give the keyboard to is no focus.
    std::optional<Focus> activeFocus() const {
        const auto window = program_->activeWindow();
        if (!window)
            return std::nullopt;
        const auto node = program_->focusedIn(*window);
        if (!node)
            return std::nullopt;
        return Focus{node->name(), node->role()};
    }

    // Once a window above has closed: a window of the program is active again, with no help from
    // a window manager, a control of it has the focus, and Orca names that control.
    ::testing::AssertionResult hearsFocusComeBack() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            if (const auto now = activeFocus()) {
                const auto at = learner_->reader().waitFor(
                    [&now](const std::string& line) { return saysFocus(line, *now); }, learner_->heardUpTo(),
                    std::chrono::milliseconds(500));
                if (at) {
                    stops_.push_back(*now);
                    return learner_->hears([&now](const std::string& line) { return saysFocus(line, *now); },
                                           now->name);
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                const auto window = program_->activeWindow();
                return ::testing::AssertionFailure()
                       << (!window ? "no window of the program is active"
                           : !program_->focusedIn(*window)
                               ? "no control of the active window \"" + window->name() + "\" has the focus"
                               : "Orca never named the focused control")
                       << (activeFocus() ? " (" + describe(*activeFocus()) + ")" : std::string())
                       << "; Orca said:\n"
                       << learner_->reader().transcript(learner_->heardUpTo());
            }
            std::this_thread::sleep_for(50ms);
        }
    }

    static std::string describe(const Focus& focus) {
        std::ostringstream words;
        words << focus;
        return words.str();
    }

    // Moves the focus with `key` and judges what Orca says of the control it reaches.
    ::testing::AssertionResult step(std::uint32_t key, std::optional<Focus>& reached, std::uint32_t modifier = 0) {
        reached = move(key, modifier);
        if (!reached)
            return ::testing::AssertionFailure() << "the focus went nowhere; Orca said:\n"
                                                 << learner_->reader().transcript(learner_->heardUpTo());
        stops_.push_back(*reached);
        return hearsFocus(*reached);
    }

    // Return on a page's button in the sidebar; the learner goes on once the page shows `control`,
    // as a person who waits to hear the page does: the page moves the focus as it opens, which a
    // Tab struck before would be taken to have done.
    ::testing::AssertionResult openPage(const std::string& control) {
        learner_->press(returnKey);
        if (!program_->waitFor({control, "push button", {}, acceptance::Query::Match::whole}, patience))
            return ::testing::AssertionFailure() << "the page with \"" << control << "\" never showed";
        return ::testing::AssertionSuccess();
    }

    // Tabs, hearing each stop, until the focus is on `wanted` (a control whose name starts with
    // the name wanted, where `start`).
    ::testing::AssertionResult tabTo(const Focus& wanted, bool start = false, int most = 40) {
        std::optional<Focus> reached;
        for (int i = 0; i < most; ++i) {
            if (auto heard = step(tab, reached); !heard)
                return heard;
            if (reached == wanted ||
                (start && reached->role == wanted.role && reached->name.starts_with(wanted.name)))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "Tab never reached " << wanted;
    }

    // A page that scrolls and holds controls is met through them, never as a stop of its own:
    // none of the stops reached from `from` on, up to `to`, is one.
    void metNoPage(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < stops_.size(); ++i)
            EXPECT_NE(stops_[i].role, "document frame") << "the focus landed on a page: " << stops_[i];
    }

    // Each key's words, from the echo of one key to the next: no line twice, and no control that
    // took the focus before the key named again after it. Lines that `told` passes are the
    // verdicts on keys of the A50, each said for its key.
    void saidOnceEach(std::size_t from, const std::function<bool(const std::string&)>& told = {}) {
        const auto& spoken = learner_->reader().spoken();
        const std::string transcript = learner_->reader().transcript(from);
        std::set<std::string> segment;
        std::string lastFocusLine;
        std::string focusLine;
        for (std::size_t i = from; i < spoken.size() && i < learner_->heardUpTo(); ++i) {
            const std::string& line = spoken[i];
            if (isKeyEcho(line)) {
                segment.clear();
                lastFocusLine = focusLine;
                focusLine.clear();
                continue;
            }
            EXPECT_TRUE(segment.insert(line).second || (told && told(line))) << "said twice: " << line << "\n"
                                                                             << transcript;
            const bool namesAStop = std::any_of(stops_.begin(), stops_.end(),
                                                [&line](const Focus& stop) { return saysFocus(line, stop); });
            if (namesAStop) {
                EXPECT_NE(line, lastFocusLine) << "the control left behind named again\n" << transcript;
                focusLine = line;
            }
        }
    }

    const testing::VirtualDisplay display_{"1920x1080x24"};
    const testing::Sandbox sandbox_;
    std::unique_ptr<Learner> learner_;
    std::optional<AccessibleApplication> program_;
    std::vector<Focus> stops_; // every control the walk reached, in order
};

// From the sidebar into the content library, once round its stops, and out again with Escape.
TEST_P(ScreenReaderWalks, HearsTheContentLibrarysStopsAndThePlaceItWasOpenedFrom) {
    const std::size_t walkStart = learner_->heardUpTo();
    const Focus opener{"Content library", "push button"};
    ASSERT_TRUE(tabTo(opener));

    // The sheet opens on its first action, heard with the sheet's name.
    const Focus install{"Install content pack\u2026", "push button"};
    std::optional<Focus> reached;
    ASSERT_TRUE(step(returnKey, reached));
    EXPECT_EQ(reached, install);
    EXPECT_NE(learner_->reader().transcript(walkStart).find("Content library dialog"), std::string::npos);

    // Once round its stops, each heard by name and role; each pack's version menu says its pack
    // and that it opens a choice.
    std::set<std::string> menus;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(step(tab, reached));
        if (reached == install)
            break;
        if (reached->name.starts_with("Version, ")) {
            // A control that opens a choice, as Orca names one.
            EXPECT_EQ(reached->role, "combo box");
            EXPECT_TRUE(menus.insert(reached->name).second) << "two menus named " << reached->name;
            if (menus.size() == 1) {
                // Opened from the keyboard, the menu is on its version, which Orca names; Escape
                // closes it onto its button, named again.
                learner_->press(testing::KeySym::space);
                // The first pack's version, whichever this release ships ("1.0.1.").
                ASSERT_TRUE(learner_->hears(
                    [](const std::string& line) {
                        return std::count(line.begin(), line.end(), '.') == 3 && line.back() == '.' &&
                               line.find_first_not_of("0123456789.") == std::string::npos;
                    },
                    "the menu's version"));
                learner_->press(testing::KeySym::escape);
                ASSERT_TRUE(hearsFocus(*reached));
            }
        }
    }
    EXPECT_EQ(reached, install) << "Tab did not come round to the sheet's first action";
    EXPECT_GT(menus.size(), 1u);
    for (const Focus& stop : stops_)
        EXPECT_FALSE(stop.name.empty()) << "an unnamed stop: " << stop;
    metNoPage(0, stops_.size());

    // Closed, the sheet gives the focus back to where it was opened from, and Orca says so: the
    // program makes its window active again itself.
    learner_->press(testing::KeySym::escape);
    ASSERT_TRUE(program_->waitUntilGone({"Content library", "dialog", {}, acceptance::Query::Match::whole},
                                        patience));
    reached = waitForFocus();
    EXPECT_EQ(reached, opener);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(hearsFocus(*reached));
    saidOnceEach(walkStart);
}

// The library's operations whose outcome is shown on a sheet or a page, away from the focus:
// each is said as it appears, as a lesson's results are.
class ScreenReaderLibrary : public ScreenReaderWalks {
protected:
    // Waits until Orca says a line holding `words`.
    ::testing::AssertionResult hearsWords(const std::string& words) {
        return learner_->hears(
            [&words](const std::string& line) { return line.find(words) != std::string::npos; }, words);
    }

    // In the file panel named `title`, now open, puts `path` in its name field, as a screen
    // reader types into a field, and chooses it with Return; the panel closes and the program's
    // window is active again, as a window manager makes it. Typed a key a character, the field's
    // changes (and its completer's) flood the reader, which then drops what comes after them.
    ::testing::AssertionResult choose(const std::string& title, const std::filesystem::path& path) {
        if (!program_->waitFor({title, "dialog", {}, acceptance::Query::Match::whole}, patience))
            return ::testing::AssertionFailure() << "no file panel \"" << title << "\"";
        const auto field = program_->focused();
        if (!field || field->role() != "text" || !field->setText(path.string()))
            return ::testing::AssertionFailure() << "the panel's name field has no focus";
        learner_->press(returnKey);
        if (!program_->waitUntilGone({title, "dialog", {}, acceptance::Query::Match::whole}, patience))
            return ::testing::AssertionFailure() << "the panel \"" << title << "\" stayed open";
        learner_->activateWindow();
        return ::testing::AssertionSuccess();
    }

    // Waits until the program has saved a file at `path`.
    static bool waitForFile(const std::filesystem::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::error_code error;
        while (!(std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0))
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            else
                std::this_thread::sleep_for(50ms);
        return true;
    }
};

// The course's own pack chosen again from the content library: its preview and the refusal to
// install it again are heard.
// Then, on the Practice page, a complete backup saved and restored: the group that holds it
// says it expanded, and the backup's review and the restore's outcome are heard.
TEST_P(ScreenReaderLibrary, HearsTheOutcomesOfAnInstallAndACompleteRestore) {
    const Focus opener{"Content library", "push button"};
    ASSERT_TRUE(tabTo(opener));
    std::optional<Focus> reached;
    ASSERT_TRUE(step(returnKey, reached));
    ASSERT_EQ(reached, (Focus{"Install content pack\u2026", "push button"}));
    learner_->press(returnKey);
    const auto shipped = std::filesystem::path(TONEMOOR_EXECUTABLE).parent_path().parent_path() / "share" /
                         "tonemoor" / "Packs" / "World01";
    ASSERT_TRUE(choose("Choose a content pack folder", shipped));
    ASSERT_TRUE(hearsWords("Validated pack preview. a50."));
    // Where the focus goes once a file panel closes is not what this walk judges: the buttons
    // after a panel are pressed as a screen reader's object actions press them.
    ASSERT_TRUE(program_->press(
        {"Install validated pack", "push button", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(hearsWords("is already installed."));
    ASSERT_TRUE(program_->press({"Done", "push button", "Content library", acceptance::Query::Match::whole},
                                patience));
    ASSERT_TRUE(program_->waitUntilGone({"Content library", "dialog", {}, acceptance::Query::Match::whole},
                                        patience));
    learner_->activateWindow();
    ASSERT_TRUE(waitForFocus());

    ASSERT_TRUE(tabTo({"Learn", "push button"}));
    ASSERT_TRUE(openPage("Journey"));
    // The page's Journey/Practice switch reads as the places it stands for, as the sidebar does,
    // not as check boxes; an arrow moves to the other place and shows it.
    ASSERT_TRUE(tabTo({"Journey", "push button"}));
    ASSERT_TRUE(step(testing::KeySym::right, reached));
    ASSERT_EQ(reached, (Focus{"Practice", "push button"}));
    ASSERT_TRUE(tabTo({"Library and backup", "push button"}));
    learner_->press(returnKey);
    ASSERT_TRUE(hearsWords("Library and backup expanded"));

    const std::filesystem::path backup = sandbox_.path() / "complete-backup.json";
    ASSERT_TRUE(tabTo({"Export complete backup\u2026", "push button"}));
    learner_->press(returnKey);
    ASSERT_TRUE(choose("Export complete backup\u2026", backup));
    ASSERT_TRUE(waitForFile(backup));
    ASSERT_TRUE(program_->press(
        {"Restore complete backup\u2026", "push button", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(choose("Restore complete backup\u2026", backup));
    ASSERT_TRUE(hearsWords("Review complete backup. 0 learning records"));
    ASSERT_TRUE(program_->press(
        {"Restore reviewed backup", "push button", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(hearsWords("Complete backup restored. Installed lessons and saved MIDI are available."));
}

// A learner's own MIDI file, imported before: five quarter notes up from middle C at 120 beats
// a minute. The computer's sound goes to a sound server of the test's own.
class ScreenReaderMIDI : public ScreenReaderWalks {
protected:
    void prepare(const std::filesystem::path& root) override {
        if (const auto problem = testing::startNullAudioSink())
            std::cerr << "No null sink (" << *problem << "): the computer's sound is not heard.\n";
        testing::TrackWriter track;
        track.tempo(0, 500000).timeSignature(0, 4, 2);
        for (int pitch : pitches)
            track.noteOn(0, 0, pitch, 80).noteOff(480, 0, pitch);
        track.endOfTrack();
        ImportedMIDILibrary(root / "ImportedMIDI").importFile(testing::smf({track}), "five-notes.mid", Instant::now());
    }

    // Waits until the program shows a control named `name` (its start) of `role`.
    ::testing::AssertionResult shows(const std::string& name, const std::string& role) {
        if (program_->waitFor({name, role, {}, acceptance::Query::Match::start}, patience))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << name << "\" " << role << "; Orca said:\n"
                                             << learner_->reader().transcript(learner_->heardUpTo());
    }

    // Changes the focused picker's choice with an arrow key and waits until Orca says the choice
    // it then shows, as the bus reads it.
    ::testing::AssertionResult choose(std::uint32_t arrow) {
        // Asked until it answers: on a loaded machine a single question over the bus can go
        // unanswered.
        std::optional<acceptance::AccessibleNode> picker;
        for (auto deadline = std::chrono::steady_clock::now() + patience;
             !(picker = program_->focused()) && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(50ms);
        if (!picker)
            return ::testing::AssertionFailure() << "no picker has the focus";
        const std::string before = picker->text();
        learner_->press(arrow);
        std::string choice;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (choice.empty() && std::chrono::steady_clock::now() < deadline) {
            if (const auto now = program_->focused(); now && now->text() != before)
                choice = now->text();
            else
                std::this_thread::sleep_for(50ms);
        }
        if (choice.empty())
            return ::testing::AssertionFailure() << "the arrow changed no choice on " << picker->name();
        choices_.push_back(choice);
        return learner_->hears(
            [&choice](const std::string& line) { return line.find(choice) != std::string::npos; }, choice);
    }

    static constexpr int pitches[] = {60, 62, 64, 65, 67};
    std::vector<std::string> choices_; // each choice made with an arrow, in order
};

// From the sidebar to Your MIDI files, the file chosen, its track played by the right hand and
// the take waiting for the keys, and the take played on the A50 to its end with one slip: each
// control heard by name and role, the slip and the end of the take each heard once, in their own
// words alone.
TEST_P(ScreenReaderMIDI, HearsATakeOfTheLearnersOwnFilePlayedToItsEnd) {
    const std::size_t walkStart = learner_->heardUpTo();
    std::optional<Focus> reached;
    ASSERT_TRUE(tabTo({"Pieces", "push button"}));
    ASSERT_TRUE(openPage("Your MIDI files"));
    const Focus midiFiles{"Your MIDI files", "push button"};
    ASSERT_TRUE(tabTo(midiFiles));
    // The page's search field, on the way, says what it is; and back.
    ASSERT_TRUE(step(tab, reached));
    EXPECT_EQ(reached, (Focus{"Search title or composer", "text"}));
    ASSERT_TRUE(step(testing::KeySym::tab, reached, testing::KeySym::shift));
    EXPECT_EQ(reached, midiFiles);
    ASSERT_TRUE(step(returnKey, reached));
    EXPECT_NE(learner_->reader().transcript(walkStart).find("Your MIDI files dialog"), std::string::npos);

    // The file, then its one track as the learner's part, then a take that waits for the keys;
    // each choice made with an arrow on its picker, as the next controls show.
    // The new choice is heard once, before the learner moves on.
    ASSERT_TRUE(tabTo({"Saved MIDI file", "combo box"}));
    ASSERT_TRUE(choose(testing::KeySym::down));
    ASSERT_TRUE(shows("Role, ", "combo box"));
    const std::size_t beforeRole = learner_->heardUpTo();
    ASSERT_TRUE(tabTo({"Role, ", "combo box"}, true));
    // The picker says its choice as it takes the focus.
    ASSERT_TRUE(learner_->reader().waitFor(
        [](const std::string& line) { return line.find("Ignore") != std::string::npos; }, beforeRole,
        patience))
        << learner_->reader().transcript(beforeRole);
    ASSERT_TRUE(choose(testing::KeySym::down));
    ASSERT_TRUE(shows("Hand", "combo box"));
    ASSERT_TRUE(tabTo({"Session mode", "combo box"}));
    ASSERT_TRUE(choose(testing::KeySym::up));
    ASSERT_TRUE(tabTo({"Open player", "push button"}));

    // The sidebar, the Pieces page and the MIDI files sheet are met through their controls.
    metNoPage(0, stops_.size());

    // The player opens on its primary action, and that is the first thing heard after the key;
    // the learner confirms the layout the A50 shows and plays.
    const std::size_t playerStart = learner_->heardUpTo();
    ASSERT_TRUE(step(returnKey, reached));
    EXPECT_EQ(reached, (Focus{"Hear the notes", "push button"}));
    {
        const auto& spoken = learner_->reader().spoken();
        std::size_t first = playerStart;
        while (first < spoken.size() && isKeyEcho(spoken[first]))
            ++first;
        ASSERT_LT(first, spoken.size());
        EXPECT_TRUE(saysFocus(spoken[first], *reached)) << "first heard: " << spoken[first] << "\n"
                                                        << learner_->reader().transcript(playerStart);
    }
    ASSERT_TRUE(shows("Learn \u00b7 ", "label"));
    ASSERT_TRUE(tabTo({"Confirm", "push button"}));
    // Confirmed, the layout gives the focus on to where the learner acts next, not to "Changed?".
    ASSERT_TRUE(step(returnKey, reached));
    EXPECT_EQ(reached, (Focus{"Hear the notes", "push button"}));
    // A slip first: C sharp where C is waited for, told where the focus is not.
    const std::string slip = "That key is not in this target. Try the highlighted keys.";
    ASSERT_TRUE(learner_->play(61));
    ASSERT_TRUE(
        learner_->hears([&slip](const std::string& line) { return line == "notification " + slip; }, slip));
    // Each right key is told as it is played, the last by the passage's end.
    const std::string matched =
        "notification " + std::string("That matched. Find the next highlighted target.");
    const auto isMatched = [&matched](const std::string& line) { return line == matched; };
    for (std::size_t i = 0; i + 1 < std::size(pitches); ++i) {
        ASSERT_TRUE(learner_->play(pitches[i]));
        ASSERT_TRUE(learner_->hears(isMatched, "the verdict on key " + std::to_string(i + 1)));
    }
    ASSERT_TRUE(learner_->play(pitches[std::size(pitches) - 1]));
    const std::string found = "All shown notes found.";
    ASSERT_TRUE(learner_->hears([&found](const std::string& line) { return line == "notification " + found; }, found));

    saidOnceEach(walkStart, isMatched);
    const auto& spoken = learner_->reader().spoken();
    // Each choice made with an arrow is told once, as it is made.
    const std::vector<std::string> walk(spoken.begin() + static_cast<std::ptrdiff_t>(walkStart),
                                        spoken.begin() + static_cast<std::ptrdiff_t>(playerStart));
    ASSERT_EQ(choices_.size(), 3u);
    for (const std::string& choice : choices_)
        EXPECT_EQ(std::count_if(walk.begin(), walk.end(),
                                [&choice](const std::string& line) {
                                    return line == "notification " + choice ||
                                           line == "notification " + choice + ".";
                                }),
                  1)
            << choice << "\n"
            << learner_->reader().transcript(walkStart);
    const std::vector<std::string> said(spoken.begin() + static_cast<std::ptrdiff_t>(playerStart),
                                        spoken.begin() + static_cast<std::ptrdiff_t>(learner_->heardUpTo()));
    const std::string transcript = learner_->reader().transcript(playerStart);
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [&found](const std::string& line) { return line.find(found) != std::string::npos; }),
              1)
        << transcript;
    EXPECT_EQ(
        std::count_if(said.begin(), said.end(),
                      [&slip](const std::string& line) { return line.find(slip) != std::string::npos; }),
        1)
        << transcript;
    for (const std::string& line : said) {
        EXPECT_EQ(line.find("Physical key"), std::string::npos) << "the keys of the picture read out:\n" << transcript;
        // The A50 is connected throughout: advice to look for it again is untrue.
        EXPECT_EQ(line.find("Check USB connection"), std::string::npos) << transcript;
    }
    for (const Focus& stop : stops_)
        EXPECT_FALSE(stop.name.empty()) << "an unnamed stop: " << stop;

    // The primary keeps the focus as its action changes under it: pressed, its new action is
    // said, and the action it comes back to once the example has played.
    ASSERT_EQ(waitForFocus(), (Focus{"Hear the notes", "push button"}));
    learner_->press(returnKey);
    EXPECT_TRUE(learner_->hears([](const std::string& line) { return line == "notification Stop example."; },
                                "Stop example"));
    EXPECT_TRUE(learner_->hears(
        [](const std::string& line) { return line == "notification Hear the notes."; }, "Hear the notes"));

    // Settings over the player. Escape in an open list closes the list alone; the Lookahead says
    // its unit; closing the window gives the focus back to the player, named, without the keys of
    // its picture read out.
    learner_->press(testing::KeySym::letter(','), testing::KeySym::control);
    ASSERT_TRUE(program_->waitFor({"Settings", "frame", {}, acceptance::Query::Match::whole}, patience));
    const Focus labels{"Keyboard labels", "combo box"};
    ASSERT_TRUE(tabTo(labels));
    learner_->press(testing::KeySym::space);
    ASSERT_TRUE(learner_->hears([](const std::string& line) { return line.starts_with("List with"); },
                                "the open list"));
    learner_->press(testing::KeySym::escape);
    ASSERT_TRUE(hearsFocus(labels));
    EXPECT_TRUE(program_->find({"Settings", "frame", {}, acceptance::Query::Match::whole}))
        << "one Escape closed the list and the window";
    EXPECT_EQ(focusOf(*program_), labels);
    const std::size_t beforeLookahead = learner_->heardUpTo();
    ASSERT_TRUE(tabTo({"Lookahead", "slider"}, true));
    EXPECT_TRUE(learner_->reader().waitFor(
        [](const std::string& line) {
            return line.find("seconds") != std::string::npos && line.find("3.0") != std::string::npos;
        },
        beforeLookahead, patience))
        << learner_->reader().transcript(beforeLookahead);
    const std::size_t closing = learner_->heardUpTo();
    learner_->press(testing::KeySym::escape);
    ASSERT_TRUE(
        program_->waitUntilGone({"Settings", "frame", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(hearsFocusComeBack());
    const std::string settingsTranscript = learner_->reader().transcript(closing);
    for (std::size_t i = closing; i < learner_->heardUpTo(); ++i)
        EXPECT_EQ(learner_->reader().spoken()[i].find("Physical key"), std::string::npos)
            << "the keys of the picture read out:\n"
            << settingsTranscript;
}

// A folder other programs keep writing in while the learner works, as a home or a temporary
// folder beside a build is: hundreds of entries, files and folders, one added and an old one
// taken away every few milliseconds until the folder is let go.
class BusyFolder {
public:
    explicit BusyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        for (int i = 0; i < entries; ++i)
            add(i);
        churn_ = std::jthread([this](std::stop_token stop) {
            for (int i = entries; !stop.stop_requested(); ++i) {
                add(i);
                std::error_code ignored;
                std::filesystem::remove(entry(i - entries), ignored);
                std::this_thread::sleep_for(5ms);
            }
        });
    }

private:
    static constexpr int entries = 800;

    std::filesystem::path entry(int i) const { return folder_ / ("entry-" + std::to_string(i)); }

    void add(int i) const {
        std::error_code ignored;
        if (i % 4 == 0)
            std::filesystem::create_directory(entry(i), ignored);
        else
            std::ofstream(entry(i)) << i;
    }

    std::filesystem::path folder_;
    std::jthread churn_;
};

// Every file panel of the program, each opened with the keyboard on the learner's home while
// the home is busy, its file or folder typed key by key and chosen with Return.
class ScreenReaderFilePanels : public ScreenReaderLibrary {
protected:
    // In the file panel named `title`, now open, types `path` into its name field and chooses it
    // with Return. Once the panel has closed, a window of the program is active again with a
    // control focused, with no help from a window manager, and Orca names that control; a Tab
    // from there is heard too.
    ::testing::AssertionResult typeAndChoose(const std::string& title, const std::filesystem::path& path) {
        if (!program_->waitFor({title, "dialog", {}, acceptance::Query::Match::whole}, patience))
            return ::testing::AssertionFailure() << "no file panel \"" << title << "\"";
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::optional<Focus> field;
        while (!field || field->role != "text") {
            if (std::chrono::steady_clock::now() >= deadline)
                return ::testing::AssertionFailure() << "the panel's name field has no focus";
            std::this_thread::sleep_for(50ms);
            field = focusOf(*program_);
        }
        // Whatever the field offers is replaced.
        learner_->press(testing::KeySym::letter('a'), testing::KeySym::control);
        learner_->type(path.string());
        learner_->press(returnKey);
        if (!program_->waitUntilGone({title, "dialog", {}, acceptance::Query::Match::whole}, patience))
            return ::testing::AssertionFailure() << "the panel \"" << title << "\" stayed open";
        if (auto heard = hearsFocusComeBack(); !heard)
            return heard << "\nafter the panel \"" << title << "\" closed";
        std::optional<Focus> reached;
        if (auto heard = step(tab, reached); !heard)
            return heard << "\nafter a Tab from where the panel \"" << title << "\" left the focus";
        return ::testing::AssertionSuccess();
    }

    // Tabs to the button named `opener` and opens its file panel, named `title`, with Return; then
    // as typeAndChoose.
    ::testing::AssertionResult openAndChoose(const std::string& opener, const std::string& title,
                                             const std::filesystem::path& path) {
        if (auto reached = tabTo({opener, "push button"}); !reached)
            return reached;
        learner_->press(returnKey);
        return typeAndChoose(title, path);
    }

    // Closes the sheet named `sheet` with Escape; the focus comes back to the window beneath.
    ::testing::AssertionResult closeSheet(const std::string& sheet) {
        learner_->press(testing::KeySym::escape);
        if (!program_->waitUntilGone({sheet, "dialog", {}, acceptance::Query::Match::whole}, patience))
            return ::testing::AssertionFailure() << "Escape left \"" << sheet << "\" open";
        if (auto heard = hearsFocusComeBack(); !heard)
            return heard << "\nafter \"" << sheet << "\" closed";
        return ::testing::AssertionSuccess();
    }
};

// A MIDI file imported from Your MIDI files, a pack folder installed from the content library,
// and progress and a complete backup each saved and restored from the Practice page.
TEST_P(ScreenReaderFilePanels, HearsTheFocusAfterAPathTypedIntoEachFilePanel) {
    const std::filesystem::path home = sandbox_.home();
    testing::TrackWriter track;
    track.tempo(0, 500000).timeSignature(0, 4, 2).noteOn(0, 0, 60, 80).noteOff(480, 0, 60).endOfTrack();
    const std::filesystem::path piece = home / "piece.mid";
    {
        const std::string bytes = [&] {
            const auto smf = testing::smf({track});
            return std::string(smf.begin(), smf.end());
        }();
        std::ofstream(piece, std::ios::binary) << bytes;
    }
    const BusyFolder busy(home);

    ASSERT_TRUE(tabTo({"Pieces", "push button"}));
    ASSERT_TRUE(openPage("Your MIDI files"));
    ASSERT_TRUE(tabTo({"Your MIDI files", "push button"}));
    std::optional<Focus> reached;
    ASSERT_TRUE(step(returnKey, reached));
    ASSERT_TRUE(openAndChoose("Import MIDI file\u2026", "Import a MIDI file", piece));
    ASSERT_TRUE(program_->waitFor({"piece.mid", "", {}, acceptance::Query::Match::part}, patience));
    ASSERT_TRUE(closeSheet("Your MIDI files"));

    ASSERT_TRUE(tabTo({"Content library", "push button"}));
    ASSERT_TRUE(step(returnKey, reached));
    ASSERT_EQ(reached, (Focus{"Install content pack\u2026", "push button"}));
    learner_->press(returnKey);
    const auto shipped = std::filesystem::path(TONEMOOR_EXECUTABLE).parent_path().parent_path() / "share" /
                         "tonemoor" / "Packs" / "World01";
    ASSERT_TRUE(typeAndChoose("Choose a content pack folder", shipped));
    ASSERT_TRUE(closeSheet("Content library"));

    ASSERT_TRUE(tabTo({"Learn", "push button"}));
    learner_->press(returnKey);
    // The page's switch is not what this walk judges: the Practice side is chosen as a screen
    // reader's object action chooses it.
    ASSERT_TRUE(program_->press({"Practice", "", {}, acceptance::Query::Match::whole}, patience));
    ASSERT_TRUE(tabTo({"Library and backup", "push button"}));
    learner_->press(returnKey);
    const std::filesystem::path progress = home / "progress.json";
    ASSERT_TRUE(openAndChoose("Export progress\u2026", "Export progress\u2026", progress));
    ASSERT_TRUE(waitForFile(progress));
    ASSERT_TRUE(openAndChoose("Restore progress\u2026", "Restore progress\u2026", progress));
    const std::filesystem::path complete = home / "complete.json";
    ASSERT_TRUE(openAndChoose("Export complete backup\u2026", "Export complete backup\u2026", complete));
    ASSERT_TRUE(waitForFile(complete));
    ASSERT_TRUE(openAndChoose("Restore complete backup\u2026", "Restore complete backup\u2026", complete));
    ASSERT_TRUE(program_->waitFor(
        {"Restore reviewed backup", "push button", {}, acceptance::Query::Match::whole}, patience));
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenReaderFilePanels, ::testing::Values("1280x860", "760x520"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenReaderMIDI, ::testing::Values("1280x860", "760x520"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenReaderLibrary, ::testing::Values("1280x860", "760x520"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(WindowSizes, ScreenReaderWalks, ::testing::Values("1280x860", "760x520"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace tonemoor
