// Two copies of the real program on one data root, each with a temporary folder of its own, as
// two logins of one learner, a sandboxed launcher or a home folder shared by two computers start
// them. The first is held midway through a complete restore, a pack install or a retirement; the
// second, started then, touches nothing and says why (or raises the first, where it reaches it);
// and the first, killed there, leaves nothing that refuses the next start.

#include "app/platform/ShippedResources.h"
#include "app/shell/StartRefusal.h"
#include "app/shell/tests/ProgramStarts.h"
#include "app/state/RootLookups.h"
#include "app/testing/AnotherUser.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/ScopedVariable.h"
#include "app/testing/TestOutput.h"
#include "core/backup/FullLearningBackup.h"
#include "core/base/DataRoot.h"
#include "core/base/FileLock.h"
#include "core/base/PlatformWords.h"
#include "core/content/BundledCurriculum.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>

#include <unistd.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Sandbox;

constexpr const char* refusal = "is open in another copy of Tonemoor, so this copy does not start.";

std::string digestOf(const testing::SMFBytes& bytes) {
    return ContentHash::sha256Hex(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The learner's data (the shipped course and a piece of their own) and, in its data root, a
// restore of a backup from another computer that was cut short once journalled: the next start
// carries it forward.
void plantInterruptedRestore(const fs::path& root) {
    const std::optional<fs::path> resources = ShippedResources::folder();
    ASSERT_TRUE(resources.has_value());
    BundledCurriculum::install(*resources / "Packs", RootLookups::packLibrary(root));
    ImportedMIDILibrary(root / "ImportedMIDI").importFile(testing::twoHandPiece(0), "mine.mid", Instant{100});

    const fs::path other = root.parent_path() / "other";
    ImportedMIDILibrary(other / "ImportedMIDI")
        .importFile(testing::twoHandPiece(1), "theirs.mid", Instant{100});
    const FullLearningBackup backup =
        FullLearningBackup::build(other, testing::emptyProgress(), {}, Instant{5});
    struct CutShort {};
    EXPECT_THROW(backup.restore(
                     root, A50RuntimeCompatibility::appVersion(),
                     A50RuntimeCompatibility::supportedCapabilities(), {}, [] {},
                     [](const std::string& boundary) {
                         if (boundary == "journal-prepared")
                             throw CutShort{};
                     },
                     false),
                 CutShort);
}

enum class Answer {
    pressOK,               // with the keyboard, as soon as it shows
    closeWindow,           // through the window system, as soon as it shows
    closeAfterTheNextStart // through the window system, once the first has been killed and the next start ran
};

struct MidWay {
    const char* name;
    std::string hold; // where the first copy is held: an operation and a path in the data root
    std::function<void(const fs::path& root)> arrange = {};
    std::map<std::string, std::string> variables = {};
    // What the next start, after the first copy was killed there, leaves in the data root.
    std::function<void(const fs::path& root)> afterTheNextStart = {};
    bool raiseFromTheSameTemporaryFolder = false;
    // How the learner answers the second copy's box, and the picture of the box.
    Answer answer = Answer::closeWindow;
    const char* boxPicture = "";
};

TEST(OneCopyPerDataRoot, ASecondCopyStartedMidwayTouchesNothingAndAKilledFirstCopyRefusesNoStart) {
    // Room for the first copy's window and the second's box side by side.
    const testing::VirtualDisplay display("3000x2000x24");
    const MidWay cases[] = {
        {"during a complete restore, between taking the packs out and putting the restored ones in",
         "rename Packs",
         plantInterruptedRestore,
         {},
         [](const fs::path& root) {
             const ImportedMIDILibrary library(root / "ImportedMIDI");
             EXPECT_NO_THROW(library.load(digestOf(testing::twoHandPiece(0)))) << "the learner's own piece";
             EXPECT_NO_THROW(library.load(digestOf(testing::twoHandPiece(1)))) << "the restored piece";
             for (const auto& entry : fs::directory_iterator(root))
                 EXPECT_FALSE(entry.path().filename().string().starts_with(".restore-")) << entry.path();
         },
         false,
         Answer::pressOK,
         "start-refusal-during-restore.png"},
        {"during a pack install, as it makes its staging folder",
         "makeFolder Packs/.install-",
         {},
         {},
         [](const fs::path& root) {
             for (const auto& entry : fs::directory_iterator(root / "Packs"))
                 EXPECT_FALSE(entry.path().filename().string().starts_with(".install-")) << entry.path();
         },
         true,
         Answer::closeWindow,
         "start-refusal-during-install.png"},
        {"during a retirement, as it makes its archive",
         "makeFolder RetiredContent",
         {},
         {{"TONEMOOR_RETIRE_CONTENT", "1"}},
         {},
         false,
         Answer::closeAfterTheNextStart,
         "start-refusal-during-retirement.png"},
    };
    for (const MidWay& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        if (c.arrange) {
            c.arrange(root);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        const fs::path firstTemporary = sandbox.path() / "tmp";
        const fs::path secondTemporary = sandbox.path() / "tmp-of-the-second";
        fs::create_directories(secondTemporary);
        const auto environment = [&](const fs::path& temporary, std::map<std::string, std::string> extra) {
            extra["TMPDIR"] = temporary.string();
            return testing::programEnvironment(display, sandbox, root, std::move(extra));
        };

        auto held = c.variables;
        held["TONEMOOR_TEST_HOLD"] = c.hold;
        testing::WindowWatcher firstWindows(display.name());
        ChildProcess first(TONEMOOR_EXECUTABLE, {}, environment(firstTemporary, held));
        ASSERT_TRUE(first.waitForErrorText("tonemoor: held at " + c.hold, 180s)) << first.errorsSoFar();
        // The first copy's window is put in a corner, out of the way of the second's box, which
        // the system shows in the middle of the screen.
        const auto firstWindow = firstWindows.waitForWindow("Tonemoor", 60s, first.pid());
        ASSERT_TRUE(firstWindow.has_value()) << first.errorsSoFar();
        firstWindows.moveTo(*firstWindow, QPoint(0, 0), 10s);
        const auto before = testing::timedSnapshot(root);

        // Started from the desktop, the second copy says why in a box as well as on standard
        // error, and ends once the learner has answered it.
        testing::WindowWatcher watcher(display.name());
        ChildProcess second(TONEMOOR_EXECUTABLE, {}, environment(secondTemporary, c.variables));
        const auto box = watcher.waitForWindow("Tonemoor", 60s, second.pid());
        ASSERT_TRUE(box.has_value()) << "no box: " << second.errorsSoFar();
        EXPECT_FALSE(watcher.geometry(*box).intersects(firstWindows.geometry(*firstWindow)));
        const QImage picture = watcher.captureSettled(*box, 10s);
        EXPECT_TRUE(picture.save(QString::fromStdString((testing::outputFolder() / c.boxPicture).string())));
        EXPECT_NE(second.errorsSoFar().find("tonemoor: the learning data in \"" + root.string() + "\" " + refusal),
                  std::string::npos)
            << second.errorsSoFar();
        EXPECT_EQ(testing::timedSnapshot(root), before) << "the second copy changed the data";
        const auto answer = [&] {
            if (c.answer == Answer::pressOK) {
                watcher.bringToFront(*box);
                const testing::ScopedVariable onTheDisplay("DISPLAY", display.name());
                testing::DesktopInput learner;
                learner.key(testing::KeySym::returnKey);
                learner.waitForServer();
            } else {
                watcher.requestClose(*box);
            }
            const auto result = second.waitFor(60s);
            ASSERT_TRUE(result.has_value()) << "the second copy ran on";
            EXPECT_EQ(result->signal, 0);
            EXPECT_EQ(result->exitCode, 1) << result->errors;
            EXPECT_EQ(result->output, "");
        };
        if (c.answer != Answer::closeAfterTheNextStart) {
            answer();
            EXPECT_EQ(testing::timedSnapshot(root), before) << "the second copy changed the data";
            EXPECT_EQ(testing::listTree(secondTemporary), std::vector<std::string>{});
        }

        if (c.raiseFromTheSameTemporaryFolder) {
            // Where the second copy reaches the first, it asks it to raise its window instead.
            ChildProcess raising(TONEMOOR_EXECUTABLE, {}, environment(firstTemporary, c.variables));
            const auto result = raising.waitFor(60s);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->exitCode, 0) << result->errors;
            EXPECT_EQ(result->errors.find(refusal), std::string::npos) << result->errors;
            EXPECT_EQ(testing::timedSnapshot(root), before) << "the raising copy changed the data";
        }

        // Killed where it was held: the system lets go of its lock, and the next start runs.
        first.signal(SIGKILL);
        ASSERT_TRUE(first.waitFor(60s).has_value());
        testing::startUntilReady(display, sandbox, root, {{"TMPDIR", secondTemporary.string()}});
        // A copy still showing its box holds nothing that keeps a start out.
        if (c.answer == Answer::closeAfterTheNextStart)
            answer();
        if (c.afterTheNextStart)
            c.afterTheNextStart(root);
    }
}

// The box a refused start shows: the program's name, what happened, the folder, one answer.
TEST(OneCopyPerDataRoot, TheRefusalNamesTheDataFolderInABoxWithOneAnswer) {
    const fs::path root = "/home/learner/.local/share/Tonemoor";
    const auto box = StartRefusal::box(root);
    EXPECT_EQ(box->windowTitle(), "Tonemoor");
    EXPECT_EQ(box->text(), "Your learning data is open in another copy of Tonemoor.");
    EXPECT_NE(box->informativeText().indexOf(QString::fromStdString("\u201c" + root.string() + "\u201d")), -1)
        << box->informativeText().toStdString();
    EXPECT_EQ(PlatformWords::otherPlatformWord(box->informativeText().toStdString()), std::nullopt);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
    EXPECT_EQ(box->escapeButton(), box->buttons().front());
    EXPECT_EQ(StartRefusal::line(root).find("tonemoor: the learning data in \"" + root.string() + "\" " + refusal),
              0u);

    EXPECT_TRUE(StartRefusal::windowsAreSeen("xcb"));
    EXPECT_TRUE(StartRefusal::windowsAreSeen("wayland"));
    EXPECT_FALSE(StartRefusal::windowsAreSeen("offscreen"));
    EXPECT_FALSE(StartRefusal::windowsAreSeen("minimal"));
}

// Where nobody could answer a box (no display at all, or a platform that draws nowhere), a start
// on held data only says why, on standard error, and ends at once.
TEST(OneCopyPerDataRoot, ARefusedStartWithoutAScreenOnlySaysWhy) {
    const testing::VirtualDisplay display("1920x1080x24");
    const Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";
    testing::writeFile(root / "learning.store", "the running copy's");
    const auto held = Files::FileLock::tryExclusive(root / std::string(DataRoot::lockName));
    ASSERT_TRUE(held.has_value());
    const auto before = testing::timedSnapshot(root);
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        const char* said;
    };
    const Case cases[] = {
        {"no display", {{"DISPLAY", ""}}, "DISPLAY is not set"},
        {"the offscreen platform", {{"QT_QPA_PLATFORM", "offscreen"}}, refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = testing::programEnvironment(display, sandbox, root, c.variables);
        if (environment["DISPLAY"].empty())
            environment.erase("DISPLAY");
        ChildProcess program(TONEMOOR_EXECUTABLE, {}, environment);
        const auto result = program.waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "it waited for an answer nobody can give";
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 1) << result->errors;
        EXPECT_EQ(std::count(result->errors.begin(), result->errors.end(), '\n'), 1) << result->errors;
        EXPECT_NE(result->errors.find(c.said), std::string::npos) << result->errors;
        EXPECT_EQ(testing::timedSnapshot(root), before);
    }
}

// A copy whose window has closed may still be ending its work: a start then finds the data held
// and is told so, rather than being sent to a window that is gone and ending without a word.
TEST(OneCopyPerDataRoot, AStartWhileTheFirstCopyIsEndingIsToldWhy) {
    const testing::VirtualDisplay display("1920x1080x24");
    const Sandbox sandbox;
    const fs::path root = sandbox.path() / "root";
    testing::WindowWatcher watcher(display.name());
    // Held midway through installing the course: its window closes, its work never ends.
    ChildProcess first(TONEMOOR_EXECUTABLE, {},
                       testing::programEnvironment(display, sandbox, root,
                                                   {{"TONEMOOR_TEST_HOLD", "makeFolder Packs/.install-"}}));
    const auto window = watcher.waitForWindow("Tonemoor", 60s, first.pid());
    ASSERT_TRUE(window.has_value()) << first.errorsSoFar();
    ASSERT_TRUE(first.waitForErrorText("tonemoor: held at makeFolder Packs/.install-", 60s)) << first.errorsSoFar();
    watcher.requestClose(*window);
    ASSERT_TRUE(watcher.waitForUnmap(*window, 60s)) << first.errorsSoFar();

    // From the same temporary folder, where the first copy's socket was.
    ChildProcess next(TONEMOOR_EXECUTABLE, {},
                      testing::programEnvironment(display, sandbox, root, {{"QT_QPA_PLATFORM", "offscreen"}}));
    const auto result = next.waitFor(60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 1) << result->errors;
    EXPECT_NE(result->errors.find(refusal), std::string::npos) << result->errors;
    EXPECT_FALSE(watcher.waitForWindow("Tonemoor", 0s, first.pid()).has_value()) << "the closed window came back";
}

// The sandbox is the learner's: their home, settings and temporary folders, and what is in them.
void giveToLearner(const Sandbox& sandbox) {
    fs::permissions(sandbox.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), testing::learnerUser, testing::learnerGroup), 0)
            << entry.path();
    ASSERT_EQ(::chown(sandbox.path().c_str(), testing::learnerUser, testing::learnerGroup), 0);
}

