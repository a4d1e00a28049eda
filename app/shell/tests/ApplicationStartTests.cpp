// The real program, started as a learner or a test harness would start it.

#include "app/practice/midi/AlsaMidiBackend.h"
#include "app/shell/testing/RootWindowPicture.h"
#include "app/testing/ChildProcess.h"
#include "app/testing/Sandbox.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"

#include <QLocalSocket>

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::listTree;
using testing::Sandbox;

using testing::outputFolder;

long lineCount(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

TEST(ApplicationStart, MainWindowOpensAtTheTestSizeAndQuitsCleanly) {
    const testing::VirtualDisplay display("1920x1080x24");
    testing::WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";
    // A render left behind by a crashed run, beside a file that is not a render.
    const fs::path staleRender = sandbox.path() / "tmp" / "a50-playback-0F1E2D3C.caf";
    const fs::path otherFile = sandbox.path() / "tmp" / "notes.caf";
    std::ofstream(staleRender) << "stale";
    fs::last_write_time(staleRender, fs::file_time_type::clock::now() - 2h);
    std::ofstream(otherFile) << "kept";

    ChildProcess program(TONEMOOR_EXECUTABLE, {},
                         sandbox.environment({{"DISPLAY", display.name()},
                                              {"TONEMOOR_TEST_ROOT", root.string()},
                                              {"TONEMOOR_TEST_WINDOW", "1100x700"}}));

    const auto window = watcher.waitForWindow("Tonemoor", 60s);
    ASSERT_TRUE(window.has_value()) << "no main window appeared";
    EXPECT_FALSE(fs::exists(staleRender));
    // FFmpeg and the hundred libraries behind it wait until an m4a file needs them: loading
    // them took longer than everything else before the window appeared.
    {
        std::ifstream maps("/proc/" + std::to_string(program.pid()) + "/maps");
        const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(mapped.empty());
        EXPECT_EQ(mapped.find("libavcodec"), std::string::npos);
        EXPECT_EQ(mapped.find("libavformat"), std::string::npos);
    }
    EXPECT_TRUE(fs::remove(otherFile)); // still there; removed so the run's own files show below
    // Centred on the 1920 x 1080 screen once the sizing has run.
    const QRect expected(410, 190, 1100, 700);
    EXPECT_EQ(watcher.waitForGeometry(*window, expected, 30s), expected);

    // The status card shows until the library prepared at start-up is ready.
    QImage screenshot = watcher.captureSettled(*window, 30s);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!screenshot.isNull() && !testing::showsNavigationTitle(screenshot) &&
           std::chrono::steady_clock::now() < deadline)
        screenshot = watcher.captureSettled(*window, 30s);
    ASSERT_FALSE(screenshot.isNull());
    EXPECT_TRUE(testing::showsNavigationTitle(screenshot)) << "the library never became ready";
    EXPECT_TRUE(screenshot.save(QString::fromStdString((outputFolder() / "main-window.png").string())));
    EXPECT_EQ(screenshot.size(), QSize(1100, 700));
    EXPECT_EQ(QColor(screenshot.pixel(4, 695)), QColor(0xE9EDF4));   // the sidebar, painted
    EXPECT_EQ(QColor(screenshot.pixel(232, 350)), QColor(0xF7F9FC)); // the canvas beside the home page

    watcher.requestClose(*window);
    const auto result = program.waitFor(60s);
    ASSERT_TRUE(result.has_value()) << "the program did not quit";
    EXPECT_EQ(result->exitCode, 0) << result->errors;
    // A computer without a MIDI system only has the refused MIDI client to report, and one
    // without a sound output (the sandbox reaches no sound server) only ALSA's own complaints
    // when the practice engine asks for the default output's format.
    const std::string refusedClient = "MIDI: Could not create ALSA client: ";
    std::string otherErrors;
    int refusals = 0;
    std::istringstream lines(result->errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(refusedClient))
            ++refusals;
        else if (!line.starts_with("ALSA lib "))
            otherErrors += line + "\n";
    }
    EXPECT_EQ(otherErrors, "");
    EXPECT_EQ(refusals > 0, !AlsaMidiBackend::sequencerExists());

    // The test profile wrote nothing into the learner's places, and no preference at start-up.
    EXPECT_EQ(listTree(sandbox.home()), std::vector<std::string>{});
    EXPECT_EQ(listTree(sandbox.dataHome()), std::vector<std::string>{});
    EXPECT_EQ(listTree(sandbox.configHome()), std::vector<std::string>{});
    EXPECT_EQ(listTree(sandbox.path() / "tmp"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(root));
}

