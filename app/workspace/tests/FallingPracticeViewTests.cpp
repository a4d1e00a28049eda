#include "app/workspace/A50LayoutSelector.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/TrackTimingLane.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/FrameClock.h"
#include "core/engine/a50/A50KeyboardLayout.h"
#include "core/engine/assessment/PerformanceEvaluator.h"
#include "core/engine/tests/LiveLineJudge.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tonemoor {
namespace {

using namespace workspacefixtures;
using namespace std::chrono_literals;

// The block drawn on a key, if any.
std::optional<QRectF> blockOnKey(const StageDisplayList& list, int key) {
    const double x = list.width * A50KeyboardLayout::placements()[static_cast<std::size_t>(key)].x + 2;
    for (const StageItem& item : list.items)
        if (item.kind == StageItem::Kind::block && std::abs(item.rect.x() - x) < 1e-6)
            return item.rect;
    return std::nullopt;
}

// A falling view shown in a window 1100 wide, over the fixture's engine and A50.
struct ViewFixture : SurfaceFixture {
    explicit ViewFixture(bool connected = true, TrackDefinition track = enginefixtures::twoBars(),
                         FallingPracticeOptions options = {})
        : SurfaceFixture(connected) {
        view = std::make_unique<FallingPracticeView>(std::move(track), engine(), environment(), options);
        view->resize(1100, 700);
        view->show();
        QApplication::processEvents();
    }

    // Lets queued changes, frames and paints happen.
    void settleView() {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    const StageDisplayList& stage() { return view->canvas()->displayList(); }

    std::unique_ptr<FallingPracticeView> view;
};

TEST(FallingPracticeView, NotesReachTheKeysAtTheirBeatOnTheEnginesClock) {
    ViewFixture fixture;
    fixture.confirm();
    fixture.audio.start(enginefixtures::twoBars());
    ASSERT_TRUE(fixture.engine().isRunning());
    fixture.settleView();
    ASSERT_TRUE(fixture.view->frameClock().isRunning());
    const double H = 320;

    struct Moment {
        double seconds; // after beat zero
        int note;       // n<note> plays pitch 60 + note on key 12 + note at beat <note>
        double bottom;  // of its block, in points
        double top;
    };
    // At 120 bpm a beat lasts 0.5 s and the stage shows 3 s: a note falls 320 points in 3 s.
    const Moment moments[] = {
        {-1.0, 0, H * (1 - 1.0 / 3), H * (1 - 1.5 / 3)}, // during the count-in
        {0.5, 1, H, H * (1 - 0.5 / 3)},                  // n1 reaches the hit line on its beat
        {0.5, 3, H * (1 - 1.0 / 3), H * (1 - 1.5 / 3)},
        {1.2345, 4, H * (1 - 0.7655 / 3), H * (1 - 1.2655 / 3)}, // a late, irregular frame
        {3.5, 7, H, H * (1 - 0.5 / 3)},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(::testing::Message() << m.seconds << " s, note " << m.note);
        fixture.clock().advanceTo(fixture.audio.afterBeatZero(m.seconds));
        fixture.settleView();
        const std::optional<QRectF> block = blockOnKey(fixture.stage(), 12 + m.note);
        ASSERT_TRUE(block);
        EXPECT_NEAR(block->bottom(), m.bottom, 1e-6);
        EXPECT_NEAR(block->top(), m.top, 1e-6);
    }
    // The hit line is the warning colour only during the count-in.
    EXPECT_EQ(fixture.stage().items.back().stroke, StageInk::slate);
}

TEST(FallingPracticeView, TheKeysTheLearnerPlaysToStayPutWhenTheFeedbackLineFirstShows) {
    // As a lesson shows its stage: the layout in one compact row.
    FallingPracticeOptions options;
    options.compactPresentation = true;
    ViewFixture fixture(true, enginefixtures::twoBars(), options);
    fixture.confirm();
    fixture.audio.startScored(enginefixtures::twoBars());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(-0.5));
    fixture.settleView();
    auto* line = fixture.view->findChild<QWidget*>("falling-feedback");
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->isVisible());
    // Only as tall as it needs to be, as a practice surface with little room gives it.
    fixture.view->resize(1100, fixture.view->sizeHint().height());
    fixture.settleView();
    const auto keysTop = [&] {
        FallingStageCanvas* canvas = fixture.view->canvas();
        return canvas->mapTo(fixture.view.get(), canvas->keyboardRect().topLeft()).y();
    };
    const int before = keysTop();

