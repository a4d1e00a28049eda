/*
 * Turns tables of inputs into checks of two calculations: how a window size becomes the
 * workspace's measurements, and how a key press becomes a decision. The layout tests first measure
 * a window, then ask that measured layout to divide a main area between the stage and the teaching
 * area, so the second answer depends on whether the first came out compact. The shortcut tests
 * hand over a key with a complete state and compare the whole decision. Nothing here needs a
 * window, and a failing row does not stop the rows after it.
 */
#include "app/workspace/WorkspaceLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace tonemoor {
namespace {

// The first two rows sit on both sides of both thresholds: width 1099 or 1100 decides wide, height
// 649 or 650 decides compact. Stacked and compact, the stage gets the height less 335, so 600
// gives 265 and 468 gives 133. A height of 300 would give less than nothing and is held at the
// floor of 120; tall windows stop at 620.
TEST(WorkspaceLayout, MeasuresCompactWideAndTheClampedStageHeight) {
    struct Case {
        double width, height;
        bool compact, wide;
        double stage, header, teaching, actionHeight, actionPadding;
    };
    const Case cases[] = {
        // Both wide and compact at once.
        {1100, 649, true, true, 289, 58, 116, 96, 8},
        // Stacked, not compact: the teaching area is 176 high.
        {1099, 650, false, false, 160, 70, 176, 84, 12},
        // Stacked and compact: four lines at least.
        {800, 600, true, false, 265, 58, 116, 96, 8},
        // The floor and the cap.
        {760, 468, true, false, 133, 58, 116, 96, 8},
        {500, 300, true, false, 120, 58, 116, 96, 8},
        {1280, 400, true, true, 120, 58, 116, 96, 8},
        {1920, 2000, false, true, 620, 70, 176, 84, 12},
        {900, 1200, false, false, 620, 70, 176, 84, 12},
        // Not laid out yet.
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), true, false, 120,
         58, 116, 96, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        // The last row passes NaN and infinity here. Both must measure like a tiny window, so an
        // infinite height gives the floor of 120 and not the cap of 620.
        const WorkspaceLayout layout = WorkspaceLayout::measure(c.width, c.height);
        EXPECT_EQ(layout.compact, c.compact);
        EXPECT_EQ(layout.wide, c.wide);
        EXPECT_DOUBLE_EQ(layout.stageHeight, c.stage);
        EXPECT_DOUBLE_EQ(layout.headerHeight, c.header);
        // The title size has no column of its own because it depends on compact alone.
        EXPECT_DOUBLE_EQ(layout.titleSize, c.compact ? 19 : 23);
        EXPECT_DOUBLE_EQ(layout.teachingHeight, c.teaching);
        EXPECT_DOUBLE_EQ(layout.actionMinimumHeight, c.actionHeight);
        EXPECT_DOUBLE_EQ(layout.actionVerticalPadding, c.actionPadding);
    }
}

// The teaching area gets the main height less the stage's minimum, held between one line (40) and
// its own full height, and then never more than the main area. With 290 and 220 that is 70; with
// 290 and 260 the 30 left over is raised to 40; with a main area of 30 even the single line is cut
// to 30.
TEST(WorkspaceLayout, InAShortWindowTheTeachingAreaGivesTheStageItsMinimumDownToOneLine) {
    const WorkspaceLayout compact = WorkspaceLayout::measure(760, 448);
    const WorkspaceLayout tall = WorkspaceLayout::measure(1000, 700);
    // A minimum that is NaN must count as not known: the area then keeps its full 116 instead of
    // passing the NaN on.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows refer to the two layouts above instead of copying them, so those must be declared
    // before the table and outlive it.
    struct Case {
        const char* name;
        const WorkspaceLayout& layout;
        double mainHeight, stageMinimum, teaching;
    };
    const Case cases[] = {
        {"room for both", compact, 290, 206, 84},
        {"the stage short by 14", compact, 290, 220, 70},
        {"down to one line", compact, 290, 260, 40},
        {"a stage that needs more than there is", compact, 290, 400, 40},
        {"never taller than the main area", compact, 30, 0, 30},
        {"no main area", compact, 0, 120, 0},
        {"a stage minimum not known", compact, 290, nan, 116},
        {"the taller area gives way too", tall, 400, 300, 100},
        {"and keeps its height when it can", tall, 500, 300, 176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.layout.stackedTeachingHeight(c.mainHeight, c.stageMinimum), c.teaching);
    }
}

