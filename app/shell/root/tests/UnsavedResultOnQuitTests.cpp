// A lesson result the disk could not take, in the real main window on a virtual display with the
// X server's own clicks and keys: the learner is told the disk is full and where, and every way
// of closing the window (its close button, Ctrl+Q, Ctrl+W) asks first while the result is in
// memory alone. Keeping Tonemoor open lets the result be saved once space is freed; quitting
// loses it, having said so. Once on a real small disk, filled up.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportView.h"
#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/root/tests/ProgramScreens.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/TestOutput.h"
#include "app/testing/VirtualDisplay.h"
#include "app/workspace/LessonActionBar.h"
#include "core/base/tests/SmallDisk.h"

#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>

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

    // The same with the disk free again once the learner has been told.
    Program& startWithAResultInMemory(const fs::path& folder) {
        Program& p = start(folder);
        const testing::FullFolder full(data);
        const testing::FullStore store(p.store());
        pressWhileFull();
        return p;
    }

    // The close request made, and the question it brings up, with the keyboard in it; the
    // question says what the learner was told of the save.
    QMessageBox* requestClose(const CloseRequest& request, const std::string& told) {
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
        EXPECT_NE(asked->informativeText().toStdString().find(told), std::string::npos)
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
        QPointer<QMessageBox> asked = requestClose(request, *p.state().saveStatus());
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
        Program& p = startWithAResultInMemory(folder.path());
        ASSERT_FALSE(HasFatalFailure());
        QMessageBox* asked = requestClose(request, *p.state().saveStatus());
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

// A signal to quit asks; the learner keeps Tonemoor open, and later asks to quit himself. The
// same signal arriving then is the first of its kind for this question: it asks as the first one
// did, rather than quit at once as if it repeated the one answered minutes ago.
TEST_F(UnsavedResultOnQuit, ASignalAfterAnAnsweredOneAsksAgainRatherThanQuitAtOnce) {
    if (!testing::onVirtualDisplay())
        return;
    testing::TemporaryFolder folder;
    Program& p = start(folder.path());
    const testing::FullFolder full(data);
    const testing::FullStore store(p.store());
    ASSERT_NO_FATAL_FAILURE(pressWhileFull());

    p.window().closeOnRequest("SIGTERM");
    p.settle();
    QPointer<QMessageBox> asked = p.window().sheets()->unsavedResultPrompt();
    ASSERT_TRUE(asked) << "the signal quits without asking";
    activate(*asked);
    input->key(KeySym::returnKey);
    Handled().wait(*input);
    p.settle();
    ASSERT_TRUE(!asked || !asked->isVisible()) << "Tonemoor stays open";
    activate(p.window());

    ASSERT_NE(requestClose(closeRequests[1], *p.state().saveStatus()), nullptr);
    p.window().closeOnRequest("SIGTERM");
    p.settle();
    EXPECT_TRUE(p.window().isVisible()) << "the result was lost on the first signal to this question";
    EXPECT_NE(p.window().sheets()->unsavedResultPrompt(), nullptr);
    EXPECT_FALSE(p.window().quitLosingResults());
    EXPECT_NE(p.practice().resultHeldOnlyInMemory(), std::nullopt) << "the result is still there to retry";
}

// A timed take of the learner's own piece, its result in neither the library nor the retry
// queue's file: the same question, in the words of a take's result.
class UnsavedTakeOnQuit : public UnsavedResultOnQuit {
protected:
    // The program on a fresh folder, the MIDI sheet's player open on a timed take of the right
    // hand of the learner's own piece, the sheet active.
    void openTakePlayer(const fs::path& folder) {
        data = folder;
        program = std::make_unique<Program>(data, clock, defaults);
        openTakePlayer();
    }

    // The same in the program that runs.
    void openTakePlayer() {
        Program& p = *program;
        p.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        p.settle();
        auto* sheet = static_cast<MIDIFilesSheet*>(testing::midiSheet(p, data));
        ASSERT_NE(sheet, nullptr);
        MIDIImportModel& model = sheet->screen()->model();
        ASSERT_TRUE(model.currentSavedID());
        piece = *model.currentSavedID();
        model.chooseArrangementMode(ArrangementMode::fullA50);
        model.choosePracticePart(PracticePart::right);
        model.chooseSessionMode(AssessmentMode::practice);
        p.settle();
        p.click(sheet->findChild<QAbstractButton*>("import-open-player"));
        activate(*sheet);
        input = std::make_unique<DesktopInput>();
    }

    QAbstractButton* takePrimary() {
        QDialog* sheet = program->window().sheets()->midiFiles();
        auto* bar = sheet ? sheet->findChild<LessonActionBar*>() : nullptr;
        return bar ? bar->primaryButton() : nullptr;
    }

    std::size_t savedTakes() {
        const auto results = ImportedMIDILibrary(data / "ImportedMIDI").load(piece).metadata.practiceResults;
        return results ? results->size() : 0;
    }

    // "Start playing" pressed, and the take run to its end on the test's clock, the disk under
    // the data folder full from then on: the learner is told so, and where.
    void takeWhileFull() {
        Program& p = *program;
        fullDisk.emplace(data);
        ASSERT_EQ(takePrimary()->text(), "Start playing");
        click(takePrimary());
        MetronomeAudioCheck& audio = p.practice().audio();
        runEventsUntil([&] { return audio.isRunning() && !audio.isPreparing(); });
        ASSERT_TRUE(audio.isRunning());
        while (audio.isRunning()) {
            clock.advance(std::chrono::milliseconds(100));
            p.settle();
        }
        const std::string told = p.practice().pendingImportQueueIssue().value_or("(nothing said)");
        EXPECT_NE(
            told.find("The disk holding \u201c" + data.string() + "\u201d is full: free some space on it."),
            std::string::npos)
            << told;
        EXPECT_EQ(takePrimary()->text(), "Retry saving");
        EXPECT_EQ(p.practice().pendingImportSaves().size(), 1u);
        EXPECT_EQ(savedTakes(), 0u);
        EXPECT_FALSE(fs::exists(data / PracticeSessionController::retryQueueFileName));
    }

    std::string piece;
    std::optional<testing::FullFolder> fullDisk;
};

TEST_F(UnsavedTakeOnQuit, EachCloseRequestAsksAndKeepingTonemoorOpenLetsTheTakeBeSavedOnce) {
    if (!testing::onVirtualDisplay())
        return;
    for (const CloseRequest& request : closeRequests) {
        SCOPED_TRACE(request.name);
        testing::TemporaryFolder folder;
        ASSERT_NO_FATAL_FAILURE(openTakePlayer(folder.path()));
        ASSERT_NO_FATAL_FAILURE(takeWhileFull());
        Program& p = *program;
        const std::string told = *p.practice().pendingImportQueueIssue();

        QPointer<QMessageBox> asked = requestClose(request, told);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->text().toStdString(), "This practice result is not saved");
        EXPECT_NE(asked->findChild<QAbstractButton*>("unsaved-result-quit"), nullptr);
        input->key(KeySym::returnKey);
        Handled().wait(*input);
        p.settle();
        EXPECT_TRUE(!asked || !asked->isVisible());
        ASSERT_TRUE(p.window().isVisible()) << "Tonemoor stays open";

        // Space freed, the learner's MIDI files again: the sheet retries as it opens, and the take
        // is saved once.
        fullDisk.reset();
        p.root().showMIDIFiles();
        p.settle();
        ASSERT_NE(p.window().sheets()->midiFiles(), nullptr);
        runEventsUntil([&] { return p.practice().pendingImportSaves().empty(); });
        EXPECT_EQ(savedTakes(), 1u);
        EXPECT_FALSE(p.practice().pendingImportQueueIssue()) << *p.practice().pendingImportQueueIssue();

        request.send(p, *input);
        Handled().wait(*input);
        p.settle();
        EXPECT_EQ(p.window().sheets()->unsavedResultPrompt(), nullptr);
        EXPECT_FALSE(p.window().isVisible()) << "nothing is left to lose: the window closes";
        EXPECT_EQ(savedTakes(), 1u) << "saved once";
        program.reset();
    }
}

