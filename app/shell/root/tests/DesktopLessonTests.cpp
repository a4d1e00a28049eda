// The lessons of world 0 and the pages in the real main window on a virtual display, with clicks
// and keys the X server makes (its click counting, its key events, its event times): a quick
// double or triple press of the lesson's primary button, or of a control that puts another in its
// place, is one press, a press acts only on the step the learner has seen, and the keyboard focus
// stays with the learner through saving, step changes, lessons that open and close and pages that
// open in place of others, never passing to the toolbar, the sidebar or nothing.

#include "app/lesson/LessonStageHost.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/root/tests/ProgramScreens.h"
#include "app/stores/Sqlite.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/DoubleClick.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/Presses.h"
#include "app/testing/VirtualDisplay.h"
#include "app/ui/design/Appearance.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDialog>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <functional>
#include <future>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::Program;
using testing::runEventsUntil;
using tonemoor::testing::DesktopInput;
namespace KeySym = tonemoor::testing::KeySym;

const std::string beginning = "a50.curriculum.beginning";

std::string keyOf(const std::string& lessonID) {
    return PracticeSessionController::lessonKey(beginning, lessonID, testing::shippedVersion(beginning));
}

std::string nameOf(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : "(nothing)";
}

// Where the focus is, with the part of the window around it that the learner must never find it
// in: the toolbar or the sidebar.
std::string placeOf(const QWidget* widget) {
    for (const QWidget* part = widget; part; part = part->parentWidget())
        if (part->objectName() == "main-toolbar" || part->objectName() == "sidebar")
            return part->objectName().toStdString() + " / " + nameOf(widget);
    return nameOf(widget);
}

// A press of the primary button: where it is made (the lesson, after so many presses from its
// start) and what one press puts in place.
struct Press {
    const char* title;
    const char* lessonID;
    int after;
    const char* nextTitle;
    const char* nextStep;
};

const Press nextLesson{"Next lesson", "w00_welcome", 2, "Continue", "panel_tour"};
const Press checkedThis{"I checked this", "w00_power_volume", 1, "I checked this", "read_display"};
const Press triedThis{"I tried this", "w00_welcome", 1, "Next lesson", "done"};
const Press continueOn{"Continue", "w00_power_volume", 0, "I checked this", "power_on"};

// Pictures of the window at the default and the minimum size, for a person to look at.
void savePictures(Program& p, const std::string& name) {
    p.savePictures("DesktopLesson." +
                       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                   name);
}

