// The lesson player's widgets offscreen over the real model: they show what the model says,
// update in place, carry the revision of what was on screen, and name every control.

#include "app/lesson/InstalledLessonView.h"
#include "app/lesson/LessonPracticeTools.h"
#include "app/lesson/LessonStageHost.h"
#include "app/lesson/LessonTeachingPanel.h"
#include "app/lesson/LessonTexts.h"
#include "app/lesson/tests/LessonScreenFixture.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/testing/AccessibilityBus.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/DoubleClick.h"
#include "app/testing/FocusWalk.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/a50/A50PanelGuide.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/Popover.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "app/ui/toolkit/WholeLines.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

class LessonPlayer : public LessonScreenFixture {
protected:
    explicit LessonPlayer(const std::function<void(ContentPack&)>& adjust = withTeachingSteps)
        : LessonScreenFixture(adjust) {}

    void show() {
        ASSERT_NO_FATAL_FAILURE(openPlayer());
        view = std::make_unique<InstalledLessonView>(
            *model, PracticeEnvironment{*a50.service, display, accessibility, lesson.clock}, &announcer);
        view->resize(1280, 860);
        view->show();
        settle();
    }
    // What a turn of the event loop delivers: the coalesced change and the widgets' update.
    void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    QAbstractButton* primary() const { return view->actionBar()->primaryButton(); }
    // The timed phrase started from its primary button, the layout confirmed.
    void startThePhrase() {
        confirmLayout();
        jumpTo("play-phrase");
        settle();
        primary()->click();
        settle();
        MetronomeAudioCheck& audio = lesson.controller.audio();
        ASSERT_TRUE(audio.isRunning()) << audio.status();
    }

    InMemoryPreferenceStore defaults;
    DisplaySettings display{defaults};
    AccessibilityPreferences accessibility;
    RecordingAnnouncer announcer;
    std::unique_ptr<InstalledLessonView> view;
};

constexpr const char* fingersOnTheKeys =
    "Rest your right thumb on middle C and let the other fingers fall on the next "
    "white keys. Play the highlighted notes one at a time, as slowly as you like; "
    "the lesson waits for each key before it lights the next one. Keep your wrist "
    "loose and your fingers curved.";

// The wait step with instructions of its own.
class WithInstructions : public LessonPlayer {
protected:
    explicit WithInstructions(const std::string& instructions) {
        for (StepDefinition& step : lesson.pack.lessons.front().steps)
            if (step.id == "find-melody")
                step.instructions = instructions;
    }
};

// Instructions that fill the teaching area of a small window.
class LongInstructions : public WithInstructions {
protected:
    LongInstructions() : WithInstructions(fingersOnTheKeys) {}
};

TEST_F(LongInstructions, AtTheSmallestWindowTheWrongKeyFeedbackComesIntoView) {
    ASSERT_NO_FATAL_FAILURE(show());
    view->resize(760, 520);
    jumpTo("find-melody");
    settle();
    QLabel* feedback = view->teaching()->waitFeedbackLabel();
    const QString before = feedback->text();
    a50.press(50, 1.0);
    a50.release(50, 1.1);
    settle();
    settle();
    ASSERT_TRUE(feedback->isVisible());
    ASSERT_NE(feedback->text(), before) << "the wrong key is told";
    // The whole line lies in what the teaching area shows, without the learner scrolling.
    QWidget* viewport = feedback->parentWidget();
    while (viewport && !qobject_cast<QScrollArea*>(viewport->parentWidget()))
        viewport = viewport->parentWidget();
    ASSERT_NE(viewport, nullptr);
    const QRect line(feedback->mapTo(viewport, QPoint(0, 0)), feedback->size());
    EXPECT_TRUE(viewport->rect().contains(line)) << line.y() << " in " << viewport->height();
    const std::filesystem::path folder = std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / "LessonPlayer";
    std::filesystem::create_directories(folder);
    view->grab().save(QString::fromStdString((folder / "wrong-key-760x520.png").string()));
}

// Whether all of `widget` is on screen inside `top`: no ancestor clips any of it.
bool wholeInside(const QWidget* widget, const QWidget* top) {
    for (const QWidget* up = widget; up && up != top; up = up->parentWidget()) {
        const QWidget* parent = up->parentWidget();
        if (!parent)
            return false;
        if (!parent->rect().contains(QRect(widget->mapTo(parent, QPoint(0, 0)), widget->size())))
            return false;
    }
    return true;
}

void savePicture(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / "LessonPlayer";
    std::filesystem::create_directories(folder);
    widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}

std::string sizeName(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

TEST_F(LessonPlayer, ATimedTakeTellsWhatBecameOfANoteAtEverySizeWithoutMovingTheKeys) {
    ASSERT_NO_FATAL_FAILURE(show());
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        view->resize(size);
        ASSERT_NO_FATAL_FAILURE(startThePhrase());
        MetronomeAudioCheck& audio = lesson.controller.audio();
        FallingPracticeView* falling = view->stage()->fallingView();
        ASSERT_NE(falling, nullptr);
        FallingStageCanvas* canvas = falling->canvas();
        const auto keysTop = [&] { return canvas->mapTo(view.get(), canvas->keyboardRect().topLeft()).y(); };
        const int before = keysTop();

        // Nothing is played: the first note passes, and the take says so while it goes on.
        for (int i = 0; i < 600 && audio.isRunning() && !audio.liveFeedback(); ++i) {
            lesson.clock.advance(std::chrono::milliseconds(50));
            settle();
        }
        ASSERT_TRUE(audio.isRunning());
        ASSERT_TRUE(audio.liveFeedback());
        // The stage shows it on its next frame.
        lesson.clock.advance(std::chrono::milliseconds(20));
        settle();
        auto* line = falling->findChild<QWidget*>("falling-feedback");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible()) << sizeName(size);
        EXPECT_TRUE(wholeInside(line, view.get())) << sizeName(size);
        const int actionsTop = view->workspace()->actions()->parentWidget()->geometry().top();
        EXPECT_LE(line->mapTo(view.get(), QPoint(0, line->height())).y(), actionsTop) << sizeName(size);
        EXPECT_EQ(keysTop(), before) << sizeName(size);
        savePicture(*view, "timed-take-feedback-" + sizeName(size));
        audio.stop(true);
        settle();
    }
}