    // The first note is judged: the line shows with its sentence in the middle of the take.
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0));
    fixture.key(true, 60);
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0.2));
    fixture.key(false, 60);
    fixture.engine().tick();
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0.25));
    fixture.settleView();
    ASSERT_TRUE(fixture.engine().liveFeedback());
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(keysTop(), before);
}

TEST(FallingPracticeView, TheLineIsTrueOfWhatTheLearnerJustPlayed) {
    // Takes short enough to be prepared at once, at 120 bpm, played through the simulated A50 with
    // the engine ticking every 0.05 beat, and read off the running view frame by frame. In eleven
    // quarter notes, from beat 9 on, the presses of the notes that have just left the judged window
    // are still in view.
    struct Played {
        std::string name;
        std::vector<TrackNote> notes;
        std::string take;
        unsigned seed;
    };
    // Eleven keys, none played twice.
    const std::vector<TrackNote> scale = linejudge::scale();
    const std::vector<TrackNote> risingScale(scale.begin(), scale.begin() + 11);
    const Played takes[] = {
        {"quarter notes", linejudge::climbing(11, 1, 1), "perfect", 10},
        {"quarter notes", linejudge::climbing(11, 1, 1), "human", 11},
        {"quarter notes", linejudge::climbing(11, 1, 1), "human", 12},
        {"eighth notes", linejudge::climbing(20, 0.5, 0.5), "human", 13},
        {"triads", linejudge::triads(8), "human", 14},
        {"quarter notes", linejudge::climbing(11, 1, 1), "one extra key", 15},
        {"triads", linejudge::triads(8), "a chord's lowest note left out", 16},
        {"quarter notes", linejudge::climbing(11, 1, 1), "at 60 % of the tempo", 17},
        {"eighth notes", linejudge::climbing(20, 0.5, 0.5), "a double tap", 18},
        {"triads", linejudge::triads(8), "every 4th note struck again a fifth to two fifths through it", 19},
        {"quarter notes", linejudge::climbing(11, 1, 1),
         "a stray key long after a note of that key was left out", 20},
        {"quarter notes", linejudge::climbing(11, 1, 1), "the next note's key on the beat", 21},
        {"arpeggios", linejudge::arpeggios(11), "an octave up on the beat", 22},
        {"triads", linejudge::triads(8), "the key of the note that counted just before, on the beat", 23},
        {"eighth notes", linejudge::climbing(20, 0.5, 0.5), "trills", 24},
        {"quarter notes", linejudge::climbing(11, 1, 1), "a bar late", 25},
        {"quarter notes", linejudge::climbing(11, 1, 1), "drifting behind, 60 ms more with every note", 26},
        {"quarter notes", linejudge::climbing(11, 1, 1), "rushing, 40 ms sooner with every note", 27},
        {"eighths over a bass line", linejudge::eighthsOverABass(8), "the right hand 250 ms late", 28},
        {"a scale up", risingScale, "a stray key between notes, of a note five beats on", 29},
        {"quarter notes", linejudge::climbing(11, 1, 1), "a stray key eight beats after a note of that key",
         30},
    };
    const auto kinds = linejudge::takeKinds();
    for (const Played& p : takes) {
        SCOPED_TRACE(p.take + " on " + p.name + ", seed " + std::to_string(p.seed));
        TrackDefinition track = enginefixtures::twoBars();
        track.notes = p.notes;
        double end = 0;
        for (const TrackNote& note : track.notes)
            end = std::max(end, note.startBeat + note.durationBeats);
        track.sections = {{"whole", 0, end}};
        const auto how = std::ranges::find(kinds, p.take, &linejudge::TakeKind::name);
        ASSERT_NE(how, kinds.end());
        const linejudge::Performance performed = linejudge::perform(track, how->playing, p.seed);
        const std::vector<PlayedNote>& take = performed.keys;

        ViewFixture fixture(true, track);
        fixture.confirm();
        fixture.audio.startScored(track);
        auto* row = fixture.view->findChild<QWidget*>("falling-feedback");
        ASSERT_NE(row, nullptr);
        auto* sentence = row->findChild<QLabel*>();
        auto* symbol = row->findChild<SymbolView*>();
        ASSERT_NE(sentence, nullptr);
        ASSERT_NE(symbol, nullptr);

        struct Key {
            double beat;
            bool down;
            std::uint8_t pitch;
        };
        std::vector<Key> keys;
        for (const PlayedNote& note : take) {
            keys.push_back({note.onsetBeat, true, note.pitch});
            keys.push_back({*note.releaseBeat, false, note.pitch});
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const Key& a, const Key& b) { return a.beat < b.beat; });

        // The line is read as each frame shows it, and every frame is judged. A frame shows the
        // judgement of the latest key or tick once the model has passed it on; one it has not yet
        // passed on shows a frame later, so a frame may tell of the judgement before the latest.
        double judgedAt = -1;     // the beat of the engine's latest judgement
        double judgedBefore = -1; // and of the one before it
        const auto judged = [&](double beat) {
            judgedBefore = judgedAt;
            judgedAt = beat;
        };
        int read = 0;
        int untrue = 0;
        QObject::connect(&fixture.view->frameClock(), &FrameClock::frame, fixture.view.get(), [&] {
            if (!row->isVisible())
                return;
            ++read;
            const std::string told = sentence->text().toStdString();
            // The capture holds the keys in the order they went down, as the take lists them.
            const auto trueAt = [&](double beat) {
                return linejudge::trueSentences(track, enginefixtures::scoring(), fixture.engine().capture().notes,
                                                performed.meantFor, beat);
            };
            const auto truths = trueAt(judgedAt);
            if (!truths.contains(told) && !trueAt(judgedBefore).contains(told) && ++untrue <= 3)
                ADD_FAILURE() << "at beat " << judgedAt << ": \"" << told << "\", true: \"" << *truths.begin()
                              << "\"";
            EXPECT_EQ(symbol->symbol(),
                      linejudge::tellsOfAnUncountedKey(told) ? "exclamationmark.circle" : "checkmark.circle")
                << "at beat " << judgedAt << ": " << told;
        });

        // A tick every 0.05 beat, the keys played between them at their own moments.
        std::size_t next = 0;
        for (int tick = -10; tick * 0.05 < end + 2; ++tick) {
            const double beat = tick * 0.05;
            for (; next < keys.size() && keys[next].beat <= beat; ++next) {
                fixture.clock().advanceTo(fixture.audio.afterBeatZero(keys[next].beat / 2));
                fixture.key(keys[next].down, keys[next].pitch);
                fixture.settle();
                judged(fixture.engine().currentBeat().value_or(keys[next].beat));
                fixture.settleView();
            }
            fixture.audio.tickAt(fixture.audio.afterBeatZero(beat / 2));
            judged(fixture.engine().currentBeat().value_or(beat));
            fixture.settleView();
        }
        EXPECT_EQ(untrue, 0);
        EXPECT_GT(read, 100);

        // The take's own result is the evaluator's judgement of the keys it heard.
        fixture.audio.tickAt(*fixture.engine().endHostTime());
        const auto& assessment = fixture.engine().assessment();
        ASSERT_TRUE(assessment);
        EXPECT_EQ(assessment, PerformanceEvaluator::evaluate(track, enginefixtures::scoring(),
                                                             fixture.engine().capture().notes, std::nullopt,
                                                             std::nullopt, 1));
        if (p.take == "perfect") {
            EXPECT_EQ(assessment->noteAccuracy, 1);
            EXPECT_TRUE(assessment->extraPlayedIndices.empty());
            EXPECT_TRUE(assessment->passed);
        }
    }
}