class DesktopLesson : public ::testing::Test {
protected:
    // The program on fresh data (the lessons given taken before it starts), its window active.
    Program& start(const std::vector<const char*>& taken = {}) {
        program.reset();
        data = std::make_unique<testing::TemporaryFolder>();
        for (const char* lessonID : taken)
            testing::seedLessonTaken(data->path(), clock.now(), beginning, lessonID);
        program = std::make_unique<Program>(data->path(), clock, defaults);
        program->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&program->window()));
        input = std::make_unique<DesktopInput>();
        return *program;
    }

    // The program on fresh data showing the welcome, or after it the power lesson, moved on from
    // its first step by `presses` clicks of the primary button.
    Program& open(const std::string& lessonID, int presses = 0) {
        Program& p = start();
        p.root().openLesson(keyOf("w00_welcome"));
        p.settle();
        EXPECT_NE(p.player(), nullptr);
        if (lessonID != "w00_welcome") {
            for (int i = 0; i < nextLesson.after; ++i)
                p.clickPrimary();
            waitForTitle(nextLesson.title);
            p.clickPrimary();
            EXPECT_EQ(p.model().key(), keyOf(lessonID));
        }
        for (int i = 0; i < presses && p.player(); ++i)
            p.clickPrimary();
        return p;
    }

    // The program on fresh data at Home; its "Continue", which opens the first lesson.
    QAbstractButton* startAtHome() {
        Program& p = start();
        p.root().setSelection(Destination::home);
        p.settle();
        return p.window().findChild<QAbstractButton*>("home-hero-action");
    }

    // The program with the button of `press` on screen, seen by the learner.
    Program& openAt(const Press& press) {
        Program& p = open(press.lessonID, press.after);
        waitForTitle(press.title);
        return p;
    }

    // Waits until the button reads `title` and takes presses, and lets the learner see it.
    void waitForTitle(const QString& title) {
        Program& p = *program;
        runEventsUntil([&] { return p.primaryTitle() == title && primary()->isEnabled(); });
        ASSERT_EQ(p.primaryTitle(), title);
        ASSERT_TRUE(primary()->isEnabled());
        p.settle();
        p.window().repaint();
    }

    QAbstractButton* primary() { return program->player()->actionBar()->primaryButton(); }

    // The lesson and the step two presses of the primary button lead to from `press`, each on
    // what the learner has seen.
    std::pair<std::string, std::string> whereTwoPressesLead(const Press& press) {
        Program& reference = openAt(press);
        if (HasFatalFailure())
            return {};
        reference.clickPrimary();
        waitForTitle(press.nextTitle);
        reference.clickPrimary();
        return {reference.player() ? reference.model().key() : "(none)",
                reference.player() ? reference.currentStep() : "(none)"};
    }

    // The program at the first-notes lesson's step with the keys, where the layout above them waits
    // to be confirmed.
    void openAtTheKeys() {
        Program& p = open("w00_power_volume");
        ASSERT_FALSE(HasFatalFailure());
        // Through the power lesson, then past the cable and the two checks to the keys.
        for (const char* title :
             {"Continue", "I checked this", "I checked this", "I checked this", "I checked this",
              "Next lesson", "Continue", "I checked this", "I checked this"}) {
            ASSERT_NO_FATAL_FAILURE(waitForTitle(title));
            p.clickPrimary();
        }
        runEventsUntil([&] { return p.currentStep() == "hello_keys"; });
        ASSERT_EQ(p.currentStep(), "hello_keys");
        p.settle();
    }

    void focusOn(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        widget->setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return widget->hasFocus(); });
        ASSERT_TRUE(widget->hasFocus()) << nameOf(widget);
    }

    // Everything the server has made so far handled, and what it started finished.
    void deliver() {
        input->deliver(*program->window().windowHandle());
        program->settle();
    }

    // `press` acted once: what it put in place waits to be seen, and nothing else took a press.
    void expectOnePress(const Press& press) {
        Program& p = *program;
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.currentStep(), press.nextStep);
        EXPECT_EQ(p.primaryTitle(), press.nextTitle);
        for (const LearningEvidence& record : p.stored())
            EXPECT_NE(record.stepID, std::optional<std::string>(press.nextStep))
                << "nothing is confirmed unseen";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no sheet opened";
    }

    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
    // The program goes before its data folder.
    std::unique_ptr<testing::TemporaryFolder> data;
    std::unique_ptr<Program> program;
    std::unique_ptr<DesktopInput> input;
};

TEST_F(DesktopLesson, ATripleClickOnThePrimaryButtonIsOnePress) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    for (const Press& press : {nextLesson, checkedThis}) {
        SCOPED_TRACE(press.title);
        openAt(press);
        ASSERT_FALSE(HasFatalFailure());
        // The first click acts, and what it puts in place is on screen before the other two: the
        // toolkit still counts them into the same triple click, as it does on a quick machine.
        input->click(*primary());
        deliver();
        ASSERT_NO_FATAL_FAILURE(waitForTitle(press.nextTitle));
        const testing::DoubleClickInterval interval(60'000);
        input->click(*primary(), 2, 80);
        deliver();
        expectOnePress(press);
    }
}

TEST_F(DesktopLesson, ReturnTwiceOnNextLessonIsOnePress) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    struct Case {
        const char* name;
        bool onTheFrame; // Return on the frame, which presses the primary, or on the button
    };
    const Case cases[] = {
        {"on the focused button, 60 ms apart", false},
        {"on the frame, 60 ms apart", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program& p = openAt(nextLesson);
        ASSERT_FALSE(HasFatalFailure());
        focusOn(c.onTheFrame ? static_cast<QWidget*>(p.player()->workspace()) : primary());
        input->key(KeySym::returnKey);
        input->key(KeySym::returnKey, 0, 60);
        deliver();
        expectOnePress(nextLesson);
    }
}

