// A lesson result the disk could not take, in the real main window on a virtual display with the
// X server's own clicks and keys: the learner is told the disk is full and where, and every way
// of closing the window (its close button, Ctrl+Q, Ctrl+W) asks first while the result is in
// memory alone. Keeping Tonemoor open lets the result be saved once space is freed; quitting
// loses it, having said so. Once on a real small disk, filled up.

#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/root/tests/ProgramScreens.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/VirtualDisplay.h"
#include "app/workspace/LessonActionBar.h"

#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::Program;
using testing::runEventsUntil;
using tonemoor::testing::DesktopInput;
namespace KeySym = tonemoor::testing::KeySym;

struct CloseRequest {
    const char* name;
    std::function<void(Program&, DesktopInput&)> send;
};

const CloseRequest closeRequests[] = {
    {"the window's close button",
     [](Program& p, DesktopInput&) {
         tonemoor::testing::WindowWatcher(std::getenv("DISPLAY"))
             .requestClose(static_cast<std::uint32_t>(p.window().winId()));
     }},
    {"Ctrl+Q", [](Program&, DesktopInput& input) { input.key(KeySym::letter('q'), KeySym::control); }},
    {"Ctrl+W", [](Program&, DesktopInput& input) { input.key(KeySym::letter('w'), KeySym::control); }},
};

// Where the test learns that the program has handled what the server made: a window of its own,
// since the main window's may be gone by then.
struct Handled {
    QWindow box;
    Handled() { box.create(); }
    void wait(DesktopInput& input) { input.deliver(box); }
};

// A disk of its own for the data folder, as small as a nearly full one: a file system mounted for
// the test, which only a test run with the right to mount can have.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at_);
        if (::mount("tonemoor-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") != 0)
            problem_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (!problem_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::optional<std::string>& problem() const { return problem_; }

    // Takes up every byte left with one file.
    void fill() {
        const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string block(1 << 16, 'x');
        while (::write(fd, block.data(), block.size()) >= 0) {
        }
        const int error = errno;
        ::close(fd);
        ASSERT_EQ(error, ENOSPC) << std::strerror(error);
    }
    void free() { fs::remove(at_ / "filler"); }

private:
    fs::path at_;
    std::optional<std::string> problem_;
};

class UnsavedResultOnQuit : public ::testing::Test {
protected:
    // The program on `folder`, the welcome lesson at "I tried this", its window active.
    Program& start(const fs::path& folder) {
        data = folder;
        program = std::make_unique<Program>(data, clock, defaults);
        Program& p = *program;
        EXPECT_TRUE(testing::welcomeAtTriedThis(p));
        activate(p.window());
        input = std::make_unique<DesktopInput>();
        return p;
    }

    static void activate(QWidget& window) {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << window.objectName().toStdString();
    }

    QAbstractButton* primary() { return program->player()->actionBar()->primaryButton(); }

