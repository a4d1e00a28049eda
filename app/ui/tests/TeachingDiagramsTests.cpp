/*
 * Checks the teaching drawings in two layers. The first tests call the functions in
 * TeachingDiagrams directly and compare crop ranges, label choices and display lists with exact
 * numbers, so a changed proportion or colour shows up here before any widget is involved. The
 * later tests build a TeachingVisualView from the same kind of TeachingVisual and check which
 * child widgets it makes, how it lays them out and what a screen reader gets from it. Keys are
 * numbered from 0, the lowest C, to 36, the top C, black keys included.
 */
#include "app/ui/a50/TeachingDiagrams.h"
#include "app/ui/tests/DrawingImages.h"

#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/ProgramAccessibility.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>

#include <algorithm>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace Drawing;
namespace Diagrams = TeachingDiagrams;
using testing::colourNear;

// Key indices are passed on unchecked and unsorted, so a test can hand over reversed, empty or
// impossible ones and see how the drawing code copes.
TeachingVisual keyboardVisual(std::vector<std::int64_t> keys,
                              std::map<std::string, std::string> labels = {}) {
    TeachingVisual visual;
    visual.kind = TeachingVisualKind::keyboard;
    visual.keyIndices = std::move(keys);
    // With no labels given the field keeps its default instead of being set to an empty map.
    if (!labels.empty())
        visual.labels = std::move(labels);
    visual.caption = "Find the C and the E.";
    return visual;
}

// Keeps the order of the list, so a test can address labels by position; shapes and clips are
// passed over.
std::vector<TextItem> texts(const DisplayList& list) {
    std::vector<TextItem> result;
    for (const auto& item : list)
        if (const auto* text = std::get_if<TextItem>(&item))
            result.push_back(*text);
    return result;
}

// The start moves down to the nearest E or B below the first key and the end moves up to the
// nearest E or B at or above the last, since no black key stands between E and F or between B and
// C. Keys 17 to 19 (F to G) thus widen to 16 to 23. Where that key would lie off the keyboard, the
// range stops at 0 or 36.
TEST(TeachingDiagrams, CropWidensToWholeBlackKeyGroupsWithinTheKeyboard) {
    struct Case {
        int first, last, start, end;
    };
    for (const auto& [first, last, start, end] : std::vector<Case>{
             {12, 16, 11, 16}, // C and E: from the B below to the E
             {0, 4, 0, 4},     // the B below key 0 does not exist
             {30, 36, 28, 36}, // from the E; the B past the top C does not exist
             {5, 7, 4, 11},    // F to G: from the E to the B
             {17, 19, 16, 23},
             {36, 36, 35, 36},
         }) {
        SCOPED_TRACE(first);
        const auto range = Diagrams::cropRange(first, last);
        EXPECT_EQ(range.start, start);
        EXPECT_EQ(range.end, end);
        const auto& keys = A50KeyboardLayout::placements();
        // The range also carries its edges in the units of the placements: the left edge of its
        // first key and the right edge of its last, which is why the last key's width is added.
        EXPECT_EQ(range.left, keys[static_cast<std::size_t>(start)].x);
        EXPECT_EQ(range.right,
                  keys[static_cast<std::size_t>(end)].x + keys[static_cast<std::size_t>(end)].width);
    }
}

// The span runs from the lowest to the highest highlighted key, whatever order they are given in.
// A distance of 12 still gets a crop and 13 does not.
TEST(TeachingDiagrams, CropIsShownOnlyForHighlightsAtMostAnOctaveApart) {
    EXPECT_EQ(Diagrams::cropKeys(keyboardVisual({16, 12})), (std::pair{12, 16}));
    EXPECT_EQ(Diagrams::cropKeys(keyboardVisual({0, 12})), (std::pair{0, 12}));
    EXPECT_EQ(Diagrams::cropKeys(keyboardVisual({0, 13})), std::nullopt);
    EXPECT_EQ(Diagrams::cropKeys(keyboardVisual({})), std::nullopt);
    TeachingVisual none = keyboardVisual({});
    // An absent list of keys is a different state from the empty list tested above, and both must
    // give no crop.
    none.keyIndices.reset();
    EXPECT_EQ(Diagrams::cropKeys(none), std::nullopt);
    // Indices beyond the keyboard never reach the drawing.
    EXPECT_EQ(Diagrams::cropKeys(keyboardVisual({-3, 7, 40})), (std::pair{7, 7}));
    // When dropping the impossible indices leaves no key at all, the result is the same as for an
    // empty list.
    EXPECT_EQ(Diagrams::cropKeys(keyboardVisual({37})), std::nullopt);
}