// A learner who knows the way strikes Return again half a second or more after the first, without
// waiting for the program to paint what the first put in place: the second is a press on it, also
// when the program is busy and paints late, and when the result the first made is still being saved
// (at a lesson's end, the next lesson is known only once the saved result has been read back).
TEST_F(DesktopLesson, ADeliberateSecondReturnActsOnWhatTheFirstPutInPlacePaintedOrNot) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    struct Case {
        const Press& press;
        int apart;          // milliseconds between the two strokes
        bool keptUnpainted; // the window paints nothing from the first stroke until the second is handled
        bool saveHeld;      // the store takes the first stroke's result only once the second is handled
    };
    const Case cases[] = {
        {nextLesson, 500, false, false}, {checkedThis, 600, false, false}, {continueOn, 600, false, false},
        {continueOn, 700, false, false}, {nextLesson, 550, true, false},   {checkedThis, 500, true, false},
        {checkedThis, 600, false, true}, {triedThis, 650, true, true},     {triedThis, 550, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press.title) + ", " + std::to_string(c.apart) + " ms apart" +
                     (c.keptUnpainted ? ", unpainted between" : "") + (c.saveHeld ? ", saved after" : ""));
        const auto [lesson, step] = whereTwoPressesLead(c.press);
        ASSERT_FALSE(HasFatalFailure());

        Program& p = openAt(c.press);
        ASSERT_FALSE(HasFatalFailure());
        focusOn(primary());
        std::promise<void> letStoreGo;
        std::future<void> storeHeld;
        if (c.saveHeld)
            storeHeld = p.store().withConnectionForTesting(
                [goes = letStoreGo.get_future().share()](SqliteConnection&) { goes.wait(); });
        // What the server has made so far handled, without waiting for a save the store holds.
        const auto handled = [&] {
            if (!c.saveHeld)
                return deliver();
            input->deliver(*p.window().windowHandle());
            QApplication::processEvents();
        };
        // The first a while after any stroke before, so that it begins a gesture of its own.
        input->key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        if (c.keptUnpainted) {
            // The program takes the first and does what it asks, then is busy painting nothing
            // until the second has been made.
            p.window().setUpdatesEnabled(false);
            handled();
            input->key(KeySym::returnKey, 0, c.apart);
            input->waitForServer();
        } else {
            input->key(KeySym::returnKey, 0, c.apart);
        }
        handled();
        if (c.saveHeld) {
            EXPECT_TRUE(p.state().isSaving()) << "the second stroke came while the result was saved";
            letStoreGo.set_value();
            storeHeld.get();
        }
        p.window().setUpdatesEnabled(true);
        p.settle();
        // The press held over the save acts once what it acts on is known.
        runEventsUntil([&] { return p.player() && p.model().key() == lesson && p.currentStep() == step; });
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.model().key(), lesson);
        EXPECT_EQ(p.currentStep(), step);
    }
}

// Home's "Continue" opens the first lesson in the window the learner has before them, over a few
// turns of the program: a second Return struck deliberately after the first is a press on the
// lesson's own "Continue", also when the program meets both strokes before the lesson is there.
TEST_F(DesktopLesson, ADeliberateSecondReturnAfterHomesContinueActsOnTheLessonItOpens) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    // Where Home's "Continue" and then the lesson's lead, each pressed on what the learner sees.
    std::string lesson;
    std::string step;
    {
        auto* hero = startAtHome();
        ASSERT_NE(hero, nullptr);
        Program& reference = *program;
        reference.click(hero);
        ASSERT_NO_FATAL_FAILURE(waitForTitle(continueOn.title));
        reference.clickPrimary();
        lesson = reference.model().key();
        step = reference.currentStep();
    }
    for (const int apart : {560, 580, 600}) {
        SCOPED_TRACE(std::to_string(apart) + " ms apart");
        auto* hero = startAtHome();
        ASSERT_NE(hero, nullptr);
        Program& p = *program;
        focusOn(hero);
        p.window().repaint();
        // Both made before the program handles either, as on a machine that held it back.
        input->key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input->key(KeySym::returnKey, 0, apart);
        input->waitForServer();
        deliver();
        runEventsUntil([&] { return p.player() && p.model().key() == lesson && p.currentStep() == step; });
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.model().key(), lesson);
        EXPECT_EQ(p.currentStep(), step) << "the focus on " << placeOf(QApplication::focusWidget());
    }
}

