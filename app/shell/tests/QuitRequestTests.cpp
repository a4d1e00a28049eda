// The real program asked to quit from outside its window: by SIGTERM as a session that ends or a
// service manager sends it, SIGINT as a terminal's Ctrl+C, SIGHUP as a terminal that closes. Each
// takes the window's close button's way: with nothing unsaved the program ends cleanly, its
// lesson's place on disk and its stores closed; with a result the disk could not take, it stays
// and asks, and says so on standard error at once; the same signal again ends it, saying what
// was lost.

#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/shell/tests/ProgramOnTheBus.h"
#include "app/shell/tests/ProgramStarts.h"
#include "app/testing/OnVirtualDisplay.h"
#include "core/base/FileDescriptor.h"
#include "core/base/tests/SmallDisk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AccessibilityBus;
using testing::ChildProcess;
using testing::Read;
using testing::Sandbox;

// The program on `root` in its own process, reached over the test's accessibility bus.
struct Started {
    AccessibilityBus bus{AccessibilityBus::AnotherProgram{}};
    std::unique_ptr<ChildProcess> program;

    Started(const Sandbox& sandbox, const fs::path& root, std::map<std::string, std::string> extra = {},
            ChildProcess::Options options = {}) {
        auto environment = AccessibilityBus::programEnvironment();
        environment.insert({{"DISPLAY", std::getenv("DISPLAY")},
                            {"TONEMOOR_TEST_ROOT", root.string()},
                            {"TONEMOOR_TEST_WINDOW", "1100x700"}});
        environment.merge(extra);
        program = std::make_unique<ChildProcess>(TONEMOOR_EXECUTABLE, std::vector<std::string>{},
                                                 sandbox.environment(environment), std::move(options));
    }

    // Home › Continue, then the welcome lesson's Continue: the lesson waits at "I tried this".
    ::testing::AssertionResult welcomeAtTriedThis() {
        if (auto reached = bus.reach(program->pid()); !reached)
            return reached << program->errorsSoFar();
        for (const char* press : {"Continue", "Continue"}) {
            if (auto pressed = testing::pressOnceShown(bus, press); !pressed)
                return pressed << program->errorsSoFar();
            // The lesson's own button, once the lesson shows.
            if (!testing::waitToRead(bus, [](const Read& r) { return r.name == "Lessons"; }))
                return ::testing::AssertionFailure() << "the lesson did not open";
        }
        if (!testing::waitToRead(bus, [](const Read& r) { return r.name == "I tried this"; }))
            return ::testing::AssertionFailure() << "the lesson did not reach \"I tried this\"";
        return ::testing::AssertionSuccess();
    }
};

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The checkpoints in the data root, by their contents.
std::vector<std::string> checkpoints(const fs::path& root) {
    std::vector<std::string> found;
    const fs::path folder = root / LessonCheckpointFiles::folderName;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                found.push_back(contentsOf(entry.path()));
    return found;
}

// What the window shows, for a failure's message.
std::string shown(AccessibilityBus& bus) {
    std::string text;
    for (const Read& r : testing::readAll(bus))
        if (!r.name.empty())
            text += r.role + ": " + r.name + "\n";
    return text;
}

TEST(QuitRequests, EachSignalThatAsksToQuitEndsTheProgramCleanlyWithTheLessonsPlaceOnDisk) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        // Held at its end, its window gone and its stores still open, until the test writes here.
        int release[2] = {-1, -1};
        ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
        const FileDescriptor releaseRead(release[0]);
        FileDescriptor releaseWrite(release[1]);
        constexpr int releaseInTheProgram = 3;
        Started started(sandbox, root,
                        {{"TONEMOOR_TEST_HOLD", "ending"},
                         {"TONEMOOR_TEST_RELEASE", std::to_string(releaseInTheProgram)}},
                        ChildProcess::Options{.fds = {{release[0], releaseInTheProgram}}});
        ASSERT_TRUE(started.welcomeAtTriedThis());
        // Sent twice, as an impatient session may: the second finds the program ending.
        started.program->signal(signal);
        started.program->signal(signal);
        // And once more where a late one may come, between the window's end and the stores' close.
        ASSERT_TRUE(started.program->waitForErrorText("tonemoor: held at ending", 60s))
            << started.program->errorsSoFar();
        started.program->signal(signal);
        releaseWrite.close();
        const auto result = started.program->waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "the program did not quit";
        EXPECT_EQ(result->signal, 0) << "ended where it stood: " << result->errors;
        EXPECT_EQ(result->exitCode, 0) << result->errors;
        // The lesson's place is on disk, at "I tried this"; the stores were closed, their logs
        // folded in.
        const std::vector<std::string> places = checkpoints(root);
        ASSERT_EQ(places.size(), 1u);
        EXPECT_NE(places.front().find("\"stepIndex\":2"), std::string::npos) << places.front();
        for (const char* log : {"learning.store-wal", "attempts.store-wal"})
            EXPECT_FALSE(fs::exists(root / log)) << log;
    }
}