TEST(FallingPracticeView, TheKeyboardUnderTheMovingStageReadsAsItsKeysHeldAndExpected) {
    FallingPracticeOptions options;
    options.expectedPitches = {64};
    ViewFixture fixture(true, enginefixtures::twoBars(), options);
    fixture.confirm();
    fixture.settleView();
    fixture.key(true, 60);
    fixture.settleView();
    auto* reading = fixture.view->findChild<A50KeyboardDiagramView*>("falling-keyboard-reading");
    ASSERT_NE(reading, nullptr);
    ASSERT_TRUE(reading->isVisible());
    QAccessibleInterface* keyboard = QAccessible::queryAccessibleInterface(reading);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->text(QAccessible::Name), "A50 physical keyboard, 37 keys");
    ASSERT_EQ(keyboard->childCount(), 37);
    // Keys 13 and 17 are C4 and E4 in the default layout.
    EXPECT_TRUE(keyboard->child(12)->text(QAccessible::Name).endsWith(", held"));
    EXPECT_TRUE(keyboard->child(16)->text(QAccessible::Name).contains("expected now"));
    // It lies over the keys the canvas draws, and leaves the mouse to them.
    FallingStageCanvas* canvas = fixture.view->canvas();
    EXPECT_EQ(reading->geometry(), canvas->keyboardRect().translated(canvas->pos()));
    EXPECT_TRUE(reading->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The whole view lists it among what assistive technology reads.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(fixture.view.get());
    bool listed = false;
    std::vector<QAccessibleInterface*> pending{view};
    while (!pending.empty() && !listed) {
        QAccessibleInterface* next = pending.back();
        pending.pop_back();
        listed = next == keyboard;
        for (int i = 0; next && i < next->childCount() && next != keyboard; ++i)
            pending.push_back(next->child(i));
    }
    EXPECT_TRUE(listed);
}

