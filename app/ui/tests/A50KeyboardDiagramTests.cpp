/*
 * Checks a 37-key keyboard diagram from its settings through to pixels. The tests set fields on a
 * diagram, such as held, expected and exercise pitches, then ask it for key data, spoken
 * descriptions, a display list or a painted image. Key data is checked for pitch, fill and label,
 * the display list for geometry and paint order, and images by sampled pixels, a golden picture or
 * comparison with another way of drawing. Results reflect the fields at the time of the call, so a
 * test asks again after changing one. The cache test also depends on the order of its paints,
 * which share one cache.
 */
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/tests/DrawingImages.h"

#include "app/ui/design/A50Visual.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <variant>
#include <vector>

namespace tonemoor {
namespace {

using namespace Drawing;
using Key = A50KeyboardDiagram::Key;
using testing::colourNear;

// Sets increased contrast explicitly so that the expected outlines, 1 wide and translucent, hold
// whatever default the type has. Tests that need the stronger outlines turn it on themselves.
A50KeyboardDiagram diagram() {
    A50KeyboardDiagram result;
    result.increasedContrast = false;
    return result;
}

// Gives UTF-8 text that compares directly with the literals below. A key without a label stays
// nullopt, which is distinct from a key whose label is an empty string.
std::optional<std::string> label(const Key& key) {
    if (!key.label)
        return std::nullopt;
    return key.label->toStdString();
}

TEST(A50KeyboardDiagram, KeysSoundTheMappingsPitchesAndCarryTheirNames) {
    auto plain = diagram();
    // A snapshot under the default settings. The changes to plain further down do not reach it, so
    // the loop at the end still checks the unmodified diagram.
    const auto keys = plain.keys();
    EXPECT_EQ(keys[0].pitch, 48);
    EXPECT_EQ(keys[36].pitch, 84);
    EXPECT_EQ(label(keys[0]), "C3");
    EXPECT_EQ(label(keys[1]), "C\u266F");
    EXPECT_EQ(label(keys[12]), "C4");
    // Without this only the C keys among those checked carry an octave number: key 1 reads C♯
    // before and C♯3 after.
    plain.everyOctave = true;
    EXPECT_EQ(label(plain.keys()[1]), "C\u266F3");
    plain.spelling = NoteSpellingPreference::flats;
    EXPECT_EQ(label(plain.keys()[1]), "D\u266D3");
    // An authored spelling chooses the name under automatic spelling.
    auto authored = diagram();
    // Pitch 49 is key 1, which would read C♯ by default. The authored text uses a plain letter b,
    // while the label shows the real flat sign.
    authored.authoredSpellings = {{49, "Db"}, {50, "Ebb"}};
    EXPECT_EQ(label(authored.keys()[1]), "D\u266D");
    EXPECT_EQ(label(authored.keys()[2]), "D"); // not a spelling of that pitch: ignored
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].placement.physicalIndex, static_cast<int>(i));
        EXPECT_EQ(keys[i].fill, keys[i].placement.isBlack ? A50KeyboardDiagram::unplayedBlack()
                                                          : A50KeyboardDiagram::unplayedWhite());
    }
}

TEST(A50KeyboardDiagram, KeysWithoutAPitchAreGreyWithADashAndSaySo) {
    auto low = diagram();
    // The lowest key is 48 by default; four octaves down and twelve semitones more give 48 - 48 -
    // 12 = -12. Keys 0 to 11 therefore fall below MIDI 0, and key 12 is the first with a pitch.
    low.mapping = {-4, -12}; // key i sounds i - 12
    // Pitch 0 is the lowest valid one, so holding it checks that the limit is inclusive and that a
    // zero pitch is not mistaken for a missing one.
    low.heldPitches = {0};
    // The dash must appear in each label mode, including off, because it marks a key that cannot
    // sound and is not a note name.
    for (const KeyboardLabelMode mode : allCases<KeyboardLabelMode>()) {
        low.labelMode = mode;
        const auto keys = low.keys();
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(i);
            const Key& key = keys[static_cast<std::size_t>(i)];
            EXPECT_EQ(key.pitch, std::nullopt);
            EXPECT_FALSE(key.held);
            EXPECT_EQ(label(key), "\u2014");
            EXPECT_EQ(key.fill,
                      withOpacity(A50KeyboardDiagram::systemGray(), key.placement.isBlack ? 0.65 : 0.35));
            EXPECT_EQ(key.labelColour, QColor(Qt::black));
        }
        EXPECT_EQ(keys[12].pitch, 0);
        EXPECT_TRUE(keys[12].held);
    }
    EXPECT_EQ(low.keyDescription(0), "Physical key 1, outside MIDI 0 to 127 under the shown settings");
}

