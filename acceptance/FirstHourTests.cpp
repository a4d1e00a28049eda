// A learner's first hour with the real program: started under its own virtual display with a
// test root, a simulated A50 whose keys the test plays through a socket, and the real audio
// output (on the null sink where one runs). The test reads and presses the window through the
// accessibility bus, by accessible name, as a learner's screen reader would; a picture of each
// stage goes to the test's output folder.

#include "acceptance/AccessibleApplication.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/NullAudioSink.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"
#include "core/libraries/tests/SMFWriter.h"

#include <QLocalSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using acceptance::AccessibleApplication;
using acceptance::Query;
using testing::ChildProcess;

const QSize windowSize(1280, 860);

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Lines the program may write to standard error on a healthy run: its own log, by category.
bool expectedErrorLine(const std::string& line) {
    for (const char* prefix : {"MIDI: ", "Simulated A50: ", "Audio: ", "Library: ", "Practice: "})
        if (line.starts_with(prefix))
            return true;
    return line.empty();
}

// One start of the program on the learner's data, with its window and its accessibility tree.
class Session {
public:
    Session(const testing::VirtualDisplay& display, const testing::Sandbox& sandbox, const fs::path& root)
        : watcher_(display.name()), socketPath_(sandbox.path() / "a50.socket") {
        std::map<std::string, std::string> extra{
            {"DISPLAY", display.name()},
            {"TONEMOOR_TEST_ROOT", root.string()},
            {"TONEMOOR_TEST_WINDOW", std::to_string(windowSize.width()) + "x" + std::to_string(windowSize.height())},
            {"TONEMOOR_SIMULATED_A50", "socket:" + socketPath_.string()},
            // Qt offers its widgets to the accessibility bus without asking the desktop first.
            {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
        };
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER"})
            if (const char* value = std::getenv(name))
                extra[name] = value;
        program_ = std::make_unique<ChildProcess>(TONEMOOR_EXECUTABLE, std::vector<std::string>{},
                                                  sandbox.environment(extra));
        window_ = watcher_.waitForWindow("Tonemoor", 60s);
        application_ = AccessibleApplication::waitFor("Tonemoor", 60s);
    }

    bool ready() const { return window_.has_value() && application_.has_value(); }
    const AccessibleApplication& ui() const { return *application_; }

    // Waits for a visible node and says what the window showed when it never came.
    ::testing::AssertionResult shows(const Query& query, std::chrono::milliseconds timeout = 30s) const {
        if (ui().waitFor(query, timeout))
            return ::testing::AssertionSuccess();
        return failure("\"" + query.name + "\" never showed");
    }
    ::testing::AssertionResult press(const Query& query, std::chrono::milliseconds timeout = 30s) const {
        if (ui().press(query, timeout))
            return ::testing::AssertionSuccess();
        return failure("could not press \"" + query.name + "\"");
    }

    // Presses a button that stays in place from one step to the next and waits for the step to
    // change, so that the next press cannot land on the step just confirmed.
    ::testing::AssertionResult pressAndWaitForChange(const Query& query) const {
        const std::string before = ui().describe();
        if (auto pressed = press(query); !pressed)
            return pressed;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (ui().describe() == before) {
            if (std::chrono::steady_clock::now() >= deadline)
                return failure("nothing changed after pressing \"" + query.name + "\"");
            std::this_thread::sleep_for(50ms);
        }
        return ::testing::AssertionSuccess();
    }

    // Chooses an item of a picker, found by its name (its title, as a screen reader says it), as
    // a screen reader does: opens the picker's list and acts on the item.
    ::testing::AssertionResult choose(const std::string& picker, const std::string& item) const {
        if (!ui().press({picker, "combo box", {}, Query::Match::start}, 30s))
            return failure("could not open the picker \"" + picker + "\"");
        if (!ui().press({item, "list item", {}, Query::Match::whole}, 30s))
            return failure("could not choose \"" + item + "\"");
        if (!ui().waitUntilGone({item, "list item", {}, Query::Match::whole}, 30s))
            return failure("the picker's list stayed open after choosing \"" + item + "\"");
        return ::testing::AssertionSuccess();
    }

    // Answers the program's file panel as the learner would: types the file's path into its
    // name field and presses the panel's button.
    ::testing::AssertionResult answerFilePanel(const fs::path& path, const std::string& button) const {
        const auto name = ui().waitFor({"File name:", "text", {}, Query::Match::whole}, 30s);
        if (!name)
            return failure("no file panel showed");
        if (!name->setText(path.string()))
            return failure("could not type into the file panel");
        return press({button, "push button", {}, Query::Match::whole});
    }

    // Plays a key on the A50: pressed, then released a tenth of a second later.
    void play(int pitch) {
        if (!socket_) {
            socket_ = std::make_unique<QLocalSocket>();
            socket_->connectToServer(QString::fromStdString(socketPath_.string()));
            ASSERT_TRUE(socket_->waitForConnected(10000)) << socket_->errorString().toStdString();
        }
        char line[64];
        std::snprintf(line, sizeof line, "0 90 %02X 64\n100 80 %02X 00\n", pitch, pitch);
        socket_->write(line);
        ASSERT_TRUE(socket_->waitForBytesWritten(10000));
        ASSERT_TRUE(program_->waitForErrorText("Simulated A50: the program heard MIDI " + std::to_string(pitch) +
                                                   " ",
                                               10s));
    }

    void picture(const std::string& stage) {
        ASSERT_TRUE(window_);
        const QImage image = watcher_.captureShownSettled(*window_, 30s);
        ASSERT_FALSE(image.isNull()) << stage;
        EXPECT_TRUE(image.save(QString::fromStdString((testing::outputFolder() / (stage + ".png")).string())));
    }

    // Closes the window as the learner would and checks that the program ended cleanly, having
    // written nothing unexpected to standard error.
    void quit() {
        socket_.reset();
        watcher_.requestClose(*window_);
        const auto result = program_->waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "the program did not quit";
        EXPECT_EQ(result->signal, 0) << result->errors;
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        std::istringstream lines(result->errors);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(expectedErrorLine(line)) << "unexpected on standard error: " << line;
    }

private:
    // What went wrong, with what the window showed and what the program said.
    ::testing::AssertionResult failure(const std::string& what) const {
        auto result = ::testing::AssertionFailure() << what << "; the window showed:\n" << ui().describe();
        if (const auto ended = program_->waitFor(500ms))
            result << "\nThe program had ended (exit " << ended->exitCode << ", signal " << ended->signal << ")";
        return result << "\nThe program wrote:\n" << program_->errorsSoFar();
    }

    testing::WindowWatcher watcher_;
    fs::path socketPath_;
    std::unique_ptr<ChildProcess> program_;
    std::optional<testing::WindowWatcher::Window> window_;
    std::optional<AccessibleApplication> application_;
    std::unique_ptr<QLocalSocket> socket_;
};

Query button(const std::string& name) {
    return {name, "push button", {}, Query::Match::whole};
}

Query text(const std::string& name) {
    return {name, "label", {}, Query::Match::whole};
}

Query textStartingWith(const std::string& start) {
    return {start, "label", {}, Query::Match::start};
}

// A small piece of the learner's own: five quarter notes up from middle C at 120 beats a minute.
void writeFiveNotes(const fs::path& path) {
    testing::TrackWriter track;
    track.tempo(0, 500000).timeSignature(0, 4, 2);
    for (int pitch : {60, 62, 64, 65, 67})
        track.noteOn(0, 0, pitch, 80).noteOff(480, 0, pitch);
    track.endOfTrack();
    const testing::SMFBytes bytes = testing::smf({track});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The lesson's result, as its panel reads it out, once its saving is done.
Query savedResult(const std::string& title) {
    return {title + ". ", "label", {}, Query::Match::start};
}

TEST(FirstHour, FromTheFirstStartThroughTheFirstLessonsToTheProgressAfterARestart) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        GTEST_SKIP() << "no session bus: run under dbus-run-session";
    if (const auto problem = testing::startNullAudioSink())
        std::cerr << "No null sink (" << *problem << "): the computer's sound is not heard.\n";
    const testing::VirtualDisplay display("1920x1080x24");
    const testing::Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";
    std::string busProblem;
    ASSERT_TRUE(acceptance::keepAccessibilityBusIn(sandbox.runtimeFolder(), display.name(), busProblem))
        << busProblem;

    {
        Session first(display, sandbox, root);
        ASSERT_TRUE(first.ready()) << "no window, or it never reached the accessibility bus";

        // The first start installs the course: the home page offers world 0's first lesson.
        ASSERT_TRUE(first.shows(text("Welcome to your A50"), 60s));
        ASSERT_TRUE(first.shows(text("0 of 5 required skills cleared")));
        first.picture("01-home-at-first-start");

        // Home › Continue opens it; the learner reads, confirms and finishes it.
        ASSERT_TRUE(first.press(button("Continue")));
        ASSERT_TRUE(first.shows(button("Lessons")));
        first.picture("02-first-lesson");
        ASSERT_TRUE(first.press(button("Continue")));
        ASSERT_TRUE(first.press(button("I tried this")));
        ASSERT_TRUE(first.shows(savedResult("Lesson complete")));
        ASSERT_TRUE(first.shows({"Saved locally", "label", {}, Query::Match::part}));
        first.picture("03-first-lesson-complete");

        // The next lessons: the panel, then the keys the A50 sends, with a wrong one on the way.
        ASSERT_TRUE(first.press(button("Next lesson")));
        ASSERT_TRUE(first.shows(text("Power, display and volume")));
        ASSERT_TRUE(first.press(button("Continue")));
        for (int step = 0; step < 4; ++step)
            ASSERT_TRUE(first.pressAndWaitForChange(button("I checked this"))) << "panel step " << step;
        ASSERT_TRUE(first.shows(savedResult("Lesson complete")));
        ASSERT_TRUE(first.press(button("Next lesson")));
        ASSERT_TRUE(first.shows(text("Connect to the computer")));
        ASSERT_TRUE(first.press(button("Continue")));
        for (int step = 0; step < 2; ++step)
            ASSERT_TRUE(first.pressAndWaitForChange(button("I checked this"))) << "connection step " << step;
        // Before the keys count, the learner confirms the octave and transpose the A50 shows.
        // The learner confirms the octave and transpose the A50 shows, hears the example, and
        // then the music waits for their keys.
        ASSERT_TRUE(first.press(button("Confirm")));
        ASSERT_TRUE(first.shows(button("Changed?")));
        ASSERT_TRUE(first.press(button("Hear the notes")));
        ASSERT_TRUE(first.shows(button("Stop example")));
        ASSERT_TRUE(first.ui().waitUntilGone(button("Stop example"), 30s));
        ASSERT_TRUE(first.shows(textStartingWith("Find C4")));
        first.play(62);
        ASSERT_TRUE(first.shows(text("Try C4. Take your time.")));
        first.picture("04-a-wrong-key");
        for (int pitch : {60, 64, 67})
            first.play(pitch);
        ASSERT_TRUE(first.shows(savedResult("Lesson complete")));
        first.picture("05-keys-found");
        first.quit();
    }

    {
        // Started again, the program shows the progress kept: on the home page, the Journey
        // page and in the programme.
        Session again(display, sandbox, root);
        ASSERT_TRUE(again.ready());
        ASSERT_TRUE(again.shows(textStartingWith("4 of 5 required skills cleared"), 60s));
        again.picture("06-home-after-a-restart");
        ASSERT_TRUE(again.press({"Learn", "push button", "Sidebar", Query::Match::whole}));
        // The last run ended on its result, so the page offers the next lesson, not a resume.
        ASSERT_TRUE(again.shows(button("Continue Hear both speakers")));
        ASSERT_TRUE(again.press(button("Your place at the A50")));
        ASSERT_TRUE(again.shows(button("Play again Welcome to your A50")));
        again.picture("07-journey");
        ASSERT_TRUE(again.press(button("Fluency & recall")));
        ASSERT_TRUE(again.shows(textStartingWith("0 of 58 functions retained")));

        ASSERT_TRUE(again.press(button("Done")));
        ASSERT_TRUE(again.ui().waitUntilGone(textStartingWith("0 of 58 functions retained"), 30s));

        // The A50 explorer answers "what does this button do?".
        ASSERT_TRUE(again.press({"A50", "push button", "Sidebar", Query::Match::whole}));
        ASSERT_TRUE(again.press(button("Explore Power")));
        ASSERT_TRUE(again.press(button("Done")));

        // The learner's own MIDI file, imported through the file panel from the Pieces page.
        const fs::path song = sandbox.path() / "five-notes.mid";
        writeFiveNotes(song);
        ASSERT_TRUE(again.press({"Pieces", "push button", "Sidebar", Query::Match::whole}));
        ASSERT_TRUE(again.press(button("Your MIDI files")));
        ASSERT_TRUE(again.shows(text("No saved MIDI files yet. Import a Standard MIDI File to begin.")));
        ASSERT_TRUE(again.press(button("Import MIDI file\u2026")));
        ASSERT_TRUE(again.answerFilePanel(song, "Open"));
        ASSERT_TRUE(again.shows(text("five-notes.mid")));
        ASSERT_TRUE(again.shows(text("Choose a main part to play.")));
        again.picture("08-midi-file-imported");

        // Its one part is the learner's to play, in Learn mode: the music waits for each key,
        // so the take keeps time with the test however busy the machine is.
        ASSERT_TRUE(again.choose("Role", "Main part"));
        ASSERT_TRUE(again.shows(text("A50 preview \u00b7 5 notes to play")));
        ASSERT_TRUE(again.choose("Session mode", "Learn \u00b7 wait for me"));
        again.picture("09-midi-file-set-up");
        ASSERT_TRUE(again.press(button("Open player")));
        // The learner confirms the octave and transpose the A50 shows before playing.
        ASSERT_TRUE(again.shows(text("Confirm the A50 layout")));
        ASSERT_TRUE(again.press(button("Confirm")));
        ASSERT_TRUE(again.shows(button("Changed?")));
        ASSERT_TRUE(again.shows(text("Your turn. Find each fresh key at your own pace.")));
        again.picture("10-midi-file-player");
        for (int pitch : {60, 62, 64, 65, 67})
            again.play(pitch);
        ASSERT_TRUE(again.shows(text("All shown notes found.")));
        ASSERT_TRUE(
            again.shows({"Saved to this piece's practice history.", "label", {}, Query::Match::part}));
        again.picture("11-midi-file-practised");

        // The take is in the piece's history, and the file stays among the learner's own.
        ASSERT_TRUE(again.press(button("Back to piece")));
        ASSERT_TRUE(again.press(button("Practice history for this arrangement")));
        ASSERT_TRUE(again.shows(
            {"Learn \u00b7 Both hands \u00b7 100% speed \u00b7 whole piece \u00b7 5/5 targets found "
             "\u00b7 passed",
             "label",
             {},
             Query::Match::part}));
        ASSERT_TRUE(again.press(button("Done")));
        ASSERT_TRUE(again.press(button("Your MIDI files")));
        // Opened again, the sheet has no piece open: its picker reads as its title.
        ASSERT_TRUE(again.press({"Saved MIDI file", "combo box", {}, Query::Match::whole}));
        ASSERT_TRUE(again.shows({"five-notes.mid \u00b7 ", "list item", {}, Query::Match::start}));
        ASSERT_TRUE(again.press({"Saved MIDI file", "combo box", {}, Query::Match::whole}));
        ASSERT_TRUE(again.press(button("Done")));

        // A progress backup, saved where the learner chooses.
        const fs::path backup = sandbox.path() / "my-progress.json";
        ASSERT_TRUE(again.press({"Learn", "push button", "Sidebar", Query::Match::whole}));
        ASSERT_TRUE(again.press({"Practice", "push button", "Learn destination", Query::Match::whole}));
        ASSERT_TRUE(again.press(button("Library and backup")));
        ASSERT_TRUE(again.press(button("Export progress…")));
        ASSERT_TRUE(again.answerFilePanel(backup, "Save"));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!(fs::exists(backup) && fs::file_size(backup) > 0) && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(100);
        ASSERT_TRUE(fs::exists(backup));
        EXPECT_NE(readText(backup).find("w00_usb_connection"), std::string::npos);
        again.quit();
    }
}

} // namespace
} // namespace tonemoor