TEST(FallingPracticeView, HeldKeysLightAtOnceWithoutWaitingForAFrame) {
    ViewFixture fixture;
    fixture.confirm();
    fixture.settleView();
    const int rendersBefore = fixture.view->canvas()->keyboardRenders();
    ASSERT_FALSE(fixture.view->frameClock().isRunning()); // nothing plays: no frames at all

    fixture.key(true, 64);
    EXPECT_EQ(fixture.view->canvas()->keyboard().heldPitches, std::set<int>{64});
    fixture.settleView();
    EXPECT_EQ(fixture.view->canvas()->keyboardRenders(), rendersBefore + 1);

    // The key's picture is the held colour now.
    QImage picture(fixture.view->canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&picture);
        fixture.view->canvas()->render(painter, picture.rect());
    }
    const QRectF key = fixture.view->canvas()->keyboard().keyRect(A50KeyboardLayout::placements()[16], 1100);
    const QPoint probe(static_cast<int>(key.center().x()), fixture.view->canvas()->keyboardRect().top() + 80);
    EXPECT_EQ(picture.pixelColor(probe).rgb(), A50KeyboardDiagram::systemOrange().rgb());

    fixture.key(false, 64);
    EXPECT_TRUE(fixture.view->canvas()->keyboard().heldPitches.empty());
}

TEST(FallingPracticeView, TheFrameClockRunsOnlyWhileTheEnginePlaysAndSlowsUnderReducedMotion) {
    ViewFixture fixture;
    FrameClock& frames = fixture.view->frameClock();
    EXPECT_FALSE(frames.isRunning());
    fixture.audio.start(enginefixtures::twoBars());
    fixture.settleView();
    EXPECT_TRUE(frames.isRunning());
    EXPECT_EQ(frames.interval(), FrameClock::motionInterval);

    fixture.clock().advanceTo(fixture.audio.afterBeatZero(1));
    fixture.engine().pause();
    fixture.settleView();
    EXPECT_FALSE(frames.isRunning()) << "a paused take shows a still frame";
    fixture.engine().resume();
    fixture.settleView();
    EXPECT_TRUE(frames.isRunning());

    // Reduced motion: the still lane from the next frame on, four times a second.
    fixture.accessibility.setReducedMotion(true);
    fixture.settleView();
    EXPECT_EQ(frames.interval(), FrameClock::reducedMotionInterval);
    fixture.clock().advance(20ms);
    fixture.settleView();
    EXPECT_FALSE(fixture.view->canvas()->isVisible());
    EXPECT_TRUE(fixture.view->lane()->isVisible());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(1.75));
    fixture.settleView();
    const auto playhead = fixture.view->lane()->inputs().playheadBeat;
    ASSERT_TRUE(playhead);
    EXPECT_NEAR(*playhead, 3.5, 0.5 + 1e-9) << "the lane follows the engine at its own pace";

    fixture.engine().stop(false);
    fixture.settleView();
    EXPECT_FALSE(frames.isRunning());
}