// The program, started by the learner rather than by the system's administrator.
const std::vector<std::string> asLearner = {"--reuid=" + std::to_string(testing::learnerUser),
                                            "--regid=" + std::to_string(testing::learnerGroup),
                                            "--clear-groups", "--", TONEMOOR_EXECUTABLE};

// A learner (not the system's administrator, whom no permission stops) whose data folder they
// may not open, or may not write: every start says so in a box that names the folder and what
// is wrong with it, and ends once answered, so no two copies ever run on it and no lesson is
// offered whose result could not be saved. Nothing in the folder changes.
TEST(OneCopyPerDataRoot, ADataFolderTheLearnerCannotOpenOrWriteIsSaidInABoxAndNoCopyRuns) {
    TONEMOOR_SKIP_UNLESS_ABLE_TO_ACT_AS_LEARNER();
    const testing::VirtualDisplay display("1920x1080x24");
    struct Case {
        const char* name;
        fs::perms mode;
        const char* picture;
    };
    constexpr fs::perms readAndSearch = fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"unreadable (mode 000)", fs::perms::none, "start-unusable-data-000.png"},
        {"only searchable (mode 111)", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
         "start-unusable-data-111.png"},
        {"read-only (mode 555)", readAndSearch, "start-unusable-data-555.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        testing::writeFile(root / "learning.store", "the learner's history");
        giveToLearner(sandbox);
        fs::permissions(root, c.mode);
        const auto before = testing::timedSnapshot(root);
        const auto environment = testing::programEnvironment(display, sandbox, root);

        // Two starts, one after the other, as a learner tries again while the first box shows.
        testing::WindowWatcher watcher(display.name());
        ChildProcess first("/usr/bin/setpriv", asLearner, environment);
        const auto firstBox = watcher.waitForWindow("Tonemoor", 60s, first.pid());
        ASSERT_TRUE(firstBox.has_value()) << "no box: " << first.errorsSoFar();
        ChildProcess second("/usr/bin/setpriv", asLearner, environment);
        const auto secondBox = watcher.waitForWindow("Tonemoor", 60s, second.pid());
        ASSERT_TRUE(secondBox.has_value()) << "no box: " << second.errorsSoFar();
        const QImage picture = watcher.captureSettled(*secondBox, 10s);
        EXPECT_TRUE(picture.save(QString::fromStdString((testing::outputFolder() / c.picture).string())));
        for (ChildProcess* program : {&first, &second}) {
            const std::string said = program->errorsSoFar();
            EXPECT_NE(said.find("tonemoor: the learning data in \"" + root.string() +
                                "\" cannot be opened or written by this copy, so Tonemoor does not start"),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
        }
        for (const auto& [program, box] : {std::pair{&first, *firstBox}, std::pair{&second, *secondBox}}) {
            watcher.requestClose(box);
            const auto result = program->waitFor(60s);
            ASSERT_TRUE(result.has_value()) << "a copy ran on behind its box";
            EXPECT_EQ(result->signal, 0);
            EXPECT_EQ(result->exitCode, 1) << result->errors;
        }
        fs::permissions(root, fs::perms::owner_all);
        EXPECT_EQ(testing::timedSnapshot(root), before) << "the data changed";
    }
}