TEST_F(UnsavedTakeOnQuit, QuittingAfterTheQuestionLosesTheTakeAndEndsTheProgram) {
    if (!testing::onVirtualDisplay())
        return;
    testing::TemporaryFolder folder;
    ASSERT_NO_FATAL_FAILURE(openTakePlayer(folder.path()));
    ASSERT_NO_FATAL_FAILURE(takeWhileFull());
    Program& p = *program;
    QMessageBox* asked = requestClose(closeRequests[0], *p.practice().pendingImportQueueIssue());
    ASSERT_NE(asked, nullptr);
    // The question as the learner sees it, for a person to look at.
    asked->grab().save(QString::fromStdString((testing::outputFolder() / "take-question.png").string()));
    click(asked->findChild<QAbstractButton*>("unsaved-result-quit"));
    runEventsUntil([&] { return !p.window().isVisible(); });
    for (const QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << "the program quits: " << window->objectName().toStdString();
    EXPECT_EQ(savedTakes(), 0u);
    program.reset();
}

// A lesson result and a take's result, both in memory alone: one question names both, and the
// same signal again quits, saying on standard error what was lost.
TEST_F(UnsavedTakeOnQuit, ALessonResultAndATakeAreAskedForTogetherAndASecondSignalLosesBoth) {
    if (!testing::onVirtualDisplay())
        return;
    testing::TemporaryFolder folder;
    Program& p = start(folder.path());
    // The lesson's place stays unwritten, which would otherwise take the result as the disk comes
    // back for the take's piece to be imported.
    fullDisk.emplace(data / LessonCheckpointFiles::folderName);
    {
        const testing::FullStore store(p.store());
        ASSERT_NO_FATAL_FAILURE(pressWhileFull());
    }
    ASSERT_NO_FATAL_FAILURE(openTakePlayer());
    ASSERT_NO_FATAL_FAILURE(takeWhileFull());
    ASSERT_NE(p.practice().resultHeldOnlyInMemory(), std::nullopt);

    p.window().closeOnRequest("SIGTERM");
    p.settle();
    QPointer<QMessageBox> asked = p.window().sheets()->unsavedResultPrompt();
    ASSERT_TRUE(asked) << "the signal quits without asking";
    EXPECT_TRUE(asked->isVisible());
    EXPECT_EQ(asked->text().toStdString(), "These results are not saved");
    auto* quit = asked->findChild<QAbstractButton*>("unsaved-result-quit");
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->text().toStdString(), "Quit and lose these results");
    EXPECT_TRUE(QTest::qWaitForWindowActive(asked)) << "the question is not where the learner is";

    ::testing::internal::CaptureStderr();
    p.window().closeOnRequest("SIGTERM");
    p.settle();
    runEventsUntil([&] { return !p.window().isVisible(); });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(p.window().isVisible());
    EXPECT_TRUE(p.window().quitLosingResults());
    EXPECT_NE(said.find("tonemoor: SIGTERM again: quit with a lesson result and a practice result that could "
                        "not be saved: Could not save the lesson result."),
              std::string::npos)
        << said;
    EXPECT_EQ(savedTakes(), 0u);
    EXPECT_TRUE(p.stored().empty());
    program.reset();
}