// A sheet opens in a window of its own, which the window system gives the keyboard only once the
// window manager has made it active. Return on a control that opens one, and Return struck again
// deliberately once the sheet was shown, while the keys still went to the window it blocks, is a
// press on the sheet's focus, not a key lost; Return struck twice quickly opens the sheet alone.
TEST_F(DesktopLesson, AReturnStruckAfterASheetWasShownActsOnItBeforeItHasTheKeyboard) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    // A control that opens a sheet: how to bring it on screen, and the sheet it opens.
    struct Opener {
        const char* name;
        std::function<void(Program&)> show;
        const char* control;
        std::function<QDialog*(Program&)> sheet;
    };
    const Opener openers[] = {
        {"Content library", [](Program&) {}, "sidebar-content-library",
         [](Program& p) { return p.window().sheets()->contentLibrary(); }},
        {"Your MIDI files",
         [](Program& p) {
             p.root().setSelection(Destination::pieces);
             p.settle();
         },
         "open-midi-files", [](Program& p) { return p.window().sheets()->midiFiles(); }},
        {"Start / continue practising", [](Program& p) { testing::curatedDetail(p); }, "curated-detail-start",
         [](Program& p) { return p.window().sheets()->curatedPractice(); }},
        {"the programme", [](Program&) {}, "toolbar-programme",
         [](Program& p) { return p.window().sheets()->programme(); }},
    };
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    for (const Opener& opener : openers) {
        for (const bool deliberate : {true, false}) {
            SCOPED_TRACE(std::string(opener.name) + (deliberate ? ", deliberately" : ", quickly"));
            Program& p = start();
            opener.show(p);
            auto* control = p.window().findChild<QWidget*>(opener.control);
            ASSERT_NE(control, nullptr);
            ASSERT_NO_FATAL_FAILURE(focusOn(control));
            p.window().repaint();
            const testing::Presses presses;
            // The first a while after any stroke before, so that it begins a gesture of its own.
            input->key(KeySym::returnKey, 0, interval + 100);
            if (!deliberate)
                input->key(KeySym::returnKey, 0, 60);
            deliver();
            QDialog* sheet = opener.sheet(p);
            ASSERT_NE(sheet, nullptr) << "the sheet never opened";
            runEventsUntil([&] { return sheet->isVisible() && sheet->focusWidget(); });
            ASSERT_NE(sheet->focusWidget(), nullptr);
            if (!deliberate) {
                EXPECT_EQ(presses.pressed, std::vector<std::string>{opener.control})
                    << "one quick gesture, one press";
                continue;
            }
            sheet->repaint();
            const std::string focus = nameOf(sheet->focusWidget());
            // The keyboard on the main window, as before the window manager has moved it on.
            testing::WindowWatcher(std::getenv("DISPLAY"))
                .bringToFront(static_cast<std::uint32_t>(p.window().winId()));
            // Struck once the sheet was shown, more than the double-click interval after the first.
            input->key(KeySym::returnKey, 0, interval + 180);
            input->waitForServer();
            deliver();
            // Handed to the sheet, it comes back from the window system after what the server had made.
            runEventsUntil([&] { return presses.pressed.size() >= 2; });
            EXPECT_EQ(presses.pressed, (std::vector<std::string>{opener.control, focus}))
                << "the key went nowhere";
        }
    }
}