// A data folder the learner may write holding a store they may not: the start says which file
// and what to do in the same box as for the folder, and ends once answered, rather than offer
// lessons whose results would fail to save. Nothing in the folder changes but the lock file
// every start leaves.
TEST(OneCopyPerDataRoot, AStoreTheLearnerCannotWriteIsNamedInTheBoxAndNoCopyRuns) {
    TONEMOOR_SKIP_UNLESS_ABLE_TO_ACT_AS_LEARNER();
    const testing::VirtualDisplay display("1920x1080x24");
    constexpr fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> spoil;
        const char* named;
    };
    const auto toRoot = [](const fs::path& item) { ASSERT_EQ(::chown(item.c_str(), 0, 0), 0) << item; };
    const Case cases[] = {
        {"read-only (mode 444)",
         [](const fs::path& root) { fs::permissions(root / "learning.store", readOnly); }, "learning.store"},
        {"owned by root", [&](const fs::path& root) { toRoot(root / "learning.store"); }, "learning.store"},
        {"owned by root with its log and index",
         [&](const fs::path& root) {
             for (const char* name : {"learning.store", "learning.store-wal", "learning.store-shm"})
                 toRoot(root / name);
         },
         "learning.store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        testing::writeFile(root / "learning.store", "the learner's history");
        testing::writeFile(root / "learning.store-wal", "");
        testing::writeFile(root / "learning.store-shm", "");
        giveToLearner(sandbox);
        c.spoil(root);
        const auto before = testing::timedSnapshot(root);

        testing::WindowWatcher watcher(display.name());
        ChildProcess start("/usr/bin/setpriv", asLearner,
                           testing::programEnvironment(display, sandbox, root));
        const auto box = watcher.waitForWindow("Tonemoor", 60s, start.pid());
        ASSERT_TRUE(box.has_value()) << "no box: " << start.errorsSoFar();
        ASSERT_TRUE(start.waitForErrorText("Permission denied", 60s)) << start.errorsSoFar();
        const std::string said = start.errorsSoFar();
        EXPECT_NE(
            said.find(
                "cannot be opened or written by this copy, so Tonemoor does not start: The file \u201c" +
                (root / c.named).string() + "\u201d cannot be read and written."),
            std::string::npos)
            << said;
        if (std::string(c.name) == "read-only (mode 444)") {
            const QImage picture = watcher.captureSettled(*box, 10s);
            EXPECT_TRUE(picture.save(
                QString::fromStdString((testing::outputFolder() / "start-unusable-store-444.png").string())));
        }
        watcher.requestClose(*box);
        const auto result = start.waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "a copy ran on behind its box";
        EXPECT_EQ(result->exitCode, 1) << result->errors;
        auto after = testing::timedSnapshot(root);
        after.erase(std::string(DataRoot::lockName));
        EXPECT_EQ(after, before) << "the data changed";
    }
}