// The spoken description of the key that plays `pitch` under the default layout.
QString keyReading(FallingPracticeView& falling, int pitch) {
    auto* reading = falling.findChild<A50KeyboardDiagramView*>("falling-keyboard-reading");
    QAccessibleInterface* keyboard = reading ? QAccessible::queryAccessibleInterface(reading) : nullptr;
    if (!keyboard || keyboard->childCount() != 37)
        return QStringLiteral("(no keyboard)");
    return keyboard->child(pitch - 48)->text(QAccessible::Name);
}

TEST_F(LessonPlayer, DuringATimedTakeTheKeyOfTheNoteOnTheHitLineReadsAsExpectedNow) {
    ASSERT_NO_FATAL_FAILURE(show());
    confirmLayout();
    jumpTo("play-phrase");
    model->setShowTargets(true); // a performance hides them unless the learner shows them
    settle();
    primary()->click();
    settle();
    MetronomeAudioCheck& audio = lesson.controller.audio();
    ASSERT_TRUE(audio.isRunning()) << audio.status();
    FallingPracticeView* falling = view->stage()->fallingView();
    ASSERT_NE(falling, nullptr);
    const auto expected = [&](int pitch) { return keyReading(*falling, pitch).contains("expected now"); };
    // The count-in: the first note has not reached the line.
    settle();
    EXPECT_FALSE(expected(60)) << keyReading(*falling, 60).toStdString();

    // The phrase at 120 bpm: C4, D4, E4 and F4 for a beat each.
    struct Moment {
        double beat;
        int expected;
    };
    for (const Moment m : {Moment{0.25, 60}, Moment{1.5, 62}, Moment{2.25, 64}, Moment{3.5, 65}}) {
        SCOPED_TRACE(m.beat);
        ASSERT_TRUE(audio.beatZeroHostTime());
        lesson.clock.advanceTo(*audio.beatZeroHostTime() + static_cast<HostTime>(m.beat * 500'000'000));
        settle();
        ASSERT_TRUE(audio.isRunning());
        for (const int pitch : {60, 62, 64, 65})
            EXPECT_EQ(expected(pitch), pitch == m.expected) << keyReading(*falling, pitch).toStdString();
    }
    // A key held on the line reads as both.
    a50.pressAt(65, lesson.clock.hostTime());
    lesson.clock.advance(std::chrono::milliseconds(20)); // the next frame
    settle();
    EXPECT_TRUE(keyReading(*falling, 65).endsWith(", expected now, held"))
        << keyReading(*falling, 65).toStdString();
}

TEST_F(LessonPlayer, NextNotesStartWithTheKeyTheWaitStepAsksForNow) {
    ASSERT_NO_FATAL_FAILURE(show());
    confirmLayout();
    jumpTo("find-melody");
    settle();
    FallingPracticeView* falling = view->stage()->fallingView();
    ASSERT_NE(falling, nullptr);
    auto* next = falling->findChild<QLabel*>("falling-next-notes");
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->isVisible());
    EXPECT_EQ(next->text(), QStringLiteral("Next notes: C4 \u00B7 D4 \u00B7 E4"));

    // Each found key moves the line on with the lit key: the melody's notes follow one another
    // without a gap, so the one just found still sounds when the next is asked for.
    struct Found {
        std::uint8_t pitch;
        int asked;
        const char* line;
        const char* spoken; // how the line's accessible value begins
    };
    double at = 1.0;
    for (const Found found : {Found{60, 62, "Next notes: D4 \u00B7 E4", "D4 at bar 1, beat 2"},
                              Found{62, 64, "Next notes: E4", "E4 at bar 1, beat 3"}}) {
        SCOPED_TRACE(found.line);
        a50.press(found.pitch, at);
        a50.release(found.pitch, at + 0.1);
        at += 1.0;
        settle();
        ASSERT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{found.asked}));
        EXPECT_EQ(next->text(), QString::fromUtf8(found.line));
        EXPECT_TRUE(next->accessibleDescription().startsWith(found.spoken))
            << next->accessibleDescription().toStdString();
        EXPECT_TRUE(keyReading(*falling, found.asked).contains("expected now"));
    }
}

TEST_F(LessonPlayer, EscapeInAWaitStepSaysWhereThePlayingWasThatItStoppedAndLightsNoKeyUntilItGoesOn) {
    ASSERT_NO_FATAL_FAILURE(show());
    confirmLayout(); // the notes fall onto the keys
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        view->resize(size);
        jumpTo("find-melody");
        settle();
        ASSERT_FALSE(model->player().stage.expectedPitches.empty());
        view->activateWindow();
        view->workspace()->setFocus();
        QTest::keyClick(view->workspace(), Qt::Key_Escape);
        settle();
        settle();
        ASSERT_EQ(state().run()->state(), LessonRunState::paused);
        EXPECT_EQ(primary()->text(), "Start again");
        QLabel* line = view->teaching()->waitFeedbackLabel();
        EXPECT_TRUE(line->isVisible()) << sizeName(size);
        EXPECT_EQ(line->text(), "This step is stopped, so the keys do not count. Press Start again to find "
                                "its notes from the first one.");
        EXPECT_TRUE(wholeInside(line, view.get())) << sizeName(size);
        EXPECT_TRUE(model->player().stage.expectedPitches.empty()) << "a lit key would count for nothing";
        savePicture(*view, "wait-step-stopped-" + sizeName(size));

        // The way on that the line names: the keys count again, from the first note.
        primary()->click();
        settle();
        EXPECT_EQ(state().run()->state(), LessonRunState::attempting);
        EXPECT_EQ(model->player().stage.expectedPitches, (std::set<std::int64_t>{60}));
        a50.press(60, 1.0);
        a50.release(60, 1.1);
        settle();
        EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{62}));
    }
}