// A label of up to three characters belongs on its key and a longer one in the list, so no label
// appears in both. The keys of the map are strings and sort as text: "10", "12", "3", "4", "7".
// The list follows that order, not the order of the keyboard.
TEST(TeachingDiagrams, ShortLabelsGoOnKeysAndLongOnesIntoTheListInKeyTextOrder) {
    const TeachingVisual visual = keyboardVisual(
        {7, 12},
        {{"7", "G"}, {"12", "Middle C"}, {"10", "A\u266F!"}, {"3", "abcd"}, {"4", "e\u0301e\u0301e\u0301"}});
    EXPECT_EQ(Diagrams::keyLabel(visual, 7), "G");
    // Key 10 is not highlighted; a label is returned for it all the same.
    EXPECT_EQ(Diagrams::keyLabel(visual, 10), QString::fromUtf8("A\u266F!")); // three characters
    EXPECT_EQ(Diagrams::keyLabel(visual, 3), std::nullopt);                   // four
    EXPECT_EQ(Diagrams::keyLabel(visual, 12), std::nullopt);
    // Three letters each with a combining accent: three characters.
    EXPECT_EQ(Diagrams::characterCount(QString::fromUtf8("e\u0301e\u0301e\u0301")), 3u);
    EXPECT_EQ(Diagrams::keyLabel(visual, 4), QString::fromUtf8("e\u0301e\u0301e\u0301"));
    // A key without a label gives the same empty result as one whose label is too long, so only
    // the list tells the two apart.
    EXPECT_EQ(Diagrams::keyLabel(visual, 0), std::nullopt);
    EXPECT_EQ(Diagrams::listedLabels(visual), (std::vector<QString>{"Middle C", "abcd"})); // "12" before "3"
}

// The 37 keys are 22 white and 15 black, so a width of 440 gives each white key 20. The shapes
// come with all the white keys first: position 1 is key 2 (D), position 22 is key 1 (C sharp) and
// position 23 is key 3. A position in this list is therefore not a key index.
TEST(TeachingDiagrams, WholeKeyboardHighlightsKeysAndDrawsOnlyLabelsThatFit) {
    const TeachingVisual visual = keyboardVisual({0, 1}, {{"0", "C"}, {"1", "C\u266F4"}, {"2", "Re"}});
    const double width = 440; // white keys 20 wide, black keys 12.4
    const DisplayList list = Diagrams::keyboardDisplayList(visual, width);
    std::vector<ShapeItem> keys;
    for (const auto& item : list)
        if (const auto* shape = std::get_if<ShapeItem>(&item))
            keys.push_back(*shape);
    ASSERT_EQ(keys.size(), 37u);
    EXPECT_EQ(std::get<RoundedRect>(keys[0].shape).rect, QRectF(0, 0, 20, 115));
    EXPECT_EQ(*keys[0].fill, Fill(A50Visual::accentSoft()));
    EXPECT_EQ(*keys[1].fill, Fill(QColor(Qt::white)));
    // A black key is centred on the line between its white neighbours, here at 20, so it starts
    // half its width, 6.2, to the left. Its height is 0.58 of the white keys'.
    EXPECT_EQ(std::get<RoundedRect>(keys[22].shape).rect, QRectF(20 - 6.2, 0, 12.4, 0.58 * 115));
    EXPECT_EQ(*keys[22].fill, Fill(A50Visual::accent()));
    EXPECT_EQ(*keys[23].fill, Fill(A50Visual::slate()));
    EXPECT_EQ(keys[23].stroke, (Stroke::solid(A50Visual::hairline(), 1)));

    const auto labels = texts(list);
    // "C♯4" is too wide for a 12.4-wide black key; "C" and "Re" fit their white keys.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "C");
    // Centred on the 20-wide key and 16 above its lower edge.
    EXPECT_EQ(labels[0].at, QPointF(10, 115 - 16));
    EXPECT_EQ(labels[0].colour, A50Visual::ink());
    EXPECT_EQ(labels[0].size, 13);
    EXPECT_EQ(labels[1].text, "Re");

    // The crop draws the same label with no width test, white on the black key.
    const DisplayList crop = Diagrams::cropDisplayList(visual, 0, 1, 300);
    const auto cropLabels = texts(crop);
    const auto sharp = std::find_if(cropLabels.begin(), cropLabels.end(), [](const TextItem& t) {
        return t.text == QString::fromUtf8("C\u266F4");
    });
    // Must stop the test when the label is missing, because the lines below read through the
    // iterator.
    ASSERT_NE(sharp, cropLabels.end());
    EXPECT_EQ(sharp->colour, QColor(Qt::white));
    EXPECT_EQ(sharp->size, 16);
    // The black keys of the crop are 64 high and the label sits 18 above their lower edge.
    EXPECT_EQ(sharp->at.y(), 64 - 18);
}