// While a screen reader listens, the toolkit's bridge holds each key back, asks the reader whether
// it takes it and then hands the window a copy: the strokes are still told apart by the server's
// times. Return twice 60 ms apart is one press; a second Return after the double-click interval,
// made before the program painted what the first put in place, is a press of its own.
TEST_F(DesktopLesson, WithAScreenReaderListeningReturnTwiceIsOnePressAndADeliberateSecondIsTwo) {
    if (!tonemoor::testing::onVirtualDisplayWithAccessibilityBus())
        return;
    ProgramAccessibility::install();
    testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    bus.listen();
    // What the server has made so far handled, the keys the bridge held among it.
    const auto handled = [&] {
        input->deliver(*program->window().windowHandle());
        bus.waitForKeys();
        program->settle();
    };
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    {
        SCOPED_TRACE("60 ms apart");
        openAt(nextLesson);
        ASSERT_FALSE(HasFatalFailure());
        focusOn(primary());
        // The program's first strokes, in a long double-click interval: a server the machine's
        // load holds back still makes them one gesture.
        const testing::DoubleClickInterval longInterval(60'000);
        input->key(KeySym::returnKey);
        input->key(KeySym::returnKey, 0, 60);
        handled();
        expectOnePress(nextLesson);
        EXPECT_EQ(QApplication::focusWidget(), primary()) << nameOf(QApplication::focusWidget());
    }
    for (const Press& press : {nextLesson, checkedThis}) {
        SCOPED_TRACE(std::string(press.title) + ", " + std::to_string(interval + 150) +
                     " ms apart, unpainted between");
        const auto [lesson, step] = whereTwoPressesLead(press);
        ASSERT_FALSE(HasFatalFailure());
        Program& p = openAt(press);
        ASSERT_FALSE(HasFatalFailure());
        focusOn(primary());
        input->key(KeySym::returnKey, 0, interval + 100);
        // The program takes the first and does what it asks, then paints nothing until the second
        // has been made.
        p.window().setUpdatesEnabled(false);
        handled();
        input->key(KeySym::returnKey, 0, interval + 150);
        input->waitForServer();
        handled();
        p.window().setUpdatesEnabled(true);
        p.settle();
        ASSERT_NE(p.player(), nullptr);
        EXPECT_EQ(p.model().key(), lesson);
        EXPECT_EQ(p.currentStep(), step);
    }
}

TEST_F(DesktopLesson, TheFocusStaysOnThePrimaryButtonThroughSavingAndStepChanges) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    for (const Press& press : {continueOn, checkedThis, triedThis}) {
        SCOPED_TRACE(press.title);
        Program& p = openAt(press);
        ASSERT_FALSE(HasFatalFailure());
        focusOn(primary());
        input->key(KeySym::returnKey);
        deliver();
        ASSERT_NO_FATAL_FAILURE(waitForTitle(press.nextTitle));
        EXPECT_EQ(p.currentStep(), press.nextStep);
        EXPECT_EQ(nameOf(QApplication::focusWidget()), "workspace-primary");
        EXPECT_EQ(QApplication::focusWidget(), primary());
        if (std::string(press.title) == checkedThis.title)
            savePictures(p, "after-a-save");
    }
}

TEST_F(DesktopLesson, ALessonThatOpensTakesTheFocusOnItsPrimaryButtonAndOneThatClosesGivesItToThePage) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;

    // "Next lesson": the next lesson's button has the focus.
    {
        Program& p = openAt(nextLesson);
        ASSERT_FALSE(HasFatalFailure());
        focusOn(primary());
        input->key(KeySym::returnKey);
        deliver();
        expectOnePress(nextLesson);
        EXPECT_EQ(QApplication::focusWidget(), primary());
        savePictures(p, "after-next-lesson");
    }

    // The home page's "Continue" opens the first lesson with the focus on its button; "Lessons"
    // closes it, and the page it leads to takes the focus on its first control.
    auto* continueButton = startAtHome();
    ASSERT_NE(continueButton, nullptr);
    Program& p = *program;
    focusOn(continueButton);
    input->key(KeySym::returnKey);
    deliver();
    ASSERT_NE(p.player(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), primary());

    // A while later: the focus given meanwhile is no key of the learner's.
    focusOn(p.player()->findChild<QAbstractButton*>("workspace-close"));
    input->key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    deliver();
    ASSERT_EQ(p.player(), nullptr);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), "learn-journey-segment");
}

// The layout above the keys confirmed by keyboard hands the focus on to where the learner acts
// next, the lesson's button, not to "Changed?" in Confirm's place; it stays there as the take
// ends and the stage goes.
TEST_F(DesktopLesson, ConfirmingTheLayoutHandsTheFocusToThePrimaryButtonWhereItStaysAsTheTakeEnds) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(openAtTheKeys());
    Program& p = *program;
    focusOn(p.player()->findChild<QWidget*>("layout-confirm"));
    input->key(KeySym::space);
    deliver();
    ASSERT_EQ(QApplication::focusWidget(), primary()) << nameOf(QApplication::focusWidget());

    for (const std::uint8_t pitch : {60, 64, 67})
        p.tap(pitch);
    ASSERT_NO_FATAL_FAILURE(waitForTitle("Next lesson"));
    EXPECT_EQ(nameOf(QApplication::focusWidget()), "workspace-primary");
    EXPECT_EQ(QApplication::focusWidget(), primary());
}