// A test root that is a link to nowhere, or round in a loop, is told in the same box as such a
// data folder, not on standard error alone; nothing is made at the link's end.
TEST(OneCopyPerDataRoot, ATestRootBehindABrokenLinkIsSaidInABox) {
    const testing::VirtualDisplay display("1920x1080x24");
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "a loop" : "a link to nowhere");
        const Sandbox sandbox;
        const fs::path root = sandbox.path() / "root";
        fs::create_symlink(loop ? root : sandbox.path() / "unplugged" / "root", root);
        testing::WindowWatcher watcher(display.name());
        ChildProcess start(TONEMOOR_EXECUTABLE, {}, testing::programEnvironment(display, sandbox, root));
        const auto box = watcher.waitForWindow("Tonemoor", 60s, start.pid());
        ASSERT_TRUE(box.has_value()) << "no box: " << start.errorsSoFar();
        EXPECT_NE(start.errorsSoFar().find("(TONEMOOR_TEST_ROOT) cannot be created"), std::string::npos)
            << start.errorsSoFar();
        const QImage picture = watcher.captureSettled(*box, 10s);
        EXPECT_TRUE(picture.save(QString::fromStdString(
            (testing::outputFolder() / (loop ? "start-test-root-loop.png" : "start-test-root-nowhere.png"))
                .string())));
        watcher.requestClose(*box);
        const auto result = start.waitFor(60s);
        ASSERT_TRUE(result.has_value()) << "the program ran on behind its box";
        EXPECT_EQ(result->exitCode, 1) << result->errors;
        EXPECT_FALSE(fs::exists(sandbox.path() / "unplugged"));
        EXPECT_TRUE(fs::is_symlink(root));
    }
}