// Several states can hold for one pitch, and the fill shows just the strongest. The hand letter is
// independent of that choice: it appears when the pitch belongs to the exercise and has a hand,
// even if the fill is the held colour.
TEST(A50KeyboardDiagram, FillFollowsHeldThenExpectedThenExerciseWithTheHandsColour) {
    const QColor right = NoteRolePalette::color(NoteHand::right, false);
    const QColor left = NoteRolePalette::color(NoteHand::left, false);
    const QColor noHand = NoteRolePalette::color(std::nullopt, false);
    const QColor orange = A50KeyboardDiagram::systemOrange();
    struct Case {
        const char* name;
        int pitch; // key index = pitch - 48
        bool held, expected, exercise;
        std::optional<NoteHand> hand;
        QColor fill;
        std::optional<std::string> letter;
        QColor letterColour, labelColour;
    };
    // Text colour follows the fill beneath it. An exercise colour at 0.45 on a white key is pale
    // enough for black text, while the same colour at full strength on a black key takes white.
    // Orange takes black on both kinds of key.
    const std::vector<Case> cases{
        {"held and expected white", 48, true, true, true, NoteHand::right, orange, "R", Qt::black, Qt::black},
        {"expected white", 48, false, true, false, NoteHand::left, left, std::nullopt, Qt::white, Qt::white},
        {"expected white without hand", 48, false, true, false, std::nullopt, noHand, std::nullopt, Qt::white,
         Qt::white},
        {"exercise white", 48, false, false, true, NoteHand::right, withOpacity(right, 0.45), "R", Qt::black,
         Qt::black},
        {"exercise black", 49, false, false, true, NoteHand::right, right, "R", Qt::white, Qt::white},
        {"held black", 49, true, false, true, NoteHand::left, orange, "L", Qt::black, Qt::black},
        {"expected black", 49, false, true, false, NoteHand::left, left, std::nullopt, Qt::white, Qt::white},
        {"hand without exercise", 50, false, false, false, NoteHand::left,
         A50KeyboardDiagram::unplayedWhite(), std::nullopt, Qt::black, Qt::black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = diagram();
        if (c.held)
            d.heldPitches.insert(c.pitch);
        if (c.expected)
            d.expectedPitches.insert(c.pitch);
        if (c.exercise)
            d.exercisePitches.insert(c.pitch);
        // Left unset when the case has no hand, so the lookup finds no entry and the fill falls
        // back to the colour for no hand.
        if (c.hand)
            d.noteHands[c.pitch] = *c.hand;
        // With the default mapping key 0 sounds 48, so pitch 49 is read from index 1.
        const Key key = d.keys()[static_cast<std::size_t>(c.pitch - 48)];
        EXPECT_EQ(key.fill, c.fill);
        EXPECT_EQ(key.handLetter ? std::optional(key.handLetter->toStdString()) : std::nullopt, c.letter);
        // The letter's colour has meaning only when there is a letter to draw.
        if (c.letter) {
            EXPECT_EQ(key.handLetterColour, c.letterColour);
        }
        EXPECT_EQ(key.labelColour, c.labelColour);
    }
}

// The counterpart of the white text expected on hand colours above: with monochrome roles, the
// expected keys 48 and 49 both take black text, and so does the hand letter on 49.
TEST(A50KeyboardDiagram, MonochromeRolesKeepTextsDarkOnHandColours) {
    auto d = diagram();
    d.monochromeRoles = true;
    d.expectedPitches = {48, 49};
    d.exercisePitches = {49, 51};
    d.noteHands = {{48, NoteHand::right}, {49, NoteHand::right}, {51, NoteHand::left}};
    const auto keys = d.keys();
    EXPECT_EQ(keys[0].fill, NoteRolePalette::color(NoteHand::right, true));
    EXPECT_EQ(keys[0].labelColour, QColor(Qt::black));
    EXPECT_EQ(keys[1].labelColour, QColor(Qt::black));
    EXPECT_EQ(keys[1].handLetterColour, QColor(Qt::black));
    // An exercise pitch on a white key: the monochrome colour at 0.45 of its own opacity.
    auto white = diagram();
    white.monochromeRoles = true;
    white.exercisePitches = {48};
    white.noteHands = {{48, NoteHand::left}};
    // The two opacities multiply: 0.76 * 0.45 = 0.342. The tolerance is slightly more than one
    // step of 8-bit alpha, 1/255 or about 0.004.
    EXPECT_NEAR(white.keys()[0].fill.alphaF(), 0.76 * 0.45, 0.005);
}

TEST(A50KeyboardDiagram, LabelModesChooseWhichKeysAreNamed) {
    struct Case {
        KeyboardLabelMode mode;
        std::set<int> named;
    };
    std::set<int> every;
    for (int i = 0; i < 37; ++i)
        every.insert(i);
    for (const auto& [mode, named] : std::vector<Case>{{KeyboardLabelMode::all, every},
                                                       {KeyboardLabelMode::anchors, {0, 12, 24, 36}},
                                                       {KeyboardLabelMode::exercise, {2, 13}},
                                                       {KeyboardLabelMode::off, {}}}) {
        SCOPED_TRACE(toRaw(mode));
        auto d = diagram();
        d.labelMode = mode;
        // Pitches 50 and 61 are keys 2 and 13. Pitch 200 lies beyond the top key, 84, and must
        // simply name no key.
        d.exercisePitches = {50, 61, 200};
        const auto keys = d.keys();
        std::set<int> labelled;
        for (const Key& key : keys)
            if (key.label)
                labelled.insert(key.placement.physicalIndex);
        EXPECT_EQ(labelled, named);
    }
}

// The parts come in a fixed order: key number counted from 1, pitch, hand, expected, held. Index
// 12 is therefore spoken as key 13. The octave is always part of the note name here, as in C♯3,
// although the drawn label for that key leaves it out.
TEST(A50KeyboardDiagram, SpokenDescriptionsNameKeyPitchHandAndState) {
    auto d = diagram();
    d.heldPitches = {59, 60};
    d.expectedPitches = {60};
    d.noteHands = {{60, NoteHand::right}, {62, NoteHand::left}};
    EXPECT_EQ(d.keyDescription(12),
              "Physical key 13, C4, MIDI 60 in the shown layout, right hand, expected now, held");
    EXPECT_EQ(d.keyDescription(14), "Physical key 15, D4, MIDI 62 in the shown layout, left hand");
    EXPECT_EQ(d.keyDescription(1), "Physical key 2, C\u266F3, MIDI 49 in the shown layout");
    // Turning labels off must also withhold the pitch from the spoken text, or it would give away
    // what the picture hides. The held state is still spoken.
    d.labelMode = KeyboardLabelMode::off;
    EXPECT_EQ(d.keyDescription(11), "Physical key 12, held");
    EXPECT_EQ(d.keyDescription(13), "Physical key 14");
    // The valid indices are 0 to 36; one past either end gives an empty string and not a failure.
    EXPECT_EQ(d.keyDescription(37), "");
    EXPECT_EQ(d.keyDescription(-1), "");
}

TEST(A50KeyboardDiagram, DisplayListClipsThenPaintsWhiteKeysThenBlackKeysOverThem) {
    auto d = diagram();
    d.height = 100;
    // With labels off and no exercise pitches there are no text items, so the list is exactly one
    // clip followed by 37 shapes and can be read by index.
    d.labelMode = KeyboardLabelMode::off;
    const DisplayList list = d.displayList(440);
    ASSERT_EQ(list.size(), 1u + 37);
    EXPECT_EQ(std::get<ClipItem>(list[0]).shape, Shape(RoundedRect{QRectF(0, 0, 440, 100), 8}));
    // Takes an index into the list, not a key index. Item 0 is the clip, items 1 to 22 are the
    // white keys and items 23 to 37 the black ones, which come later so that they cover the white
    // keys.
    const auto rectAt = [&](std::size_t i) {
        return std::get<RoundedRect>(std::get<ShapeItem>(list[i]).shape).rect;
    };
    EXPECT_EQ(rectAt(1), QRectF(0, 0, 20, 100));          // key 0: 1/22 of 440
    EXPECT_EQ(rectAt(22), QRectF(420, 0, 20, 100));       // key 36
    // The width is 0.62 of a white key, 0.62 * 20 = 12.4, and the height 0.59 of 100. Centred on
    // the boundary at x = 20, the key starts 6.2 to its left. QRectF compares with a tolerance, so
    // these fractions need not match to the last bit.
    EXPECT_EQ(rectAt(23), QRectF(20 - 6.2, 0, 12.4, 59)); // key 1 over the first boundary
    for (std::size_t i = 1; i <= 22; ++i) {
        const auto& white = std::get<ShapeItem>(list[i]);
        EXPECT_EQ(white.stroke, (Stroke::solid(withOpacity(Qt::black, 0.25), 1)));
    }
    for (std::size_t i = 23; i < list.size(); ++i)
        EXPECT_FALSE(std::get<ShapeItem>(list[i]).stroke) << "black keys have no outline";

    d.increasedContrast = true;
    const DisplayList strong = d.displayList(440);
    for (std::size_t i = 1; i <= 22; ++i)
        EXPECT_EQ(std::get<ShapeItem>(strong[i]).stroke, (Stroke::solid(A50Visual::slate(), 1.5)));
}

TEST(A50KeyboardDiagram, TextsSitAtTheTopAndBottomOfTheirKeys) {
    auto d = diagram();
    d.height = 100;
    d.exercisePitches = {48, 49};
    d.noteHands = {{48, NoteHand::right}, {49, NoteHand::left}};
    const DisplayList list = d.displayList(440);
    std::vector<TextItem> texts;
    for (const auto& item : list)
        if (const auto* text = std::get_if<TextItem>(&item))
            texts.push_back(*text);
    // Looks texts up by content, so the test does not depend on where they stand in the list.
    const auto find = [&](const QString& text) {
        return *std::find_if(texts.begin(), texts.end(), [&](const TextItem& t) { return t.text == text; });
    };
    const TextItem r = find("R");
    // Key 0 is 20 wide, so its centre is x = 10. The hand letter hangs 3 below the top edge and
    // the name's lower edge sits 8 above the bottom, 100 - 8 = 92.
    EXPECT_EQ(r.at, QPointF(10, 3));
    EXPECT_EQ(r.anchor, TextAnchor::top);
    EXPECT_EQ(r.size, 9);
    EXPECT_EQ(r.weight, QFont::ExtraBold);
    const TextItem c3 = find("C3");
    EXPECT_EQ(c3.at, QPointF(10, 92));
    EXPECT_EQ(c3.anchor, TextAnchor::bottom);
    EXPECT_EQ(c3.size, 12);
    EXPECT_EQ(c3.weight, QFont::DemiBold);
    const TextItem l = find("L");
    // Key 1 is centred on the boundary at x = 20. Black keys are smaller, so the margins shrink: 2
    // from the top here, and for the name below 59 - 6 = 53.
    EXPECT_EQ(l.at, QPointF(20, 2));
    EXPECT_EQ(l.size, 8);
    EXPECT_EQ(find(QString::fromUtf8("C\u266F")).at, QPointF(20, 53));
}

TEST(A50KeyboardDiagramView, ReadsAsAContainerOfThirtySevenDescribedKeys) {
    auto d = diagram();
    d.heldPitches = {60};
    A50KeyboardDiagramView view(d);
    // Each white key is 660 / 22 = 30 wide. Key 1 is about 18.6 wide around x = 30, so it spans
    // roughly 20.7 to 39.3 and overlaps keys 0 and 2.
    view.resize(660, 132);
    QAccessibleInterface* container = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->text(QAccessible::Name), "A50 physical keyboard, 37 keys");
    ASSERT_EQ(container->childCount(), 37);
    QAccessibleInterface* key = container->child(12);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(QAccessible::Name), "Physical key 13, C4, MIDI 60 in the shown layout, held");
    EXPECT_EQ(key->parent(), container);
    EXPECT_EQ(container->indexOfChild(key), 12);
    EXPECT_EQ(key->childCount(), 0);
    // A black key's area lies over the white keys on either side.
    const QRect black = container->child(1)->rect();
    EXPECT_EQ(container->childAt(black.center().x(), black.top() + 2), container->child(1));
    // Below it, the white key to its left.
    EXPECT_EQ(container->childAt(black.left() + 1, black.bottom() + 20), container->child(0));
    // The view is 132 high, so a point 200 below the black key's lower edge is outside it and hits
    // no key.
    EXPECT_EQ(container->childAt(black.left() + 1, black.bottom() + 200), nullptr);
    // The descriptions follow the diagram.
    d.heldPitches = {};
    // The interface in key was fetched before this call and is asked again afterwards. It must
    // describe the view's current diagram and not text kept from when it was created.
    view.setDiagram(d);
    EXPECT_EQ(key->text(QAccessible::Name), "Physical key 13, C4, MIDI 60 in the shown layout");
    EXPECT_EQ(container->child(37), nullptr);
}