// "Play again" hides as the new run starts: the focus goes to the new run's button, not on along
// the window to the toolbar's "Fluency & recall", where the next key would open its sheet. And a
// quick double Return on it is one press: the second stroke presses nothing the first put there.
TEST_F(DesktopLesson, PlayAgainHandsTheFocusToTheNewRunsButtonAndADoubleReturnOnItIsOnePress) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    enum class How { returnKey, click, returnTwice };
    const std::pair<How, const char*> cases[] = {
        {How::returnKey, "Return"}, {How::click, "a click"}, {How::returnTwice, "Return twice, 60 ms apart"}};
    for (const auto& [how, name] : cases) {
        SCOPED_TRACE(name);
        Program& p = openAt(nextLesson);
        ASSERT_FALSE(HasFatalFailure());
        auto* programme = p.window().findChild<QAbstractButton*>("toolbar-programme");
        ASSERT_TRUE(programme && programme->isVisible())
            << "the toolbar's button is there to catch the focus";
        QAbstractButton* playAgain = p.player()->playAgainButton();
        ASSERT_TRUE(playAgain->isVisible());
        if (how == How::click) {
            input->click(*playAgain);
        } else {
            focusOn(playAgain);
            input->key(KeySym::returnKey);
            if (how == How::returnTwice)
                input->key(KeySym::returnKey, 0, 60);
        }
        deliver();
        ASSERT_NO_FATAL_FAILURE(waitForTitle("Continue"));
        EXPECT_EQ(p.currentStep(), p.model().inputs().lesson.steps.front().id)
            << "the run starts again, once";
        EXPECT_EQ(placeOf(QApplication::focusWidget()), "workspace-primary");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no sheet opened";
        // The next Return, a while later, presses what the learner sees.
        input->key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        deliver();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_NE(p.currentStep(), p.model().inputs().lesson.steps.front().id);
    }
}

// Confirm gives way to "Changed?" in its place and the focus goes on to the lesson's button: the
// second stroke of a quick double Return presses neither, so the confirmation stands and the step
// waits.
TEST_F(DesktopLesson, ADoubleReturnOnTheLayoutsConfirmConfirmsOnce) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(openAtTheKeys());
    Program& p = *program;
    const QString title = primary()->text();
    focusOn(p.player()->findChild<QWidget*>("layout-confirm"));
    input->key(KeySym::returnKey);
    input->key(KeySym::returnKey, 0, 60);
    deliver();
    EXPECT_TRUE(p.a50().service->confirmedPanelMapping().has_value()) << "the confirmation stands";
    EXPECT_EQ(placeOf(QApplication::focusWidget()), "workspace-primary");
    EXPECT_EQ(primary()->text(), title) << "the lesson's button was pressed";
    EXPECT_EQ(p.currentStep(), "hello_keys");
    auto* changed = p.player()->findChild<QWidget*>("layout-changed");
    ASSERT_NE(changed, nullptr);
    EXPECT_TRUE(changed->isVisible());
}