// The box for a data folder a start cannot use: the folder, what is wrong with it in the
// learner's words with the system's own after them, what to do, and one answer.
TEST(OneCopyPerDataRoot, TheBoxForAnUnusableDataFolderSaysWhatIsWrongAndWhatToDo) {
    const fs::path root = "/home/learner/.local/share/Tonemoor";
    struct Case {
        StartRefusal::Unusable problem;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {{root, EACCES, "The folder could not be locked."},
         {"\u201c" + root.string() +
              "\u201d cannot be opened or written with your permissions (Permission denied)",
          "Give yourself permission to read and write it"}},
        {{root, EROFS, "The folder cannot be written."},
         {"\u201c" + root.string() + "\u201d is on a disk that can only be read (Read-only file system)",
          "Make that disk writable"}},
        {{root, ENOENT, "The folder is a link that leads to no folder."},
         {"\u201c" + root.string() + "\u201d is a link to a place that does not exist", "Connect that disk"}},
        {{root, ELOOP, "The folder is a link that leads to no folder."},
         {"\u201c" + root.string() + "\u201d is a link that leads round in a loop", "Remove the link"}},
        {{root / "learning.store", EACCES, "The file cannot be read and written.", true},
         {"Your learning data is kept in \u201c" + root.string() + "\u201d.",
          "The file \u201c" + (root / "learning.store").string() +
              "\u201d cannot be opened or written with your permissions (Permission denied)",
          "Give yourself permission to read and write it"}},
        {{root.parent_path(), ENOTDIR, "The folder could not be created."},
         {"Your learning data is kept in \u201c" + root.string() + "\u201d.",
          "Something that is not a folder is in the way at \u201c" + root.parent_path().string() + "\u201d",
          "Move it aside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem.systemCode);
        const auto box = StartRefusal::unusableBox(root, c.problem);
        EXPECT_EQ(box->windowTitle(), "Tonemoor");
        EXPECT_EQ(box->text(), "Tonemoor cannot use the folder that holds your learning data.");
        const std::string detail = box->informativeText().toStdString();
        for (const std::string& part : c.says)
            EXPECT_NE(detail.find(part), std::string::npos) << detail;
        EXPECT_EQ(detail.find("database"), std::string::npos) << detail;
        // A file holds the learner's work: it is never to be moved out of the way.
        if (c.problem.isFile) {
            EXPECT_EQ(detail.find("aside"), std::string::npos) << detail;
        }
        EXPECT_EQ(PlatformWords::otherPlatformWord(detail), std::nullopt);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->escapeButton(), box->buttons().front());
        EXPECT_NE(StartRefusal::unusableLine(root, c.problem).find(c.problem.description), std::string::npos);
    }

    // Where the system offers no locks, the start runs, and says once that it cannot keep a
    // second copy out.
    const auto unguarded = StartRefusal::unguardedBox(root);
    EXPECT_EQ(unguarded->text(), "Tonemoor cannot keep a second copy out of your learning data.");
    const std::string detail = unguarded->informativeText().toStdString();
    EXPECT_NE(detail.find("\u201c" + root.string() + "\u201d"), std::string::npos) << detail;
    EXPECT_NE(detail.find("only once at a time"), std::string::npos) << detail;
    EXPECT_EQ(PlatformWords::otherPlatformWord(detail), std::nullopt);
    ASSERT_EQ(unguarded->buttons().size(), 1);
    EXPECT_NE(StartRefusal::unguardedLine(root, "No locks available").find("No locks available"),
              std::string::npos);
}

} // namespace
} // namespace tonemoor
