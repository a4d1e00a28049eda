/*
 * Checks the geometry, wording and small state behind the instrument picture without creating a
 * widget. Points are given in the picture's design units and scaled before they are tested, so the
 * same expectations can be held at several sizes. The expected targets are optional values like
 * the results of hitTest, where an empty one means that nothing lies under the point. The
 * remaining tests cover the captions under a mapping, the number of chip columns and the way focus
 * and hover change.
 */
#include "app/explorer/A50InstrumentViewModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonemoor {

// Read by the test framework when a target differs.
void PrintTo(const A50PictureTarget& target, std::ostream* out);
// A target is either a key or a topic, so the topic is read only once the key is known to be
// absent. The function stands outside the unnamed namespace so that the framework can find it
// through the type's own namespace.
void PrintTo(const A50PictureTarget& target, std::ostream* out) {
    if (target.key())
        *out << "key " << *target.key();
    else
        *out << "label " << toRaw(*target.topic());
}

namespace {

using Topic = A50ExplorerTopic;
namespace Areas = A50InstrumentAreas;

// Wrapped in an optional so that it compares directly with what hitTest returns, a miss included.
std::optional<A50PictureTarget> key(int index) {
    return A50PictureTarget{index};
}
std::optional<A50PictureTarget> label(Topic topic) {
    return A50PictureTarget{topic};
}

TEST(A50InstrumentAreas, KeysLieOverThePanelAndBlackKeysOverWhiteOnes) {
    // The second argument is the scale, so 1 gives the areas in design units.
    const QRectF white = Areas::keyArea(*A50KeyboardLayout::placement(0), 1);
    const QRectF black = Areas::keyArea(*A50KeyboardLayout::placement(1), 1);
    // The areas include the drawn key's side gaps: the keyboard starts at 72, white keys reach
    // 381 down, black keys 313.
    EXPECT_DOUBLE_EQ(white.left(), 72);
    EXPECT_DOUBLE_EQ(white.top(), 210);
    EXPECT_DOUBLE_EQ(white.bottom(), 381);
    // Between 313 and 381 there are 68 units where only white keys lie.
    EXPECT_DOUBLE_EQ(black.bottom(), 313);

    struct Case {
        const char* what;
        QPointF point;
        double scale;
        std::optional<A50PictureTarget> expected;
    };
    const double overlapX = (black.left() + white.right()) / 2; // inside both key 0 and key 1
    // The areas include their left and top edges but not their right and bottom ones. So 72 is in
    // the first key and 71.99 is outside, 381 is already below it, and the black key's right edge
    // falls to key 2. Neighbouring keys therefore never both claim a point.
    for (const Case& c : {
             Case{"left edge of the first key", {72, 300}, 1, key(0)},
             Case{"just left of the keyboard", {71.99, 300}, 1, std::nullopt},
             Case{"bottom edge of a white key is outside", {100, 381}, 1, std::nullopt},
             Case{"black key over the white key", {overlapX, 250}, 1, key(1)},
             Case{"below the black key the white key", {overlapX, 313.5}, 1, key(0)},
             Case{"top-left corner of the black key", {black.left(), black.top()}, 1, key(1)},
             Case{"right edge of the black key belongs to the next", {black.right(), 250}, 1, key(2)},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Areas::hitTest(c.point, c.scale), c.expected);
    }

    // At 100 points wide the area of the legend above key 4 reaches down over the keys: the
    // key is on top.
    const QRectF keyFour = Areas::keyArea(*A50KeyboardLayout::placement(4), 0.1);
    const QPointF overKeys(keyFour.center().x(), keyFour.top() + 2);
    const auto legend =
        std::find_if(A50PanelGeometry::topicRegions().begin(), A50PanelGeometry::topicRegions().end(),
                     [](const auto& region) { return region.text == "LOCAL"; });
    ASSERT_NE(legend, A50PanelGeometry::topicRegions().end());
    // Confirms that the point really lies in the legend's area too. Otherwise finding key 4 would
    // say nothing about which of them is on top.
    ASSERT_TRUE(Areas::regionArea(*legend, 0.1).contains(overKeys));
    EXPECT_EQ(Areas::hitTest(overKeys, 0.1), key(4));
}

TEST(A50InstrumentAreas, ThePanelTakesThePointerWherePrintedAndTheNearestPrintWins) {
    struct Case {
        const char* what;
        QPointF point; // in design units
        std::optional<A50PictureTarget> expected;
    };
    // At every size: the smallest picture, one where the old round areas overlapped, full
    // size and the widest column.
    for (const double scale : {0.25, 0.64, 1.0, 1.264}) {
        for (const Case& c : {
                 Case{"the middle of the volume pair", {371, 97}, label(Topic::volume)},
                 Case{"between MASTER VOLUME and its buttons", {371, 90}, label(Topic::volume)},
                 Case{"inside the OCTAVE text", {371, 110}, label(Topic::octave)},
                 Case{"the red VOICE title", {435, 80}, label(Topic::voice)},
                 Case{"the motion button", {435, 61}, label(Topic::motion)},
                 Case{"PORTAMENTO", {600, 60}, label(Topic::sustain)},
                 Case{"the boxed TYPE of the motion effect", {492, 59.5}, label(Topic::motion)},
                 Case{"the motion effect's groups", {460, 67.5}, label(Topic::motion)},
                 Case{"REC", {595, 89}, label(Topic::phrase)},
                 Case{"the last arpeggio category", {570, 172}, label(Topic::arpeggio)},
                 Case{"BATTERY over its key", {675, 187}, label(Topic::shift)},
                 Case{"the + of MIDI OUT CHANNEL", {247, 194.5}, label(Topic::shift)},
                 Case{"the maker's name opens nothing", {120, 117}, std::nullopt},
             }) {
            SCOPED_TRACE(testing::Message() << c.what << " at scale " << scale);
            // The point is scaled along with the picture: (371, 97) becomes (237.44, 62.08) at
            // 0.64 and must still open the volume topic.
            EXPECT_EQ(Areas::hitTest(c.point * scale, scale), c.expected);
        }
    }
    // The legends above the keys are SHIFT functions.
    for (const auto& legend : A50PanelGeometry::functionLabels())
        EXPECT_EQ(Areas::hitTest(legend.centre * 0.5, 0.5), label(Topic::shift)) << legend.text.toStdString();
    // Two points beyond the power button at full size, where nothing else is printed.
    EXPECT_EQ(Areas::hitTest({346 + 17, 61 - 17}, 1), std::nullopt);
}

TEST(A50InstrumentAreas, LabelCirclesNeverShrinkBelowTwentyEightPoints) {
    for (const double scale : {0.28, 0.5, 1.0}) {
        for (const Topic topic : allCases<Topic>()) {
            const QRectF circle = Areas::labelCircle(topic, scale);
            // The small allowance covers rounding in floating point, not a smaller circle.
            EXPECT_GE(circle.width(), 28 - 1e-9);
            EXPECT_DOUBLE_EQ(circle.width(), circle.height());
            const A50DesignPoint anchor = A50ExplorerTopics::labelAnchor(topic);
            EXPECT_NEAR(circle.center().x(), anchor.x * scale, 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(Areas::labelFrame(Topic::power, 1).width(), 38);
    EXPECT_DOUBLE_EQ(Areas::labelCircle(Topic::power, 1).width(), 32);
    // Scaling alone would give 32 * 0.28 = 8.96, so the minimum of 28 applies.
    EXPECT_DOUBLE_EQ(Areas::labelCircle(Topic::power, 0.28).width(), 28);
}

TEST(A50InstrumentAreas, CaptionsNameTheFocusedKeyUnderTheMapping) {
    const A50PanelMapping standard = A50PanelMapping::defaultMapping;
    EXPECT_EQ(Areas::caption(std::nullopt, standard),
              "Choose a label to explore a control. Choose a key to see its name.");
    EXPECT_EQ(Areas::caption(1, standard), "C\u266f3 \u00b7 Play it on your A50 to hear its sound.");
    EXPECT_EQ(Areas::keyName(0, standard), "C3");
    // Twelve keys above C3 is C4, and the mapping's octave makes it C5.
    EXPECT_EQ(Areas::keyName(12, *A50PanelMapping::create(1, 0)), "C5");
    // create returns an optional, which is dereferenced here because this mapping is expected to
    // be accepted.
    const A50PanelMapping high = *A50PanelMapping::create(4, 0);
    // The lowest key is note 48 by default, so the last key four octaves up would be 48 + 48 + 36
    // = 132, beyond MIDI's highest note, 127.
    EXPECT_EQ(Areas::keyName(36, high), "Outside the selected range");
    EXPECT_EQ(Areas::caption(36, high),
              "Outside the selected range \u00b7 Play it on your A50 to hear its sound.");
    EXPECT_EQ(Areas::labelAccessibleName(Topic::volume), "Explore Master volume");
}

TEST(A50InstrumentAreas, ChipRowsShowSixColumnsFrom620Points) {
    // The limit itself counts as wide: 619.9 still gives three columns and 620 gives six.
    EXPECT_EQ(Areas::chipColumns(619.9), 3);
    EXPECT_EQ(Areas::chipColumns(620), 6);
    EXPECT_EQ(Areas::chipColumns(280), 3);
}

TEST(A50InstrumentViewState, ChoosingKeysTogglesAndMovesTheFocusAndHoverIsSeparate) {
    A50InstrumentViewState state;
    // Each call returns a new state and leaves the old one unchanged, so the result has to be
    // assigned.
    state = state.choosingKey(1);
    EXPECT_EQ(state.focusedKey, 1);
    state = state.choosingKey(5);
    EXPECT_EQ(state.focusedKey, 5);
    state = state.hovering(Topic::volume);
    EXPECT_EQ(state, (A50InstrumentViewState{Topic::volume, 5}));
    // Choosing the focused key again clears it, and hovering over nothing clears the topic, which
    // leaves the state equal to a new one.
    state = state.choosingKey(5).hovering(std::nullopt);
    EXPECT_EQ(state, A50InstrumentViewState{});
}

} // namespace
} // namespace tonemoor