    // A click the server makes on `button`, handled with all it set going.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        input->click(*button);
        Handled().wait(*input);
        program->settle();
    }

    // "I tried this" pressed while the disk is full: the learner is told so, and where.
    void pressWhileFull() {
        Program& p = *program;
        click(primary());
        runEventsUntil([&] { return testing::toldTheDiskIsFull(p); });
        ASSERT_TRUE(testing::toldTheDiskIsFull(p)) << p.state().saveStatus().value_or("(nothing said)");
        EXPECT_NE(p.state().saveStatus()->find(
                      "Could not save this lesson's place either. The disk holding \u201c" + data.string() +
                      "\u201d is full"),
                  std::string::npos)
            << *p.state().saveStatus();
        EXPECT_EQ(p.primaryTitle(), "Retry saving");
        const std::vector<LearningEvidence> stored = p.stored();
        EXPECT_TRUE(std::none_of(stored.begin(), stored.end(),
                                 [](const LearningEvidence& e) { return e.lessonID == "w00_welcome"; }))
            << "nothing of the lesson's is in the store";
    }

    // The close request made, and the question it brings up, with the keyboard in it.
    QMessageBox* requestClose(const CloseRequest& request) {
        Program& p = *program;
        request.send(p, *input);
        Handled().wait(*input);
        p.settle();
        QMessageBox* asked = p.window().sheets()->unsavedResultPrompt();
        EXPECT_NE(asked, nullptr) << "the window closes without asking";
        EXPECT_TRUE(p.window().isVisible());
        if (!asked)
            return nullptr;
        EXPECT_TRUE(asked->isVisible());
        EXPECT_NE(asked->informativeText().toStdString().find(*p.state().saveStatus()), std::string::npos)
            << "the question says what is wrong";
        activate(*asked);
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)", "unsaved-result-keep-open");
        return asked;
    }

    // Return on the focused "Keep Tonemoor open", then, with space freed, "Retry saving": the
    // result is saved once, and the window closes without asking.
    void keepOpenAndRetry(const CloseRequest& request, const std::function<void()>& freeSpace) {
        Program& p = *program;
        QPointer<QMessageBox> asked = requestClose(request);
        ASSERT_TRUE(asked);
        input->key(KeySym::returnKey);
        Handled().wait(*input);
        p.settle();
        EXPECT_TRUE(!asked || !asked->isVisible());
        ASSERT_TRUE(p.window().isVisible()) << "Tonemoor stays open";
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.primaryTitle(), "Retry saving");

        freeSpace();
        click(primary());
        runEventsUntil([&] { return p.stored().size() == 1 && !p.state().isSaving(); });
        EXPECT_EQ(p.stored().size(), 1u);
        EXPECT_EQ(p.state().saveStatus(), "Step result saved locally.");
        EXPECT_EQ(p.practice().resultHeldOnlyInMemory(), std::nullopt);

        request.send(p, *input);
        Handled().wait(*input);
        p.settle();
        EXPECT_EQ(p.window().sheets()->unsavedResultPrompt(), nullptr);
        EXPECT_FALSE(p.window().isVisible()) << "nothing is left to lose: the window closes";
        EXPECT_EQ(p.stored().size(), 1u) << "saved once";
    }

    fs::path data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    std::unique_ptr<Program> program;
    std::unique_ptr<DesktopInput> input;
};

TEST_F(UnsavedResultOnQuit, EachCloseRequestAsksAndKeepingTonemoorOpenLetsTheResultBeSavedOnce) {
    if (!testing::onVirtualDisplay())
        return;
    for (const CloseRequest& request : closeRequests) {
        SCOPED_TRACE(request.name);
        testing::TemporaryFolder folder;
        start(folder.path());
        // SQLite's own page limit for the store, a full disk at the file layer for the checkpoints.
        std::optional<testing::FullFolder> fullFolder(std::in_place, data);
        std::optional<testing::FullStore> fullStore(std::in_place, program->store());
        ASSERT_NO_FATAL_FAILURE(pressWhileFull());
        keepOpenAndRetry(request, [&] {
            fullFolder.reset();
            fullStore.reset();
        });
        program.reset();
    }
}

TEST_F(UnsavedResultOnQuit, QuittingAfterTheQuestionLosesTheResultAndEndsTheProgram) {
    if (!testing::onVirtualDisplay())
        return;
    for (const CloseRequest& request : closeRequests) {
        SCOPED_TRACE(request.name);
        testing::TemporaryFolder folder;
        Program& p = start(folder.path());
        {
            const testing::FullFolder full(data);
            const testing::FullStore store(p.store());
            ASSERT_NO_FATAL_FAILURE(pressWhileFull());
        }
        QMessageBox* asked = requestClose(request);
        ASSERT_NE(asked, nullptr);
        click(asked->findChild<QAbstractButton*>("unsaved-result-quit"));
        runEventsUntil([&] { return !p.window().isVisible(); });
        EXPECT_FALSE(p.window().isVisible());
        for (const QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << "the program quits: " << window->objectName().toStdString();
        EXPECT_TRUE(p.stored().empty());
        program.reset();
    }
}

// The disk itself full: a small file system of the test's own, filled up before the press.
TEST_F(UnsavedResultOnQuit, OnARealFullDiskTheResultIsKeptUntilSpaceIsFreedAndThenSavedOnce) {
    if (!testing::onVirtualDisplay())
        return;
    testing::TemporaryFolder folder;
    SmallDisk disk(folder.path() / "disk");
    if (disk.problem())
        GTEST_SKIP() << "no small disk of the test's own can be mounted here (" << *disk.problem()
                     << "); the full disk is tested through the file layer and the store's page limit";
    fs::create_directories(folder.path() / "disk" / "data");
    start(folder.path() / "disk" / "data");
    ASSERT_NO_FATAL_FAILURE(disk.fill());
    ASSERT_NO_FATAL_FAILURE(pressWhileFull());
    keepOpenAndRetry(closeRequests[0], [&] { disk.free(); });
    program.reset();
}

} // namespace
} // namespace tonemoor