TEST(A50KeyboardDiagram, PaintsHeldExpectedAndExerciseKeysInTheirColours) {
    auto d = diagram();
    d.heldPitches = {60};
    d.expectedPitches = {64};
    d.exercisePitches = {62, 64, 67};
    d.noteHands = {{62, NoteHand::right}, {64, NoteHand::right}, {67, NoteHand::left}};
    const QImage image = testing::renderImage(
        QSize(880, 132), [&](QPainter& p) { d.paint(p, QRectF(0, 0, 880, 132)); }, Qt::white);

    // White keys are 880 / 22 = 40 wide. Pitch 60 is the eighth white key, x from 280 to 320, so
    // 300 is its centre. Black keys end at about 0.59 * 132 = 78, so y = 90 meets white keys only,
    // and it stays above their labels.
    EXPECT_TRUE(colourNear(image.pixelColor(300, 90), A50KeyboardDiagram::systemOrange()));
    EXPECT_TRUE(colourNear(image.pixelColor(380, 90), A50Visual::accent())); // key 16 (64), expected
    EXPECT_TRUE(colourNear(image.pixelColor(30, 90), A50KeyboardDiagram::unplayedWhite()));
    // The first black key is centred on x = 40, and y = 30 is well inside its height.
    EXPECT_TRUE(colourNear(image.pixelColor(40, 30), A50KeyboardDiagram::unplayedBlack())); // key 1
    // The rounded clip leaves the corner clear of key colour.
    EXPECT_TRUE(colourNear(image.pixelColor(0, 0), Qt::white));

    testing::saveScreenshot(image, "keyboard-diagram-held-expected-exercise");
    testing::expectMatchesGolden(image, "keyboard-diagram", testing::textAreas(d.displayList(880), 1, 1));
}