// The keys 12 to 16 are widened to 11 to 16 before scaling, so the whites are B, C, D and E, each
// 600 / 4 = 150 wide.
TEST(TeachingDiagrams, CropScalesItsSpanToTheWidthAndClipsKeysCutByItsEdges) {
    const TeachingVisual visual = keyboardVisual({12, 16});
    const double width = 600;
    const DisplayList list = Diagrams::cropDisplayList(visual, 12, 16, width);
    ASSERT_FALSE(list.empty());
    // The clip has to be the first item, ahead of the keys it cuts; without it the A sharp would
    // show outside the crop's left edge.
    EXPECT_EQ(std::get<ClipItem>(list[0]).shape, Shape(RoundedRect{QRectF(0, 0, width, 112), 0}));
    // Keys 11 to 16: four white keys across the whole width.
    std::vector<QRectF> whites;
    std::vector<QRectF> blacks;
    for (const auto& item : list)
        if (const auto* shape = std::get_if<ShapeItem>(&item)) {
            const QRectF rect = std::get<RoundedRect>(shape->shape).rect;
            (rect.height() == 112 ? whites : blacks).push_back(rect);
        }
    // White and black keys are told apart by height alone, 112 being the full height of the crop.
    ASSERT_EQ(whites.size(), 4u);
    EXPECT_NEAR(whites[0].left(), 0, 1e-9);
    EXPECT_NEAR(whites[0].width(), 150, 1e-9);
    EXPECT_NEAR(whites[3].right(), 600, 1e-9);
    // A♯ below the span's B reaches into it and is drawn cut; C♯ and D♯ lie inside.
    ASSERT_EQ(blacks.size(), 3u);
    EXPECT_LT(blacks.front().left(), 0);
    EXPECT_LT(blacks.back().right(), 600);
    EXPECT_EQ(blacks[0].height(), 64);
}

// A hand is laid out in a space 220 wide, and the left one is the right one mirrored in it: a
// point at x goes to 220 - x, and a rectangle to 220 - x - width. The palm at 62 with width 114
// thus lands at 44. Fingers keep their numbering in both hands, so index 0 is the thumb and index
// 4 the little finger on either side.
TEST(TeachingDiagrams, HandGeometryMirrorsTheRightHandForTheLeft) {
    const auto right = Diagrams::handGeometry(false);
    const auto left = Diagrams::handGeometry(true);
    EXPECT_EQ(right.palm, QRectF(62, 94, 114, 85));
    EXPECT_EQ(left.palm, QRectF(44, 94, 114, 85));
    EXPECT_EQ(right.thumbBase, (std::vector<QPointF>{{45, 133}, {80, 118}, {80, 166}, {45, 157}}));
    EXPECT_EQ(left.thumbBase, (std::vector<QPointF>{{175, 133}, {140, 118}, {140, 166}, {175, 157}}));
    EXPECT_EQ(right.fingers[0], QRectF(27, 100, 26, 57));
    EXPECT_EQ(right.fingers[2], QRectF(94, 10, 26, 118));
    EXPECT_EQ(left.fingers[4], QRectF(220 - 168 - 13, 52, 26, 81));
    EXPECT_EQ(right.numberCentres[1], QPointF(76, 47));
    EXPECT_EQ(left.numberCentres[1], QPointF(144, 47));
}