// An ending that never finishes (held here, as a hung disk or task would hold it) does not leave
// a program no request can end: signals are dropped at first, and one sent once the ending has
// taken too long ends it.
TEST(QuitRequests, AProgramStuckWhileEndingIsEndedByALaterSignal) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    const Sandbox sandbox;
    Started started(sandbox, sandbox.path() / "root", {{"TONEMOOR_TEST_HOLD", "ending"}});
    ASSERT_TRUE(started.welcomeAtTriedThis());
    started.program->signal(SIGTERM);
    ASSERT_TRUE(started.program->waitForErrorText("tonemoor: held at ending", 60s))
        << started.program->errorsSoFar();
    const auto held = std::chrono::steady_clock::now();
    std::optional<testing::ProcessResult> result;
    // The program's own limit is 15 s from the start of its ending; a minute stops a hang.
    while (!result && std::chrono::steady_clock::now() - held < 60s) {
        started.program->signal(SIGTERM);
        result = started.program->waitFor(250ms);
    }
    ASSERT_TRUE(result.has_value()) << "SIGTERM every 250 ms for a minute did not end the program";
    EXPECT_EQ(result->signal, SIGTERM) << result->errors;
    EXPECT_GE(std::chrono::steady_clock::now() - held, 5s) << "the first requests were not dropped";
}

// A small disk of the test's own, filled before "I tried this": the result is nowhere but in the
// program.
TEST(QuitRequests, WithAResultTheDiskCouldNotTakeTheProgramAsksAndTheSameSignalAgainEndsIt) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    const Sandbox sandbox;
    testing::SmallDisk disk(sandbox.path() / "disk");
    if (disk.problem())
        GTEST_SKIP() << "no small disk of the test's own can be mounted here (" << *disk.problem() << ")";
    const fs::path root = sandbox.path() / "disk" / "data";
    Started started(sandbox, root);
    ChildProcess& program = *started.program;
    ASSERT_TRUE(started.welcomeAtTriedThis());
    ASSERT_NO_FATAL_FAILURE(disk.fill());
    ASSERT_TRUE(testing::pressOnceShown(started.bus, "I tried this"));
    const std::string full =
        "The disk holding \u201c" + root.string() + "\u201d is full: free some space on it.";
    ASSERT_TRUE(testing::waitToRead(started.bus,
                                    [&](const Read& r) {
                                        return r.name.find("Could not save the lesson result.") !=
                                                   std::string::npos &&
                                               r.name.find(full) != std::string::npos;
                                    }))
        << program.errorsSoFar() << shown(started.bus);

    program.signal(SIGTERM);
    // Said at once, before anyone answers: a session that ends may kill the program next.
    EXPECT_TRUE(program.waitForErrorText("tonemoor: SIGTERM asked Tonemoor to quit, but a lesson result "
                                         "could not be saved: Could not save the lesson result.",
                                         60s))
        << program.errorsSoFar();
    EXPECT_NE(program.errorsSoFar().find(full), std::string::npos) << program.errorsSoFar();
    const auto asked = testing::waitToRead(started.bus, [](const Read& r) {
        return r.name == "This lesson result is not saved" && r.role != "label";
    });
    EXPECT_TRUE(asked.has_value()) << "no question showed";
    EXPECT_TRUE(
        testing::waitToRead(started.bus, [](const Read& r) { return r.name == "Keep Tonemoor open"; }));
    EXPECT_FALSE(program.waitFor(0ms).has_value()) << "the program ended without asking";

    program.signal(SIGTERM);
    const auto result = program.waitFor(60s);
    ASSERT_TRUE(result.has_value()) << "a second SIGTERM did not end the program";
    EXPECT_EQ(result->signal, 0) << result->errors;
    EXPECT_EQ(result->exitCode, 1) << "a result was lost: " << result->errors;
    EXPECT_NE(
        result->errors.find("tonemoor: SIGTERM again: quit with a lesson result that could not be saved: "
                            "Could not save the lesson result."),
        std::string::npos)
        << result->errors;
}

} // namespace
} // namespace tonemoor
