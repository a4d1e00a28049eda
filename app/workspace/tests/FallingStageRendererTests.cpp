/*
 * Checks that a keyboard picture kept between draws and repainted only where keys changed stays
 * the same as one painted from nothing. A diagram holds the keys' state. Comparing it with a copy
 * taken before a change gives the areas that differ, and the renderer takes those areas together
 * with a callback that paints the diagram. One test walks a single kept picture through a chain of
 * changes and compares it with a fresh drawing after each. The other checks how small the areas
 * are and when the renderer draws at all.
 */
#include "app/workspace/FallingStageRenderer.h"
#include "app/workspace/tests/StagePictures.h"

#include "app/ui/a50/A50KeyboardDiagram.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tonemoor {
namespace {

using namespace stagepictures;

constexpr double keyboardTop = 300;
// Given both to the diagram as its height and to the renderer, so the two agree on the keys' size.
// Areas to redraw are measured from the keyboard's own top left corner, which is why the whole
// keyboard starts at y 0 and not at keyboardTop.
constexpr double keyboardHeight = 104;

// The keyboard's picture drawn by a renderer that has drawn nothing before.
QImage drawnWhole(const A50KeyboardDiagram& diagram, double width, qreal ratio) {
    FallingStageRenderer renderer;
    // Every key painted, whatever the area drawn again.
    renderer.renderKeyboard(
        [&](QPainter& painter, const QRectF& frame, const QRectF&) { diagram.paint(painter, frame); }, width,
        keyboardTop, keyboardHeight, ratio, {QRectF(0, 0, width, keyboardHeight)});
    return renderer.keyboardImage();
}

TEST(FallingStageRenderer, TheKeyboardDrawnAgainWhereItChangedIsTheKeyboardDrawnWhole) {
    struct Step {
        std::string name;
        std::function<void(A50KeyboardDiagram&)> apply;
    };
    // The steps build on each other: each changes only what it names and inherits the rest. The
    // last one holds 68 while 53 and 66 are still expected, flats are named and the outline is
    // stronger.
    const Step steps[] = {
        {"a white key held", [](A50KeyboardDiagram& d) { d.heldPitches = {60}; }},
        {"a black key held beside it",
         [](A50KeyboardDiagram& d) {
             // 60 stays held, so only 61 differs from the step before.
             d.heldPitches = {60, 61};
         }},
        {"a chord for another",
         [](A50KeyboardDiagram& d) {
             // Shares no key with the step before: 60 and 61 are let go and four others go down in
             // one redraw.
             d.heldPitches = {64, 67, 70, 72};
         }},
        {"keys let go", [](A50KeyboardDiagram& d) { d.heldPitches.clear(); }},
        {"the keys at both ends held",
         [](A50KeyboardDiagram& d) {
             d.heldPitches = {48, 84};
         }},
        {"a chord moved by a semitone",
         [](A50KeyboardDiagram& d) {
             d.heldPitches = {49, 52, 55, 58, 61};
         }},
        {"notes expected, by hand",
         [](A50KeyboardDiagram& d) {
             d.expectedPitches = {53, 66};
             d.noteHands = {{53, NoteHand::left}, {66, NoteHand::right}};
         }},
        {"the hand letters shown",
         [](A50KeyboardDiagram& d) {
             d.exercisePitches = {53, 66, 68};
             d.noteHands[68] = NoteHand::right;
         }},
        {"flats named", [](A50KeyboardDiagram& d) { d.spelling = NoteSpellingPreference::flats; }},
        {"every octave named", [](A50KeyboardDiagram& d) { d.everyOctave = true; }},
        {"the stronger outline", [](A50KeyboardDiagram& d) { d.increasedContrast = !d.increasedContrast; }},
        {"a key held under it", [](A50KeyboardDiagram& d) { d.heldPitches = {68}; }},
    };
    // Wide keys, and keys narrower than their labels.
    for (const auto& [width, ratio] :
         {std::pair{1100.0, 1.0}, std::pair{1100.0, 2.0}, std::pair{260.0, 2.0}}) {
        SCOPED_TRACE(::testing::Message() << width << " wide at " << ratio);
        A50KeyboardDiagram diagram;
        diagram.height = keyboardHeight;
        // Set outright so that the step that flips it turns the stronger outline on.
        diagram.increasedContrast = false;
        // One renderer serves all the steps, so a remnant left by one redraw would still be in the
        // picture at the next comparison.
        FallingStageRenderer kept;
        const auto paintKeys = [&](QPainter& painter, const QRectF& frame, const QRectF& within) {
            diagram.paint(painter, frame, within);
        };
        // With no picture kept yet, the empty list of areas still draws the whole keyboard.
        kept.renderKeyboard(paintKeys, width, keyboardTop, keyboardHeight, ratio, {});
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // Must be copied before the step is applied, or there would be no difference to find.
            const A50KeyboardDiagram before = diagram;
            step.apply(diagram);
            const std::vector<QRectF> changed = diagram.changedAreas(before, width);
            kept.renderKeyboard(paintKeys, width, keyboardTop, keyboardHeight, ratio, changed);
            const QImage whole = drawnWhole(diagram, width, ratio);
            ASSERT_TRUE(alike(kept.keyboardImage(), whole)) << differences(kept.keyboardImage(), whole);
        }
    }
}

TEST(FallingStageRenderer, AKeyPressedDrawsItsOwnPlaceAgainAndNothingChangedDrawsNothing) {
    const double width = 1100;
    A50KeyboardDiagram diagram;
    diagram.height = keyboardHeight;
    FallingStageRenderer renderer;
    const auto paintKeys = [&](QPainter& painter, const QRectF& frame, const QRectF& within) {
        diagram.paint(painter, frame, within);
    };
    renderer.renderKeyboard(paintKeys, width, keyboardTop, keyboardHeight, 2, {});
    ASSERT_EQ(renderer.keyboardRenders(), 1);

    const A50KeyboardDiagram before = diagram;
    diagram.heldPitches = {61};
    const std::vector<QRectF> changed = diagram.changedAreas(before, width);
    // Key 0 is pitch 48 here, so 61 is key 13.
    const QRectF key = diagram.keyRect(A50KeyboardLayout::placements()[13], width);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed.front().contains(key));
    EXPECT_LT(changed.front().width(), 3 * key.width());

    EXPECT_TRUE(diagram.changedAreas(diagram, width).empty());

    // Keys far apart: each drawn again in its own place, not the stretch between them.
    const A50KeyboardDiagram single = diagram;
    diagram.heldPitches = {48, 84};
    const std::vector<QRectF> ends = diagram.changedAreas(single, width);
    ASSERT_EQ(ends.size(), 3u); // 61 let go, 48 and 84 held
    for (const QRectF& area : ends)
        EXPECT_LT(area.width(), 3 * key.width());
    diagram = single;
    // The diagram holds 61 again, which the kept picture was never drawn with, yet the count stays
    // at 1: with the same size and place, the renderer goes by the list of areas and not by the
    // diagram's state.
    renderer.renderKeyboard(paintKeys, width, keyboardTop, keyboardHeight, 2, {});
    EXPECT_EQ(renderer.keyboardRenders(), 1);
    // Moved down: drawn again whole, as its outline's corners moved with it.
    renderer.renderKeyboard(paintKeys, width, keyboardTop + 10, keyboardHeight, 2, {});
    EXPECT_EQ(renderer.keyboardRenders(), 2);
}

} // namespace
} // namespace tonemoor