// The hand's own space is 220 by 190, so 440 by 570 offers ratios of 2 and 3, and the smaller
// keeps the hand whole and undistorted. The palm's 62, 94, 114 and 85 double to the numbers below;
// the height left over does not shift the drawing.
TEST(TeachingDiagrams, HighlightedFingersAreAccentWithWhiteNumbersAtAFixedSize) {
    const DisplayList list = Diagrams::handDisplayList(false, {1, 5}, QSizeF(440, 190 * 3));
    // Scaled by the smaller ratio, 2; numbers stay 18.
    EXPECT_EQ(std::get<RoundedRect>(std::get<ShapeItem>(list[0]).shape).rect, QRectF(124, 188, 228, 170));
    EXPECT_EQ(std::get<RoundedRect>(std::get<ShapeItem>(list[0]).shape).radius, 56);
    const auto numbers = texts(list);
    ASSERT_EQ(numbers.size(), 5u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const bool highlighted = i == 0 || i == 4;
        EXPECT_EQ(numbers[i].text, QString::number(i + 1));
        EXPECT_EQ(numbers[i].size, 18);
        EXPECT_EQ(numbers[i].weight, QFont::Bold);
        EXPECT_EQ(numbers[i].colour, highlighted ? QColor(Qt::white) : A50Visual::ink()) << i;
    }
    EXPECT_EQ(numbers[0].at, QPointF(80, 236));
    std::vector<QColor> fingerFills;
    // From position 2 on, the fingers' shapes stand at every second place, thumb first, with
    // numbers in between. Adding an item before or among them breaks this stride, and std::get
    // then throws or the colours no longer match.
    for (std::size_t i = 2; i < list.size(); i += 2)
        fingerFills.push_back(std::get<QColor>(*std::get<ShapeItem>(list[i]).fill));
    EXPECT_EQ(fingerFills,
              (std::vector<QColor>{A50Visual::accent(), A50Visual::accentSoft(), A50Visual::accentSoft(),
                                   A50Visual::accentSoft(), A50Visual::accent()}));
}

TEST(TeachingDiagrams, HandLabelsListTheHighlightedFingersAsGiven) {
    EXPECT_EQ(Diagrams::handAccessibleLabel(true, {1, 5}),
              "Left hand, viewed from above. Thumb 1, index 2, middle 3, ring 4, little finger 5. "
              "Highlighted: 1, 5.");
    // Nothing highlighted leaves the sentence out rather than an empty list.
    EXPECT_EQ(Diagrams::handAccessibleLabel(false, {}),
              "Right hand, viewed from above. Thumb 1, index 2, middle 3, ring 4, little finger 5.");
    // The fingers are neither sorted nor put in hand order.
    EXPECT_TRUE(Diagrams::handAccessibleLabel(false, {3, 2}).ends_with("Highlighted: 3, 2."));
}

// Read as the program reads it: with its assistive technology set up, inside a window (a window of
// its own reads as a frame, as the Settings window does).
TEST(TeachingVisualView, HandsVisualShowsLeftThenRightAndReadsAsOneElement) {
    ProgramAccessibility::install();
    TeachingVisual visual;
    visual.kind = TeachingVisualKind::hands;
    visual.hands = TeachingHands::both;
    visual.fingers = std::vector<std::int64_t>{1, 5};
    visual.caption = "Thumbs and little fingers.";
    QWidget window;
    // The window is the parent and deletes the view, so nothing here does.
    auto& view = *new TeachingVisualView(visual, &window);
    window.show();
    const auto hands = view.findChildren<HandTeachingDiagram*>();
    ASSERT_EQ(hands.size(), 2);
    EXPECT_EQ(hands[0]->objectName(), "hand-diagram-left");
    EXPECT_EQ(hands[1]->objectName(), "hand-diagram-right");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(element, nullptr);
    // The hands are child widgets, yet the view reports no children: its own name already holds
    // their descriptions followed by the caption, and a reader would otherwise hear them twice.
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_TRUE(element->text(QAccessible::Name).endsWith("Thumbs and little fingers."));
    EXPECT_TRUE(element->text(QAccessible::Name).startsWith("Left hand, viewed from above."));
    QAccessibleInterface* hand = QAccessible::queryAccessibleInterface(hands[1]);
    EXPECT_EQ(hand->text(QAccessible::Name).toStdString(), Diagrams::handAccessibleLabel(false, {1, 5}));

    // Side by side where there is room, else one above the other.
    auto* arrangement = view.findChild<QWidget*>("teaching-hands");
    ASSERT_NE(arrangement, nullptr);
    // The height is asked for at the very width being set, because it depends on whether the hands
    // stand side by side or stacked.
    arrangement->resize(600, arrangement->heightForWidth(600));
    EXPECT_EQ(hands[0]->y(), hands[1]->y());
    EXPECT_LT(hands[0]->x(), hands[1]->x());
    arrangement->resize(300, arrangement->heightForWidth(300));
    EXPECT_EQ(hands[0]->x(), hands[1]->x());
    // Stacked hands keep a gap of at least 16 between them.
    EXPECT_GE(hands[1]->y(), hands[0]->y() + hands[0]->height() + 16);

    // A visual of the hands kind that names no hand draws none.
    TeachingVisual noHands = visual;
    noHands.hands.reset();
    EXPECT_TRUE(TeachingVisualView(noHands).findChildren<HandTeachingDiagram*>().isEmpty());
}