// A compact teaching area keeps four lines where the stage can spare them, and shows a longer
// text whole where the stage has more room than it asks for; a regular one keeps its height.
TEST(WorkspaceLayout, ACompactTeachingAreaGrowsToItsWholeTextIntoWhatTheStageDoesNotAskFor) {
    // Only the compact layout reacts to the text's height. It takes the smaller of the text and
    // what the stage's preferred height leaves, at least 116, and then yields to the stage's
    // minimum: 400 less 150 leaves 250 for a text of 300, while 300 less a minimum of 200 leaves
    // just 100.
    const WorkspaceLayout compact = WorkspaceLayout::measure(760, 520);
    const WorkspaceLayout tall = WorkspaceLayout::measure(1000, 700);
    // Infinity stands for unknown in two columns with opposite results: as the stage's preference
    // it leaves nothing to grow into, as the text's height it takes all that is left.
    const double unknown = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        const WorkspaceLayout& layout;
        double mainHeight, stageMinimum, stagePreferred, content, teaching;
    };
    const Case cases[] = {
        {"a short text keeps four lines", compact, 300, 100, 150, 60, 116},
        {"a long text takes what the stage does not ask for", compact, 400, 100, 150, 300, 250},
        {"and no more than it shows", compact, 400, 100, 150, 200, 200},
        {"a stage that asks for all gives four lines", compact, 300, 150, 1000, 300, 116},
        {"the stage's minimum comes first", compact, 300, 200, 1000, 300, 100},
        {"a stage that asks for nothing said gives four lines", compact, 400, 100, unknown, 300, 116},
        {"a text of no known height takes what the stage leaves", compact, 400, 100, 150, unknown, 250},
        {"a regular area keeps its height", tall, 600, 100, 150, 400, 176},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            c.layout.stackedTeachingHeight(c.mainHeight, c.stageMinimum, c.stagePreferred, c.content),
            c.teaching);
    }
}

TEST(WorkspaceShortcuts, ReturnAndSpaceRunThePrimaryActionOnlyWhenNothingElseHasTheKeys) {
    using Key = WorkspaceShortcuts::Key;
    using Effect = WorkspaceShortcuts::Effect;
    using State = WorkspaceShortcuts::State;
    // The values go by position: focus, open popover, blocking dialog, another control using the
    // keys, a primary action, a pause action. Every later row differs from this one in exactly one
    // of them, so a failure points at that condition. A new field in the middle of the state would
    // silently shift them all.
    const State ready{true, false, false, false, true, true};
    struct Case {
        const char* name;
        State state;
        WorkspaceShortcuts::Decision expected;
    };
    const Case cases[] = {
        {"focused, nothing open", ready, {true, Effect::runPrimary}},
        {"not focused", {false, false, false, false, true, true}, {}},
        {"options popover open", {true, true, false, false, true, true}, {}},
        {"blocked by the attempt-options dialog", {true, false, true, false, true, true}, {}},
        {"typing in a text field or working a picker", {true, false, false, true, true, true}, {}},
        {"no primary action", {true, false, false, false, false, true}, {}},
    };
    for (const Case& c : cases)
        for (const Key key : {Key::returnKey, Key::space}) {
            SCOPED_TRACE(::testing::Message() << c.name << (key == Key::space ? " (space)" : " (return)"));
            EXPECT_EQ(WorkspaceShortcuts::decide(key, c.state), c.expected);
        }
}

TEST(WorkspaceShortcuts, AFocusedButtonIsWorkedByItsOwnKeysNeverByThePrimaryAction) {
    using Key = WorkspaceShortcuts::Key;
    using Effect = WorkspaceShortcuts::Effect;
    // The seventh value marks the focused control as a button. The fourth is set as well, so
    // without the seventh this would be the text field case, in which Return does nothing.
    const WorkspaceShortcuts::State button{true, false, false, true, true, true, true};
    // Space reaches the button itself; Return, which a plain button ignores, is passed to it.
    EXPECT_EQ(WorkspaceShortcuts::decide(Key::space, button), WorkspaceShortcuts::Decision{});
    EXPECT_EQ(WorkspaceShortcuts::decide(Key::returnKey, button),
              (WorkspaceShortcuts::Decision{true, Effect::clickFocused}));
    // Only the block differs from the state above, which shows that it also stops the click on a
    // focused button.
    WorkspaceShortcuts::State blocked = button;
    blocked.shortcutsBlocked = true;
    EXPECT_EQ(WorkspaceShortcuts::decide(Key::returnKey, blocked), WorkspaceShortcuts::Decision{});
}

// Escape obeys fewer conditions than Return and Space: a blocking dialog or a text field does not
// stop it, only missing focus does. Consumed with no effect is a different decision from the empty
// one, and the row without a pause action relies on that difference.
TEST(WorkspaceShortcuts, EscapeClosesThePopoverFirstAndIsAlwaysConsumedWhileFocused) {
    using Key = WorkspaceShortcuts::Key;
    using Effect = WorkspaceShortcuts::Effect;
    struct Case {
        const char* name;
        WorkspaceShortcuts::State state;
        WorkspaceShortcuts::Decision expected;
    };
    const Case cases[] = {
        {"pauses", {true, false, false, false, true, true}, {true, Effect::runPause}},
        {"closes the popover instead of pausing",
         {true, true, false, false, true, true},
         {true, Effect::closeOptions}},
        {"consumed without a pause action", {true, false, false, false, true, false}, {true, Effect::none}},
        {"still works while shortcuts are blocked",
         {true, false, true, false, true, true},
         {true, Effect::runPause}},
        {"still works in a text field", {true, false, false, true, true, true}, {true, Effect::runPause}},
        {"ignored without focus", {false, true, false, false, true, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceShortcuts::decide(Key::escape, c.state), c.expected);
    }
    // The state is one in which Escape would pause, so the empty decision comes from the key
    // alone.
    EXPECT_EQ(WorkspaceShortcuts::decide(Key::other, {true, false, false, false, true, true}),
              WorkspaceShortcuts::Decision{});
}

} // namespace
} // namespace tonemoor