// The keys' rectangles are filled and outlined in runs of rows (see DisplayList.cpp); no seam
// may show where two runs meet, whatever the frame's position or the painter's scale, and the
// outlines look as the painter strokes them. Texts are left out: only the shapes are at stake.
TEST(A50KeyboardDiagram, KeysFilledAndOutlinedInRunsLookAsOneFillAndOneStroke) {
    struct Case {
        const char* name;
        bool increasedContrast; // an opaque outline 1.5 wide, else a translucent one 1 wide
    };
    struct Frame {
        QPointF origin;
        double scale;
    };
    for (const Case& c : {Case{"translucent outlines", false}, Case{"stronger outlines", true}}) {
        SCOPED_TRACE(c.name);
        auto d = diagram();
        d.increasedContrast = c.increasedContrast;
        d.heldPitches = {60, 61};
        d.exercisePitches = {62, 63, 64}; // translucent hand colours on white keys
        // The lowest key becomes 48 - 48 - 6 = -6, so keys 0 to 5 have no pitch. Translucent fills
        // matter here because a row painted twice would show as a darker line, which an opaque
        // fill would hide.
        d.mapping = {-4, -6};             // keys without a pitch: translucent fills
        DisplayList shapes;
        for (const Item& item : d.displayList(500))
            if (!std::holds_alternative<TextItem>(item))
                shapes.push_back(item);
        // Guards against a vacuous pass: the 22 white keys should supply outlines, and without
        // them the comparison below would say little about strokes.
        ASSERT_GT(std::count_if(shapes.begin(), shapes.end(),
                                [](const Item& item) {
                                    const auto* shape = std::get_if<ShapeItem>(&item);
                                    return shape && shape->stroke;
                                }),
                  20);

        // The frames cover whole offsets, a scale that puts edges between pixels, a doubled scale
        // and a fractional offset, since runs of rows meet the pixel grid differently in each.
        for (const auto& [origin, scale] :
             std::vector<Frame>{{{0, 0}, 1}, {{3, 7}, 1}, {{2, 4}, 1.5}, {{0, 0}, 2}, {{3.4, 7.6}, 1}}) {
            SCOPED_TRACE(scale);
            // Rounds up so that the last partial row and column are included: 7.6 + 132 = 139.6
            // gives 140 rows.
            const QSize size(int(std::ceil((origin.x() + 500) * scale)),
                             int(std::ceil((origin.y() + 132) * scale)));
            const auto framed = [&](const std::function<void(QPainter&)>& paint) {
                return testing::renderImage(size, [&](QPainter& p) {
                    // Scaling first means the origin is in unscaled units, so a point lands at
                    // (point + origin) * scale. The image size above and the corners below rely on
                    // the same order.
                    p.scale(scale, scale);
                    p.translate(origin);
                    paint(p);
                });
            };
            const QImage inRuns = framed([&](QPainter& p) { Drawing::render(p, shapes); });
            // The same shapes as the painter draws them in one call each.
            const QImage direct = framed([&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                for (const Item& item : shapes) {
                    if (const auto* clip = std::get_if<ClipItem>(&item)) {
                        // The clip must stay in force for the shapes that follow, as it comes
                        // first in the list.
                        p.setClipPath(Drawing::path(clip->shape), Qt::IntersectClip);
                        continue;
                    }
                    const auto& shape = std::get<ShapeItem>(item);
                    // The reference draws square corners and plain colours. An item of another
                    // shape or fill kind would make std::get throw instead of being compared
                    // wrongly.
                    const QRectF rect = std::get<RoundedRect>(shape.shape).rect;
                    p.fillRect(rect, std::get<QColor>(*shape.fill));
                    if (shape.stroke) {
                        p.setPen(QPen(shape.stroke->colour, shape.stroke->width, Qt::SolidLine, Qt::FlatCap,
                                      Qt::MiterJoin));
                        p.setBrush(Qt::NoBrush);
                        p.drawRect(rect);
                    }
                }
            });
            // The fills and the stroke's rasteriser round a pixel's coverage a little differently,
            // and more where an outline's corner meets its neighbour's; a seam (a row filled twice
            // or not at all) shows along a whole run, away from the corners.
            std::vector<QPointF> corners;
            double reach = 0;
            for (const Item& item : shapes)
                if (const auto* shape = std::get_if<ShapeItem>(&item); shape && shape->stroke) {
                    const QRectF rect = std::get<RoundedRect>(shape->shape).rect.translated(origin);
                    for (const QPointF& corner :
                         {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
                        corners.push_back(corner * scale);
                    // Half the outline's width in device pixels plus a margin of 1.5. For an
                    // outline 1.5 wide at scale 2 that is 1.5 + 1.5 = 3 pixels around each corner.
                    reach = std::max(reach, shape->stroke->width * scale / 2 + 1.5);
                }
            const auto nearACorner = [&](int x, int y) {
                return std::any_of(corners.begin(), corners.end(), [&](const QPointF& corner) {
                    // Adding 0.5 measures from the pixel's centre. The excluded area is a square,
                    // as both distances must be within reach.
                    return std::abs(x + 0.5 - corner.x()) <= reach && std::abs(y + 0.5 - corner.y()) <= reach;
                });
            };
            int strayPixels = 0;
            QPoint firstStray(-1, -1);
            for (int y = 0; y < size.height(); ++y) {
                // Reads each pixel as one 32-bit value, so both images must be in a 32-bit format
                // and have the same size.
                const auto* a = reinterpret_cast<const QRgb*>(inRuns.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
                for (int x = 0; x < size.width(); ++x) {
                    const int difference = std::max(
                        {std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                         std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                    // A channel may differ by up to 4 of 255 for rounding. Counting the pixels and
                    // keeping the first, in row order, gives one useful failure message instead of
                    // thousands.
                    if (difference > 4 && !nearACorner(x, y)) {
                        if (strayPixels++ == 0)
                            firstStray = QPoint(x, y);
                    }
                }
            }
            EXPECT_EQ(strayPixels, 0) << "first at " << firstStray.x() << "," << firstStray.y();
        }
    }
}

TEST(A50KeyboardDiagramCache, DrawsAgainOnlyWhenTheDiagramOrSizeChangesAndLooksTheSame) {
    auto d = diagram();
    d.heldPitches = {60};
    // One cache serves the whole test, so each expectation depends on the paints before it;
    // reordering them changes which ones should render.
    A50KeyboardDiagramCache cache;
    QImage target(440, 132, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](const A50KeyboardDiagram& shown, const QRectF& frame) {
        // The target is reused, so it is cleared first; otherwise translucent parts would build up
        // over the previous paint.
        target.fill(Qt::white);
        QPainter painter(&target);
        cache.paint(painter, shown, frame);
        return cache.lastPaintRendered();
    };
    EXPECT_TRUE(paint(d, QRectF(0, 0, 440, 132)));
    EXPECT_FALSE(paint(d, QRectF(0, 0, 440, 132)));
    // Taken after the second paint, which did not render, so these pixels come from the stored
    // picture. The copy keeps them while later paints overwrite the target.
    const QImage fromCache = target.copy();
    const QImage direct = testing::renderImage(
        QSize(440, 132), [&](QPainter& p) { d.paint(p, QRectF(0, 0, 440, 132)); }, Qt::white);
    // The copy blends the cached picture once more: within rounding of the direct paint.
    int largest = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
            const QColor a = fromCache.pixelColor(x, y);
            const QColor b = direct.pixelColor(x, y);
            largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                std::abs(a.blue() - b.blue())});
        }
    EXPECT_LE(largest, 2);

    // A changed copy at the same size must render once and then be reused, which shows that the
    // cache compares the diagram's contents as well as its size.
    auto pressed = d;
    pressed.heldPitches.insert(62);
    EXPECT_TRUE(paint(pressed, QRectF(0, 0, 440, 132)));
    EXPECT_FALSE(paint(pressed, QRectF(0, 0, 440, 132)));
    EXPECT_TRUE(paint(pressed, QRectF(0, 0, 400, 132)));   // narrower
    // The frame keeps its size of 400 by 132 and only its position differs, so the stored picture
    // can be drawn at the new place.
    EXPECT_FALSE(paint(pressed, QRectF(20, 0, 400, 132))); // moved only
}

} // namespace
} // namespace tonemoor