TEST(TeachingVisualView, KeyboardVisualAddsTheCropOnlyWithinAnOctaveAndListsLongLabels) {
    TeachingVisualView near(keyboardVisual({12, 16}, {{"12", "C"}, {"16", "Home E"}}));
    EXPECT_NE(near.findChild<TeachingKeyboardCrop*>(), nullptr);
    QStringList labels;
    for (const auto* label : near.findChildren<QLabel*>())
        labels << label->text();
    // "Home E" is too long for its key and becomes a text label; "C" is painted on the key, so no
    // QLabel carries it. The heading of the close-up comes with the crop.
    EXPECT_TRUE(labels.contains("Home E"));
    EXPECT_FALSE(labels.contains("C"));
    EXPECT_TRUE(labels.contains("A closer look at the highlighted region"));

    TeachingVisualView far(keyboardVisual({0, 13}));
    EXPECT_EQ(far.findChild<TeachingKeyboardCrop*>(), nullptr);
    // The drawings are pictures only.
    auto* keyboard = far.findChild<QWidget*>("teaching-keyboard");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(keyboard)->state().invisible);
}

// In a short stage the drawings give up height and the texts keep theirs; the height the view
// predicts for a scale is the one its layout then takes, which the stage relies on to fit it.
TEST(TeachingVisualView, ItsDrawingsScaleDownToTheHeightItPredictsAndItsTextsKeepTheirSize) {
    TeachingVisual hands;
    hands.kind = TeachingVisualKind::hands;
    hands.hands = TeachingHands::both;
    hands.caption = "Both hands resting on the keys, fingers gently curved.";
    struct Case {
        const char* name;
        TeachingVisual visual;
    };
    const Case cases[] = {
        {"hands side by side", hands},
        {"a keyboard and its close-up", keyboardVisual({12, 16}, {{"16", "Home E"}})},
    };
    const double smallest = TeachingVisualView::smallestDrawingScale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeachingVisualView view(c.visual);
        const int width = 700;
        auto* caption = view.findChild<QLabel*>("teaching-caption");
        ASSERT_NE(caption, nullptr);
        // Measured before any scaling, as the height to which the caption is held at every scale.
        const int captionHeight = caption->heightForWidth(width);
        const int full = view.heightAt(width, 1);
        // Ends at full scale after the smallest, so growing back is checked as well as shrinking.
        for (const double scale : {0.8, smallest, 1.0}) {
            // Asked before the scale is set, while the view still has the previous one: the
            // prediction must depend on its arguments and not on the view's present state.
            const int predicted = view.heightAt(width, scale);
            view.setDrawingScale(scale);
            view.resize(width, predicted);
            EXPECT_EQ(view.layout()->totalHeightForWidth(width), predicted) << scale;
            EXPECT_EQ(caption->heightForWidth(width), captionHeight) << scale;
        }
        // Shrinking has to gain real room, more than 50 pixels, or it would be no help in a short
        // stage.
        EXPECT_LT(view.heightAt(width, smallest), full - 50);
        EXPECT_EQ(view.heightAt(width, 0.1), view.heightAt(width, smallest)) << "no smaller than the least";
    }

    // The drawings themselves: the keyboard's keys as tall as its canvas, the black ones in the
    // same proportion.
    const DisplayList keyboard = Diagrams::keyboardDisplayList(keyboardVisual({0}), 440, 60);
    const auto& white = std::get<RoundedRect>(std::get<ShapeItem>(keyboard[0]).shape).rect;
    EXPECT_EQ(white.height(), 60);
    const DisplayList crop = Diagrams::cropDisplayList(keyboardVisual({12, 16}), 12, 16, 600, 56);
    std::vector<double> heights;
    for (const auto& item : crop)
        if (const auto* shape = std::get_if<ShapeItem>(&item))
            heights.push_back(std::get<RoundedRect>(shape->shape).rect.height());
    // Half the usual height of 112 halves the black keys too, from 64 to 32. The counts are those
    // of the crop from 11 to 16: four white keys, and three black ones with the cut A sharp.
    EXPECT_EQ(std::ranges::count(heights, 56.0), 4);
    EXPECT_EQ(std::ranges::count(heights, 32.0), 3);
}

} // namespace
} // namespace tonemoor