// A signal while the learner is in the settings window, or in a sheet, with a result in memory
// alone: the question comes where the learner is, and keeping Tonemoor open leaves the keyboard
// in a window that is there, on a control that is there.
TEST_F(UnsavedResultOnQuit, ASignalWhileTheSettingsOrASheetIsOpenAsksWhereTheLearnerIs) {
    if (!testing::onVirtualDisplay())
        return;
    const struct {
        const char* name;
        std::function<QWidget*(Program&)> open;
    } elsewhere[] = {
        {"the settings window",
         [](Program& p) {
             p.window().showSettings();
             p.settle();
             return p.window().settingsWindow();
         }},
        {"the content library sheet",
         [](Program& p) {
             p.root().showContentLibrary();
             p.settle();
             return p.window().sheets()->contentLibrary();
         }},
    };
    for (const auto& c : elsewhere) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        Program& p = startWithAResultInMemory(folder.path());
        ASSERT_FALSE(HasFatalFailure());
        QWidget* other = c.open(p);
        ASSERT_NE(other, nullptr);
        activate(*other);

        p.window().closeOnRequest("SIGTERM");
        p.settle();
        QPointer<QMessageBox> asked = p.window().sheets()->unsavedResultPrompt();
        ASSERT_TRUE(asked) << "the signal quits without asking";
        EXPECT_TRUE(asked->isVisible());
        EXPECT_TRUE(QTest::qWaitForWindowActive(asked)) << "the question is not where the learner is";
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)", "unsaved-result-keep-open");

        input->key(KeySym::returnKey);
        Handled().wait(*input);
        p.settle();
        EXPECT_TRUE(!asked || !asked->isVisible());
        ASSERT_TRUE(p.window().isVisible()) << "Tonemoor stays open";
        EXPECT_NE(p.practice().resultHeldOnlyInMemory(), std::nullopt)
            << "the result is still there to retry";
        runEventsUntil([] { return QApplication::activeWindow() && QApplication::focusWidget(); });
        QWidget* active = QApplication::activeWindow();
        focus = QApplication::focusWidget();
        ASSERT_NE(active, nullptr) << "no window has the keyboard";
        ASSERT_NE(focus, nullptr) << "no control has the keyboard";
        EXPECT_TRUE(active->isVisible()) << active->objectName().toStdString();
        EXPECT_TRUE(focus->isVisible() && focus->isEnabled()) << focus->objectName().toStdString();
        program.reset();
    }
}

// The disk itself full: a small file system of the test's own, filled up before the press.
TEST_F(UnsavedResultOnQuit, OnARealFullDiskTheResultIsKeptUntilSpaceIsFreedAndThenSavedOnce) {
    if (!testing::onVirtualDisplay())
        return;
    testing::TemporaryFolder folder;
    testing::SmallDisk disk(folder.path() / "disk");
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