TEST(ApplicationStart, ClosingTheWindowAtAnyMomentOfStartUpEndsTheProgramCleanly) {
    // The start-up checks the catalogue, opens the stores and installs the course on workers;
    // a close at any moment must wait for them rather than end the program under them. The
    // delays are what is tested here, so they are real time.
    const testing::VirtualDisplay display("1920x1080x24");
    for (const int delay : {0, 5, 15, 30, 60, 100, 160, 250, 400}) {
        SCOPED_TRACE(std::to_string(delay) + " ms after the window appeared");
        testing::WindowWatcher watcher(display.name());
        const Sandbox sandbox; // a first start each time: the course is installed
        ChildProcess program(TONEMOOR_EXECUTABLE, {},
                             sandbox.environment({{"DISPLAY", display.name()},
                                                  {"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()},
                                                  {"TONEMOOR_TEST_WINDOW", "1100x700"}}));
        const auto window = watcher.waitForWindow("Tonemoor", 60s);
        ASSERT_TRUE(window.has_value()) << "no main window appeared";
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        watcher.requestClose(*window);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "the program did not quit";
        EXPECT_EQ(result->signal, 0) << result->errors;
        EXPECT_EQ(result->exitCode, 0) << result->errors;
    }
}

TEST(ApplicationStart, ASimulatedA50ConnectsAndItsScriptedAndSocketKeysReachTheProgram) {
    const testing::VirtualDisplay display("1920x1080x24");
    testing::WindowWatcher watcher(display.name());
    const Sandbox sandbox;
    const fs::path script = sandbox.path() / "keys.txt";
    std::ofstream(script) << "# middle C, pressed and released\n200 90 3C 64\n\n400 80 3C 00\n";
    const fs::path socketPath = sandbox.path() / "a50.socket";

    // A script plays from start-up.
    {
        ChildProcess program(TONEMOOR_EXECUTABLE, {},
                             sandbox.environment({{"DISPLAY", display.name()},
                                                  {"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()},
                                                  {"TONEMOOR_TEST_WINDOW", "1100x700"},
                                                  {"TONEMOOR_SIMULATED_A50", script.string()}}));
        EXPECT_TRUE(program.waitForErrorText("MIDI source connected: PSS-A50 MIDI 1", 60s));
        EXPECT_TRUE(program.waitForErrorText("Simulated A50: the program heard MIDI 60", 60s));
        const auto window = watcher.waitForWindow("Tonemoor", 60s);
        ASSERT_TRUE(window.has_value());
        QImage screenshot = watcher.captureSettled(*window, 30s);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!screenshot.isNull() && !testing::showsNavigationTitle(screenshot) &&
               std::chrono::steady_clock::now() < deadline)
            screenshot = watcher.captureSettled(*window, 30s);
        EXPECT_TRUE(screenshot.save(QString::fromStdString((outputFolder() / "a50-connected.png").string())));
        watcher.requestClose(*window);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->errors;
    }

    // A test writes keys to the socket while the program runs.
    {
        ChildProcess program(
            TONEMOOR_EXECUTABLE, {},
            sandbox.environment({{"DISPLAY", display.name()},
                                 {"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()},
                                 {"TONEMOOR_SIMULATED_A50", "socket:" + socketPath.string()}}));
        ASSERT_TRUE(program.waitForErrorText("MIDI source connected: PSS-A50 MIDI 1", 60s));
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socketPath.string()));
        ASSERT_TRUE(socket.waitForConnected(10000)) << socket.errorString().toStdString();
        // The same key twice is heard, and said, twice.
        socket.write("0 90 40 64\n0 80 40 00\n0 90 40 64\n0 80 40 00\n");
        ASSERT_TRUE(socket.waitForBytesWritten(10000));
        EXPECT_TRUE(program.waitForErrorText("Simulated A50: the program heard MIDI 64", 60s, 2));
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitFor(60s).has_value());
    }

    // Outside a test root the variable is refused, and the real MIDI system is used.
    {
        ChildProcess program(
            TONEMOOR_EXECUTABLE, {},
            sandbox.environment({{"DISPLAY", display.name()}, {"TONEMOOR_SIMULATED_A50", script.string()}}));
        EXPECT_TRUE(
            program.waitForErrorText("TONEMOOR_SIMULATED_A50 is ignored outside a test profile", 60s));
        program.signal(SIGTERM);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->errors.find("PSS-A50"), std::string::npos) << result->errors;
    }
}

TEST(ApplicationStart, WithoutADisplayItSaysSoInOneLine) {
    for (const auto& [display, reason] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "DISPLAY is not set"},
             {":65000", "cannot open the display \":65000\""},
         }) {
        const Sandbox sandbox;
        auto environment = sandbox.environment({{"TONEMOOR_TEST_ROOT", (sandbox.path() / "root").string()}});
        if (display)
            environment["DISPLAY"] = *display;
        ChildProcess program(TONEMOOR_EXECUTABLE, {}, environment);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->signal, 0) << "it must not abort";
        EXPECT_NE(result->exitCode, 0);
        EXPECT_EQ(lineCount(result->errors), 1) << result->errors;
        EXPECT_NE(result->errors.find(reason), std::string::npos) << result->errors;
        EXPECT_NE(result->errors.find("xvfb-run"), std::string::npos) << result->errors;
        EXPECT_EQ(result->output, "");
    }
}

TEST(ApplicationStart, UncreatableTestRootStopsBeforeTouchingTheLearnersData) {
    const Sandbox sandbox;
    { std::ofstream(sandbox.path() / "occupied") << "a file where a folder belongs"; }
    for (const fs::path& root : {sandbox.path() / "occupied", sandbox.path() / "occupied" / "root"}) {
        ChildProcess program(
            TONEMOOR_EXECUTABLE, {},
            sandbox.environment({{"TONEMOOR_TEST_ROOT", root.string()}, {"DISPLAY", ":65000"}}));
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->signal, 0);
        EXPECT_NE(result->exitCode, 0);
        EXPECT_EQ(lineCount(result->errors), 1) << result->errors;
        EXPECT_NE(result->errors.find("\"" + root.string() + "\" (TONEMOOR_TEST_ROOT) cannot be created"),
                  std::string::npos)
            << result->errors;
        // It stopped first: no fallback to the normal profile's folders, not even a display check.
        EXPECT_EQ(result->errors.find("display"), std::string::npos) << result->errors;
        EXPECT_EQ(listTree(sandbox.dataHome()), std::vector<std::string>{});
        EXPECT_EQ(listTree(sandbox.configHome()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace tonemoor