// The learner's keyboard on a real display: keys the X server makes, to the focused window.
void typeEscape(InstalledLessonView& view) {
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.workspace()->setFocus();
    tonemoor::testing::DesktopInput input;
    input.key(tonemoor::testing::KeySym::escape);
    input.deliver(*view.windowHandle());
}

TEST_F(LessonPlayer, EscapeInATimedTakeOrItsCountInSaysTheTakeStoppedAndHowToGoOn) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(show());
    MetronomeAudioCheck& audio = lesson.controller.audio();
    const char* const moments[] = {"count-in", "take"};
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        for (const std::string moment : moments) {
            SCOPED_TRACE(moment + " at " + sizeName(size));
            view->resize(size);
            ASSERT_NO_FATAL_FAILURE(startThePhrase());
            // Into the take: the first note has passed the line.
            for (int i = 0; moment == "take" && i < 600 && audio.isRunning() && !audio.liveFeedback(); ++i) {
                lesson.clock.advance(std::chrono::milliseconds(50));
                settle();
            }
            ASSERT_TRUE(audio.isRunning());
            ASSERT_EQ(audio.liveFeedback().has_value(), moment == "take");
            ASSERT_NO_FATAL_FAILURE(typeEscape(*view));
            settle();
            ASSERT_EQ(state().run()->state(), LessonRunState::paused);
            EXPECT_FALSE(audio.isRunning());
            EXPECT_EQ(primary()->text(), "Start again");
            QLabel* line = view->teaching()->waitFeedbackLabel();
            EXPECT_TRUE(line->isVisible());
            EXPECT_EQ(line->text(),
                      "This take was stopped, so the keys do not count. Press Start again to play "
                      "it from the beginning after four clicks.");
            EXPECT_TRUE(wholeInside(line, view.get()));
            savePicture(*view, "timed-take-stopped-in-the-" + moment + "-" + sizeName(size));

            // The way on that the line names: a new take, from its count-in, and the line has gone.
            primary()->click();
            settle();
            EXPECT_TRUE(audio.isRunning());
            EXPECT_EQ(state().run()->state(), LessonRunState::attempting);
            EXPECT_FALSE(line->isVisible());
            audio.stop(true);
            settle();
        }
    }
}

TEST_F(LessonPlayer, AWaitingStepBeforeTheLayoutIsConfirmedSaysItsKeysShowOnceItIs) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(show());
    QLabel* helper = view->actionBar()->helperLabel();
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        SCOPED_TRACE(sizeName(size));
        view->resize(size);
        jumpTo("find-melody");
        settle();
        settle();
        // The step listens, and its keyboard shows no note, name or key: the line beside its
        // button says why.
        EXPECT_TRUE(primary()->isEnabled());
        EXPECT_TRUE(helper->isVisible());
        EXPECT_EQ(helper->text(), "Confirm the A50 layout above the keys to see their names, the falling "
                                  "notes and the keys you press.");
        EXPECT_TRUE(wholeInside(helper, view.get()));
        savePicture(*view, "wait-step-layout-unconfirmed-" + sizeName(size));
    }
    // Confirmed, the keys show and the line tells the step's speed again.
    confirmLayout();
    settle();
    EXPECT_EQ(helper->text(), "100% · 90 BPM · Your turn");
    EXPECT_TRUE(model->player().stage.mappingConfirmed);
}

// A first paragraph of five lines or so in the smallest window's teaching area.
class LongerInstructions : public WithInstructions {
protected:
    LongerInstructions()
        : WithInstructions(
              std::string(fingersOnTheKeys) +
              " When a key is wrong, the lesson names the right one below and lights it again, so "
              "look down at the keys and try once more. Nothing is timed here: take a breath "
              "between the notes if you need to.") {}
};

TEST_F(LongerInstructions, TheTeachingAreaShowsTheInstructionsInWholeLinesWithAWayToReadOn) {
    ASSERT_NO_FATAL_FAILURE(show());
    for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
        view->resize(size);
        // Come to the step from the one before, as the learner does.
        jumpTo("hear-it");
        settle();
        jumpTo("find-melody");
        settle();
        settle();
        auto* area = view->workspace()->findChild<QScrollArea*>("workspace-teaching");
        ASSERT_NE(area, nullptr);
        QLabel* instructions = nullptr;
        for (QLabel* label : view->teaching()->stepRows()->findChildren<QLabel*>())
            if (label->text().startsWith("Rest your right thumb"))
                instructions = label;
        ASSERT_NE(instructions, nullptr);
        ASSERT_TRUE(instructions->isVisible());

        // Each line of the paragraph is wholly shown or wholly hidden, and the first ones show.
        QImage picture(instructions->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        instructions->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect shown = WholeLines::shownRect(area);
        const int offset = instructions->mapTo(area->viewport(), QPoint(0, 0)).y();
        const std::vector<WholeLines::Line> lines = WholeLines::inkLines(picture);
        ASSERT_GE(lines.size(), 3u);
        std::size_t whole = 0;
        for (const WholeLines::Line& line : lines) {
            const int top = line.top + offset;
            const int bottom = line.bottom + offset;
            const bool in = top >= shown.top() && bottom <= shown.bottom() + 1;
            const bool out = top > shown.bottom() || bottom <= shown.top();
            EXPECT_TRUE(in || out) << sizeName(size) << ": rows " << top << " to " << bottom << " cut at "
                                   << shown.top() << " to " << shown.bottom();
            whole += in;
        }
        EXPECT_GE(whole, 2u) << sizeName(size);
        EXPECT_GE(lines.front().top + offset, shown.top())
            << sizeName(size) << ": the paragraph is read from its start";
        // What is not shown can be scrolled to.
        if (whole < lines.size()) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << sizeName(size);
        }
        savePicture(*view, "instructions-" + sizeName(size));
    }
}