// A world row opens the world, or the Learn page, in the page's place: the focus goes to the
// first control of what opened (a Learn card's world, in the card's place: its first lesson),
// never to nothing, and the next Tab goes on from there to a control that says what it is, never
// to the page's frame; on a Home row's page, not starting over at the sidebar.
TEST_F(DesktopLesson, ReturnOnAWorldRowLeavesTheFocusOnWhatOpened) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    struct Case {
        Destination page;
        const char* prefix; // the rows' names begin so
        const char* world;  // the row's accessible name; empty: the first row
        const char* opened; // where the focus goes, if in a part of the page
    };
    const Case cases[] = {
        {Destination::home, "home-world-", "First notes", nullptr},
        {Destination::home, "home-world-", "Colour and space", nullptr},
        {Destination::learn, "journey-world-", "", "journey-world-detail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + c.world);
        Program& p = start();
        p.root().setSelection(c.page);
        p.settle();
        QAbstractButton* row = nullptr;
        for (auto* button : p.window().findChildren<QAbstractButton*>())
            if (button->objectName().startsWith(c.prefix) && button->isVisible() &&
                (!*c.world || button->accessibleName() == c.world)) {
                row = button;
                break;
            }
        ASSERT_NE(row, nullptr);
        focusOn(row);
        input->key(KeySym::returnKey);
        deliver();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing focused";
        EXPECT_TRUE(focus->isVisible() && (focus->focusPolicy() & Qt::TabFocus)) << placeOf(focus);
        EXPECT_EQ(placeOf(focus), nameOf(focus));
        if (c.opened) {
            auto* opened = p.window().findChild<QWidget*>(c.opened);
            ASSERT_NE(opened, nullptr);
            EXPECT_TRUE(opened->isAncestorOf(focus)) << nameOf(focus);
        }
        input->key(KeySym::tab);
        deliver();
        QWidget* next = QApplication::focusWidget();
        ASSERT_NE(next, nullptr) << "nothing focused";
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(next), nullptr) << "the page's frame: " << placeOf(next);
        QAccessibleInterface* said = QAccessible::queryAccessibleInterface(next);
        EXPECT_TRUE(said && !said->text(QAccessible::Name).isEmpty()) << placeOf(next) << " says no name";
        if (!c.opened) {
            EXPECT_EQ(placeOf(next), nameOf(next));
        }
    }
}

// "Try it" after the example moves on to a timed take that waits for the A50's layout to be
// confirmed: its button cannot be pressed until then, so the focus goes to the layout above the
// keys, a control that says what it is and shows the focus, not to a part of the screen that
// does neither.
TEST_F(DesktopLesson, TryItBeforeATimedTakeLeavesTheFocusOnTheLayoutToConfirm) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    // The application's look, whose ring a focused control shows.
    Appearance::applyLight(*qApp);
    // Five fingers builds on world 0 and on middle C.
    Program& p = start({"w00_welcome", "w00_power_volume", "w00_usb_connection", "w00_hear_both",
                        "w00_layout_check", "w01_find_middle_c"});
    p.root().openLesson(keyOf("w01_five_fingers"));
    p.settle();
    ASSERT_NE(p.player(), nullptr);
    ASSERT_NO_FATAL_FAILURE(p.jumpTo("updown_listen"));
    ASSERT_FALSE(p.a50().service->confirmedPanelMapping());
    // The example heard to its end.
    ASSERT_NO_FATAL_FAILURE(waitForTitle("Listen"));
    p.clickPrimary();
    MetronomeAudioCheck& audio = p.practice().audio();
    runEventsUntil([&] { return audio.isRunning() && !audio.isPreparing() && audio.endHostTime(); });
    ASSERT_TRUE(audio.endHostTime());
    clock.advanceTo(*audio.endHostTime() + 200'000'000);
    runEventsUntil([&] { return !audio.isRunning(); });
    ASSERT_NO_FATAL_FAILURE(waitForTitle("Try it"));

    // A learner at the keyboard: Tab, then the focus on "Try it".
    input->key(KeySym::tab);
    deliver();
    focusOn(primary());
    input->key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    deliver();
    ASSERT_EQ(p.currentStep(), "updown_play");
    ASSERT_FALSE(primary()->isEnabled()) << "the take waits for the layout";
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing focused";
    EXPECT_TRUE(focus->isVisible() && (focus->focusPolicy() & Qt::TabFocus)) << placeOf(focus);
    EXPECT_TRUE(p.player()->stage()->isAncestorOf(focus)) << placeOf(focus);
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(focus);
    EXPECT_TRUE(said && !said->text(QAccessible::Name).isEmpty()) << placeOf(focus) << " says no name";
    // Its ring: the control pictured with the focus and again once the focus has left it.
    testing::FocusStop stop{focus, nameOf(focus), {}, {}, focus->grab().toImage(), {}, {}, {}};
    p.player()->workspace()->setFocus(Qt::OtherFocusReason);
    p.settle();
    stop.unfocused = focus->grab().toImage();
    EXPECT_TRUE(testing::showsFocus(stop)) << placeOf(focus) << " shows no focus";
}

} // namespace
} // namespace tonemoor