TEST(FallingPracticeView, TheLayoutRowsAskForTheA50sSettingsAndConfirmThemInTheService) {
    ViewFixture fixture(true);
    auto* confirm = fixture.view->findChild<QPushButton*>("layout-confirm-displayed");
    auto* octave = fixture.view->findChild<QComboBox*>("a50-layout-octave");
    ASSERT_TRUE(confirm && octave);
    EXPECT_TRUE(confirm->isVisible());
    fixture.settleView();
    EXPECT_FALSE(blockOnKey(fixture.stage(), 12)) << "no notes on keys before the layout is confirmed";

    // The learner copies "+1" from the A50's display, then confirms.
    octave->setCurrentIndex(octave->findText("+1"));
    emit octave->activated(octave->currentIndex());
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(fixture.midi->confirmedPanelMapping(), (A50PanelMapping{1, 0}));
    fixture.settleView();
    auto* changed = fixture.view->findChild<QPushButton*>("layout-settings-changed");
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->isVisible());
    EXPECT_FALSE(confirm->isVisible());
    // C4 (60) is key 0 an octave up.
    EXPECT_TRUE(blockOnKey(fixture.stage(), 0));

    QTest::mouseClick(changed, Qt::LeftButton);
    EXPECT_FALSE(fixture.midi->confirmedPanelMapping());

    // Unplugged, the offline illustration places notes until it is switched off.
    fixture.setConnected(false);
    fixture.settleView();
    auto* illustrate = fixture.view->findChild<QCheckBox*>("layout-illustrate-default");
    ASSERT_TRUE(illustrate);
    EXPECT_TRUE(illustrate->isVisible());
    EXPECT_TRUE(illustrate->isChecked());
    EXPECT_TRUE(blockOnKey(fixture.stage(), 12));
    illustrate->click();
    fixture.settleView();
    EXPECT_FALSE(blockOnKey(fixture.stage(), 12));
    EXPECT_EQ(fixture.view->keyboardDiagram().labelMode, KeyboardLabelMode::off);
}

// On a virtual display, with the keys the X server makes: Return on the focused Confirm button
// confirms the layout and leaves the focus on the button shown in its place, in either
// arrangement of the rows.
TEST(FallingPracticeView, ConfirmingTheLayoutByKeyboardHandsTheFocusToTheButtonInItsPlace) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    // As in the program's window.
    KeyboardNavigation::followReturnOnButtons();
    struct Case {
        const char* name;
        bool compact;
        const char* confirm;
        const char* inItsPlace;
    };
    const Case cases[] = {
        {"the rows over the stage", false, "layout-confirm-displayed", "layout-settings-changed"},
        {"the compact row", true, "layout-confirm", "layout-changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceFixture surface(true);
        FallingPracticeOptions options;
        options.compactPresentation = c.compact;
        // In a window with a control after the view, as the program's window has.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* view = new FallingPracticeView(enginefixtures::twoBars(), surface.engine(),
                                             surface.environment(), options);
        column->addWidget(view);
        column->addWidget(new QPushButton("Elsewhere"));
        window.resize(1100, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        auto* confirm = view->findChild<QPushButton*>(c.confirm);
        ASSERT_TRUE(confirm && confirm->isVisible());
        confirm->setFocus(Qt::TabFocusReason);
        tonemoor::testing::DesktopInput input;
        // A while after the last case's press: Confirm takes no stroke of a quick double press.
        input.key(tonemoor::testing::KeySym::returnKey, 0,
                  QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input.deliver(*window.windowHandle());
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        EXPECT_TRUE(surface.midi->confirmedPanelMapping());
        EXPECT_FALSE(confirm->isVisible());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)", c.inItsPlace);
    }
}
TEST(FallingPracticeView, DisplaySettingsChangedElsewhereReachTheViewAtOnce) {
    ViewFixture fixture(false);
    fixture.settleView();
    ASSERT_TRUE(fixture.view->canvas()->isVisible());
    fixture.display.setMonochrome(true);
    fixture.display.setLabelMode(KeyboardLabelMode::anchors);
    fixture.settleView();
    EXPECT_TRUE(fixture.stage().monochrome);
    EXPECT_EQ(fixture.view->canvas()->keyboard().labelMode, KeyboardLabelMode::anchors);
    EXPECT_TRUE(fixture.view->canvas()->keyboard().monochromeRoles);

    fixture.display.setStaticLane(true);
    fixture.settleView();
    EXPECT_FALSE(fixture.view->canvas()->isVisible());
    EXPECT_TRUE(fixture.view->lane()->isVisible());
}

} // namespace
} // namespace tonemoor