// At the smallest window the instructions run past the strip: Tab reaches the strip, which
// shows the focus, and the arrow and page keys scroll it rather than move the focus on.
TEST_F(LongerInstructions, AtTheSmallestWindowTheInstructionsScrollFromTheKeyboard) {
    if (!onVirtualDisplay())
        return;
    ASSERT_NO_FATAL_FAILURE(show());
    view->resize(760, 520);
    jumpTo("hear-it");
    settle();
    jumpTo("find-melody");
    settle();
    settle();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* area = view->workspace()->findChild<QScrollArea*>("workspace-teaching");
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the instructions are longer than the strip";
    DesktopInput input;
    const auto deliver = [&] {
        input.deliver(*view->windowHandle());
        settle();
    };
    for (int tab = 0; tab < 40 && QApplication::focusWidget() != area; ++tab) {
        input.key(KeySym::tab);
        deliver();
    }
    ASSERT_EQ(QApplication::focusWidget(), area) << "Tab reaches the instructions";
    EXPECT_FALSE(area->accessibleName().isEmpty());
    savePicture(*view, "instructions-focused-760");

    struct Move {
        std::uint32_t key;
        bool onwards;
    };
    for (const Move move : {Move{KeySym::down, true}, Move{KeySym::pageDown, true}, Move{KeySym::up, false},
                            Move{KeySym::pageUp, false}}) {
        const int before = bar->value();
        input.key(move.key);
        deliver();
        if (move.onwards)
            EXPECT_GT(bar->value(), before) << move.key;
        else
            EXPECT_LT(bar->value(), before) << move.key;
        EXPECT_EQ(QApplication::focusWidget(), area) << "the focus stays on the instructions";
    }
    EXPECT_EQ(model->player().actionBar.title, primary()->text().toStdString()) << "no key pressed anything";

    // It shows the focus as the other controls do: its picture changes as the focus leaves
    // (for a control outside it, which scrolls nothing).
    FocusStop stop{area, "workspace-teaching", {}, {}, area->grab().toImage(), {}, {}, {}};
    primary()->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_NE(QApplication::focusWidget(), area);
    stop.unfocused = area->grab().toImage();
    EXPECT_TRUE(showsFocus(stop));
}

// Two reading steps in a row: "Continue" moves on to a button of the same name.
class TwoReadingSteps : public LessonPlayer {
protected:
    TwoReadingSteps()
        : LessonPlayer([](ContentPack& pack) {
              withTeachingSteps(pack);
              StepDefinition second = step("find-c", StepType::instruction);
              second.instructions = "Rest your thumb on middle C.";
              auto& steps = pack.lessons.front().steps;
              steps.insert(steps.begin() + 1, second);
          }) {}
};

// The focus stays on a button of the same name, so a screen reader says nothing of its own:
// the new step's instruction is announced, once.
TEST_F(TwoReadingSteps, ANewStepUnderAButtonOfTheSameNameAnnouncesItsInstructionOnce) {
    ASSERT_NO_FATAL_FAILURE(show());
    view->activateWindow();
    primary()->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(primary()->text(), "Continue");
    const auto instructions = [&] {
        return std::count_if(announcer.announcements.begin(), announcer.announcements.end(),
                             [](const RecordingAnnouncer::Announcement& said) {
                                 return said.text == "Rest your thumb on middle C.";
                             });
    };
    EXPECT_EQ(instructions(), 0);
    primary()->click();
    settle();
    settle();
    ASSERT_EQ(model->state().run()->currentStep()->id, "find-c");
    ASSERT_EQ(primary()->text(), "Continue");
    EXPECT_TRUE(primary()->hasFocus());
    EXPECT_EQ(instructions(), 1);
    // Refreshes of the same step say nothing more.
    settle();
    EXPECT_EQ(instructions(), 1);
}

// As the main window opens a lesson: the player shows and takes the focus with no run behind it,
// and the run's first step comes a moment later. A screen reader comes to the focus once the new
// screen's events are through and reads the primary's name as it is by then; the learner hears
// the first step's action once, not again as news, so one Return is enough.
TEST_F(LessonPlayer, ALessonOpenedBeforeItsRunNamesTheFirstActionOnce) {
    ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
    const std::optional<LessonRun> run = state().run();
    ASSERT_TRUE(run);
    state().setRun(std::nullopt);
    model = std::make_unique<LessonScreenModel>(lesson.controller, a50.service.get(), inputs(true));
    model->refresh();
    view = std::make_unique<InstalledLessonView>(
        *model, PracticeEnvironment{*a50.service, display, accessibility, lesson.clock}, &announcer);
    view->resize(1280, 860);
    view->show();
    view->activateWindow();
    primary()->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_TRUE(primary()->hasFocus());
    const QString standIn = primary()->text();

    state().setRun(run);
    model->syncPresentedStep();
    model->refresh();
    settle();
    const QString action = primary()->text();
    ASSERT_NE(action, standIn);
    ASSERT_TRUE(primary()->hasFocus());
    // The reader's focus says the name once; nothing announced says it again.
    EXPECT_EQ(std::count_if(announcer.announcements.begin(), announcer.announcements.end(),
                            [&](const auto& said) { return said.text == action; }),
              0);
    // The step's own words are still news.
    const QString instruction = QString::fromStdString(current()->instructions);
    EXPECT_EQ(std::count_if(announcer.announcements.begin(), announcer.announcements.end(),
                            [&](const auto& said) { return said.text == instruction; }),
              1);

    // Once the run has shown, the primary's next name under the focus is news: it is said.
    primary()->click();
    settle();
    settle();
    ASSERT_NE(primary()->text(), action);
    EXPECT_EQ(announcer.announcements.back().text, primary()->text());
}

TEST_F(LessonPlayer, AfterAFailedTakeTheStageStillMarksTheNotesThatWereMissed) {
    ASSERT_NO_FATAL_FAILURE(show());
    ASSERT_NO_FATAL_FAILURE(startThePhrase());
    MetronomeAudioCheck& audio = lesson.controller.audio();
    // Nothing is played: every note of the phrase passes by.
    for (int i = 0; i < 600 && audio.isRunning(); ++i) {
        lesson.clock.advance(std::chrono::milliseconds(100));
        settle();
    }
    ASSERT_FALSE(audio.isRunning());
    settle();
    ASSERT_EQ(currentID(), "play-phrase");
    ASSERT_TRUE(state().visibleResult());
    ASSERT_FALSE(state().visibleResult()->passed);

    FallingPracticeView* falling = view->stage()->fallingView();
    ASSERT_NE(falling, nullptr);
    ASSERT_TRUE(falling->isVisible());
    StageDisplayList list;
    falling->model().renderStage(1000, 300, list);
    const TrackDefinition& phrase = LessonHarness::byID(lesson.pack.tracks, "phrase");
    std::size_t missed = 0;
    for (const TrackNote& note : phrase.notes)
        if (const auto* entry = falling->model().notes().find(note.id);
            entry && entry->live == LiveTargetState::missed)
            ++missed;
    EXPECT_GT(missed, 0u) << "the stage back at the start shows which notes to try again";
}

TEST_F(LessonPlayer, TheButtonsShowTheModelAndTwoClicksOnOneStateActOnce) {
    show();
    EXPECT_EQ(primary()->text(), "Continue");
    EXPECT_EQ(primary()->objectName(), "workspace-primary");
    primary()->click();
    primary()->click(); // before the screen is rebuilt: the revision on it is spent
    EXPECT_EQ(currentID(), "hear-it");
    settle();
    EXPECT_EQ(primary()->text(), "Listen");
    EXPECT_TRUE(view->hearExampleButton()->isHidden());
    // The new step's instruction is said, once; the phase's name alone adds nothing to it.
    const QString instruction = QString::fromStdString(current()->instructions);
    EXPECT_EQ(std::count_if(announcer.announcements.begin(), announcer.announcements.end(),
                            [&](const auto& said) { return said.text == instruction; }),
              1);
    for (const auto& said : announcer.announcements)
        EXPECT_NE(said.text, "Listen. ");
}

TEST_F(LessonPlayer, ADoubleClickIsOnePressThoughItsFirstClickChangedTheButton) {
    show();
    ASSERT_EQ(primary()->text(), "Continue");
    testing::doubleClick(*primary(), [&] { settle(); });
    settle();
    // The first click passed the instruction; the demonstration's "Listen" was not pressed unseen.
    EXPECT_EQ(currentID(), "hear-it");
    EXPECT_EQ(primary()->text(), "Listen");
    EXPECT_FALSE(lesson.controller.audio().isRunning());
    EXPECT_EQ(state().examplePlayedStepID(), std::nullopt);

    // The next double click presses what the learner now sees, once.
    testing::doubleClick(*primary(), [&] { settle(); });
    settle();
    EXPECT_EQ(state().examplePlayedStepID(), "hear-it");
    EXPECT_EQ(currentID(), "hear-it");
}

// A lesson opened on a timed take's result with the layout not confirmed, as one resumed after
// a restart opens: the focus goes to the layout, which names only itself, so the view says, as
// it shows, the result where the learner stands and that the layout waits; once, not again
// when the screen refreshes.
TEST_F(LessonPlayer, ALessonOpenedOnATakesResultSaysItAndThatTheLayoutWaitsAsItShows) {
    ASSERT_NO_FATAL_FAILURE(openPlayer());
    a50.backend.setSources(
        {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
    a50.service->refreshSources();
    jumpTo("play-phrase");
    state().setVisibleResult(LessonVisibleResult{"play-phrase", "Two notes were late.", false, 0.5});
    ASSERT_EQ(player().actionBar.disabledReason,
              std::optional<std::string>(LessonTexts::confirmLayoutToPlay));
    view = std::make_unique<InstalledLessonView>(
        *model, PracticeEnvironment{*a50.service, display, accessibility, lesson.clock}, &announcer);
    view->resize(1280, 860);
    EXPECT_TRUE(announcer.announcements.empty()) << "said before it shows";
    view->show();
    settle();
    settle();
    const QString opening =
        "Try this phrase again. Two notes were late. " + QString(LessonTexts::confirmLayoutToPlay);
    const auto said = [&] {
        return std::count_if(announcer.announcements.begin(), announcer.announcements.end(),
                             [&](const RecordingAnnouncer::Announcement& a) { return a.text == opening; });
    };
    EXPECT_EQ(said(), 1) << (announcer.announcements.empty() ? QString("nothing")
                                                             : announcer.announcements.back().text)
                                .toStdString();
    model->refresh();
    settle();
    EXPECT_EQ(said(), 1);
}

TEST_F(LessonPlayer, ADisabledStartPlayingSaysWhyBesideItAndToAssistiveTechnology) {
    ASSERT_NO_FATAL_FAILURE(show());
    QLabel* helper = view->actionBar()->helperLabel();
    struct Case {
        const char* name;
        bool pluggedIn;
        QString reason;
    };
    const Case cases[] = {
        {"layout not confirmed", true, "Confirm the A50 layout above the keys to start playing."},
        {"no A50", false, "Connect your A50 to start playing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a50.backend.setSources(
            c.pluggedIn ? std::vector<MidiSourceInfo>{MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true,
                                                                     "Yamaha Corporation", std::nullopt}}
                        : std::vector<MidiSourceInfo>{});
        a50.service->refreshSources();
        for (const QSize size : {QSize(1280, 860), QSize(760, 520)}) {
            view->resize(size);
            jumpTo("play-phrase");
            settle();
            settle();
            ASSERT_EQ(primary()->text(), "Start playing");
            ASSERT_FALSE(primary()->isEnabled());
            EXPECT_TRUE(helper->isVisible()) << sizeName(size);
            EXPECT_EQ(helper->text(), c.reason);
            EXPECT_TRUE(wholeInside(helper, view.get())) << sizeName(size);
            EXPECT_EQ(primary()->accessibleDescription(), c.reason);
            savePicture(*view, std::string("start-playing-disabled-") +
                                   (c.pluggedIn ? "layout-" : "no-a50-") + sizeName(size));
        }
    }
    // Once it can start, the line tells the take again and the button needs no excuse.
    a50.backend.setSources(
        {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
    a50.service->refreshSources();
    confirmLayout();
    settle();
    EXPECT_TRUE(primary()->isEnabled());
    EXPECT_EQ(helper->text(), "100% · 120 BPM · Four clicks, then your turn");
    EXPECT_EQ(primary()->accessibleDescription(), QString());
}

TEST_F(LessonPlayer, ThePracticeToolsOpenFromTheirButtonChangeThePassageAndCloseOnEscape) {
    show();
    jumpTo("find-chords");
    settle();
    ASSERT_TRUE(view->practiceToolsButton()->isVisible());
    view->practiceToolsButton()->click();
    settle();
    ASSERT_TRUE(view->practiceToolsPopover()->isOpen());
    QComboBox* passage = view->practiceTools()->passagePicker();
    ASSERT_TRUE(passage->isVisible());
    EXPECT_EQ(passage->count(), 3);
    EXPECT_EQ(passage->itemText(1), "First");
    passage->setCurrentIndex(2);
    emit passage->activated(2);
    settle();
    EXPECT_EQ(state().selectedSectionID(), "second");
    EXPECT_TRUE(view->practiceTools()->wholePhraseButton()->isVisible());

    model->pauseKey(); // Escape closes the tools first
    settle();
    EXPECT_FALSE(view->practiceToolsPopover()->isOpen());
    EXPECT_FALSE(model->showingAttemptOptions());
}

// Return on a popover's button opens it with the keyboard on its first control; a screen reader
// finds that control focused in the popover, a dialog of the application named as its button,
// and after Escape the focus back on the button, the popover gone from the tree.
TEST_F(LessonPlayer, APopoverOpenedFromItsButtonIsADialogWhoseFirstControlHasTheFocusOnTheBus) {
    if (!onVirtualDisplayWithAccessibilityBus())
        return;
    // As the program sets it up.
    ProgramAccessibility::install();
    AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    bus.listen();
    ASSERT_NO_FATAL_FAILURE(show());
    jumpTo("find-chords");
    settle();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    DesktopInput input;
    struct Case {
        const char* button;
        const char* name;
    };
    for (const Case& c :
         {Case{"workspace-options", "Options"}, Case{"lesson-practice-tools", "Practice tools"}}) {
        SCOPED_TRACE(c.button);
        auto* button = view->findChild<QAbstractButton*>(c.button);
        ASSERT_TRUE(button && button->isVisible());
        button->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(button->hasFocus());
        bus.forgetEvents();
        input.key(KeySym::returnKey);
        input.deliver(*view->windowHandle());
        bus.waitForKeys();
        settle();
        QWidget* inside = QApplication::focusWidget();
        ASSERT_NE(inside, nullptr);
        auto* popover = qobject_cast<Popover*>(inside->window());
        ASSERT_NE(popover, nullptr) << "the popover did not take the keyboard";

        const std::optional<BusElement> focused = bus.focused();
        ASSERT_TRUE(focused) << "no element holds the focus on the bus";
        EXPECT_EQ(*focused, AccessibilityBus::elementOf(*inside));
        const QStringList lineage = bus.lineage(*focused);
        ASSERT_GE(lineage.size(), 2);
        EXPECT_TRUE(lineage.last().startsWith("application: ")) << lineage.join(" < ").toStdString();
        EXPECT_EQ(lineage[lineage.size() - 2], QString("dialog: ") + c.name)
            << lineage.join(" < ").toStdString();
        const std::vector<BusElement> windows = bus.children(bus.root());
        EXPECT_NE(std::find(windows.begin(), windows.end(), AccessibilityBus::elementOf(*popover)),
                  windows.end());
        bool told = false;
        for (const BusEvent& event : bus.events())
            told = told || (event.kind == "object:state-changed:focused" && event.detail1 == 1 &&
                            event.source == *focused);
        EXPECT_TRUE(told) << "the focus in the popover was not told";

        input.key(KeySym::escape);
        input.deliver(*view->windowHandle());
        bus.waitForKeys();
        settle();
        ASSERT_FALSE(popover->isVisible());
        EXPECT_EQ(bus.focused(), std::optional(AccessibilityBus::elementOf(*button)));
        const std::vector<BusElement> after = bus.children(bus.root());
        EXPECT_EQ(std::find(after.begin(), after.end(), AccessibilityBus::elementOf(*popover)), after.end());
    }
}

TEST_F(LessonPlayer, TheTeachingColumnUpdatesInPlaceAndKeepsItsDisclosuresOpen) {
    show();
    jumpTo("play-phrase");
    settle();
    LessonTeachingPanel& teaching = *view->teaching();
    teaching.details()->setExpanded(true);
    state().setVisibleResult(LessonVisibleResult{"play-phrase", "Two notes were late.", false, 0.5});
    settle();
    EXPECT_TRUE(teaching.details()->isExpanded());
    EXPECT_TRUE(teaching.resultPanel()->isVisible());
    EXPECT_EQ(teaching.resultPanel()->titleLabel()->text(), "Try this phrase again");
    EXPECT_FALSE(teaching.stepRows()->isVisible());
    EXPECT_TRUE(teaching.visibleTexts().contains("Notes matched: 50%"));

    state().setVisibleResult(std::nullopt);
    settle();
    EXPECT_FALSE(teaching.resultPanel()->isVisible());
    EXPECT_TRUE(teaching.stepRows()->isVisible());
    EXPECT_TRUE(teaching.details()->isExpanded());
}

// The panel step asks for the power button, as the course's first panel lesson does.
class LessonPlayerAtThePowerButton : public LessonPlayer {
protected:
    LessonPlayerAtThePowerButton()
        : LessonPlayer([](ContentPack& pack) {
              withTeachingSteps(pack);
              for (StepDefinition& step : pack.lessons.front().steps)
                  if (step.id == "set-voice")
                      step.hardwareControlID = "power";
          }) {}
};

TEST_F(LessonPlayerAtThePowerButton, APanelStepRingsTheControlItAsksForAsItsGuideDoes) {
    show();
    jumpTo("set-voice");
    settle();
    ASSERT_EQ(view->stage()->kind(), StageContent::Kind::panelDrawing);
    const auto guide = A50ControlGuide::guide("power");
    ASSERT_TRUE(guide);
    EXPECT_EQ(view->stage()->panelView()->drawing(), A50PanelGuide::drawing(*guide));
    EXPECT_EQ(view->stage()->panelView()->drawing().highlight, A50ExplorerTopic::power);
}

// The lesson's closing result step with words of its own.
class LessonPlayerWithClosingWords : public LessonPlayer {
protected:
    static constexpr const char* closingWords = "Middle C is yours now. You will find it without looking.";
    LessonPlayerWithClosingWords()
        : LessonPlayer([](ContentPack& pack) {
              withTeachingSteps(pack);
              for (StepDefinition& step : pack.lessons.front().steps)
                  if (step.id == "wrap-up") {
                      step.instructions = closingWords;
                      step.outcomeSkills = std::vector<std::string>{};
                  }
          }) {}
};

// The last activity confirmed with the focus on the primary: a screen reader hears the lesson's
// end once, as its panel tells it, and the closing words only of a lesson completed. The save
// ends before the host has read the lesson's standing in the course again; until then the
// primary reads as the standing before the save has it ("Continue lesson"), which is untrue for
// a lesson just completed and is not said. Once the standing is read, the primary's name is said
// as it then stands. The focus stays where the learner left it.
TEST_F(LessonPlayerWithClosingWords, AtTheLessonsEndItsClosingWordsAreSaidOnceAndOnlyTheStandingsAction) {
    ASSERT_NO_FATAL_FAILURE(show());
    view->activateWindow();
    const auto standing = [&](bool cleared) {
        model->updateHostInputs(
            true, cleared, cleared ? std::function<void()>([] {}) : std::function<void()>(),
            cleared ? std::nullopt : std::optional<std::string>("set-voice"), std::nullopt,
            lesson.store.get(), lesson.registry, lesson.controller.lessonEvidenceRevision());
    };
    const auto times = [&](const std::function<bool(const QString&)>& heard) {
        return std::count_if(announcer.announcements.begin(), announcer.announcements.end(),
                             [&](const RecordingAnnouncer::Announcement& said) { return heard(said.text); });
    };
    std::string setVoice;
    for (const StepDefinition& step : lesson.lesson().steps)
        if (step.id == "set-voice")
            setVoice = step.instructions;
    ASSERT_FALSE(setVoice.empty());
    const QString completed =
        QString("Lesson complete. Your required activities are complete. Continue when you "
                "are ready, or play again. ") +
        closingWords;
    // A run that ends short names the activity the learner still owes, in the panel's words.
    const QString endedShort = QString::fromStdString(
        "Run finished. One required activity still needs your confirmation. " + setVoice);
    struct Case {
        const char* name;
        bool cleared;       // the standing read after the save
        const char* action; // the primary's name then
        QString end;        // the end as it is said
    };
    for (const Case& c : {Case{"the lesson completed", true, "Next lesson", completed},
                          Case{"an activity still required", false, "Continue lesson", endedShort}}) {
        SCOPED_TRACE(c.name);
        standing(false);
        ASSERT_NO_FATAL_FAILURE(jumpTo("set-voice"));
        settle();
        primary()->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_EQ(primary()->text(), "I checked this");
        announcer.announcements.clear();

        press();
        lesson.waitForSaves();
        lesson.controller.settleCheckpointWrites();
        settle();
        settle();
        ASSERT_TRUE(model->snapshot().atEnd);
        ASSERT_FALSE(state().isSaving());
        ASSERT_EQ(primary()->text(), "Continue lesson") << "the standing from before the save";
        standing(c.cleared);
        settle();
        settle();
        ASSERT_EQ(primary()->text(), c.action);
        ASSERT_TRUE(primary()->hasFocus());

        EXPECT_EQ(times([](const QString& text) { return text == "Continue lesson"; }), c.cleared ? 0 : 1);
        EXPECT_EQ(times([](const QString& text) { return text == "Next lesson"; }), c.cleared ? 1 : 0);
        EXPECT_EQ(times([](const QString& text) {
                      return text.startsWith("Lesson complete. ") && text.contains(closingWords);
                  }),
                  c.cleared ? 1 : 0);
        EXPECT_EQ(times([](const QString& text) { return text.contains(closingWords); }), c.cleared ? 1 : 0)
            << "said once, and only for a completed lesson";
        EXPECT_EQ(times([&](const QString& text) { return text == c.end; }), 1) << "the end told once";
        EXPECT_EQ(times([](const QString& text) {
                      return text.startsWith("Run finished") || text.startsWith("Lesson complete");
                  }),
                  1)
            << "and no other end";
        EXPECT_TRUE(primary()->hasFocus());
    }
}

TEST_F(LessonPlayer, TheStageSwitchesKindAndLightsHeldKeysAtOnce) {
    show();
    jumpTo("set-voice");
    settle();
    EXPECT_EQ(view->stage()->kind(), StageContent::Kind::panelDrawing);
    EXPECT_EQ(view->stage()->current()->accessibleName(), "Yamaha A50 keyboard and physical controls");
    EXPECT_EQ(view->stage()->panelView()->drawing(), A50InstrumentDrawing{}) << "the step names no control";

    jumpTo("wrap-up");
    model->advanceStep(); // the run completes; a lesson that teaches the panel ends on the keyboard
    settle();
    ASSERT_EQ(view->stage()->kind(), StageContent::Kind::keyboard);
    // Without a confirmed layout the keyboard is an illustration: no key is lit by a guess.
    a50.press(64, 1.0);
    EXPECT_TRUE(view->stage()->keyboardView()->diagram().heldPitches.empty());
    a50.release(64, 1.1);

    a50.service->setConfirmedPanelMapping(A50PanelMapping{1, 0});
    settle();
    a50.press(76, 1.2); // E5 sounds from the E4 key with OCTAVE +1
    const A50KeyboardDiagram& diagram = view->stage()->keyboardView()->diagram();
    EXPECT_EQ(diagram.mapping, (A50PanelMapping{1, 0}));
    EXPECT_TRUE(diagram.heldPitches.contains(76));
    a50.release(76, 1.3);
    EXPECT_FALSE(view->stage()->keyboardView()->diagram().heldPitches.contains(76));

    jumpTo("find-melody");
    settle();
    EXPECT_EQ(view->stage()->kind(), StageContent::Kind::falling);
    EXPECT_NE(view->stage()->fallingView(), nullptr);
}

// The global pool ends a thread idle for 30 s, and what that thread laid out goes with it: a
// take paused that long and resumed goes on painting its stage.
TEST_F(LessonPlayer, ATakePausedPastThePoolsIdleTimeResumesAndPaintsItsStage) {
    show();
    confirmLayout();
    jumpTo("play-phrase");
    model->setShowTargets(true); // the notes and their names on the stage
    settle();
    ASSERT_EQ(view->stage()->kind(), StageContent::Kind::falling);
    // The stage as it is now: the player may build it afresh.
    const auto canvas = [&]() -> FallingStageCanvas& { return *view->stage()->fallingView()->canvas(); };
    const auto playFor = [&](double seconds) {
        for (double played = 0; played < seconds; played += 1.0 / 60) {
            lesson.clock.advance(std::chrono::nanoseconds(16'666'667));
            settle();
            canvas().repaint();
        }
    };
    const auto notesShown = [&] {
        const StageDisplayList& list = canvas().displayList();
        return list.items.size() > FallingStagePainter::notesStart(list) + 1;
    };
    press();
    ASSERT_TRUE(lesson.controller.audio().isRunning());
    settle();
    playFor(1); // in the count-in, with the first notes falling
    ASSERT_TRUE(notesShown());

    press(); // Pause
    ASSERT_EQ(state().run()->state(), LessonRunState::paused);
    settle();
    canvas().repaint();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10'000)); // what 30 s idle does to its threads
    lesson.clock.advance(std::chrono::seconds(31));
    canvas().repaint(); // the window shown again over the paused take
    ASSERT_TRUE(notesShown());

    press(); // Start again
    ASSERT_TRUE(lesson.controller.audio().isRunning());
    model->setShowTargets(true); // a fresh take starts with the step's own choice
    settle();
    playFor(0.5);
    EXPECT_TRUE(canvas().isVisible());
    EXPECT_TRUE(notesShown());
}

TEST_F(LessonPlayer, EveryControlHasAnObjectNameAndAnAccessibleName) {
    show();
    for (const char* step : {"intro", "hear-it", "find-chords", "play-phrase", "set-voice"}) {
        jumpTo(step);
        model->setShowingAttemptOptions(true);
        settle();
        // The controls a learner can reach now, in the player and in the open tools.
        std::vector<QWidget*> controls;
        for (QWidget* top :
             {static_cast<QWidget*>(view.get()), static_cast<QWidget*>(view->practiceTools())}) {
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
                if (b->isVisibleTo(top))
                    controls.push_back(b);
            for (QComboBox* c : top->findChildren<QComboBox*>())
                if (c->isVisibleTo(top))
                    controls.push_back(c);
        }
        EXPECT_FALSE(controls.empty());
        for (QWidget* control : controls) {
            EXPECT_FALSE(control->objectName().isEmpty())
                << step << " " << control->metaObject()->className();
            EXPECT_FALSE(control->accessibleName().isEmpty())
                << step << " " << control->objectName().toStdString();
        }
        model->setShowingAttemptOptions(false);
    }
}

} // namespace
} // namespace tonemoor
