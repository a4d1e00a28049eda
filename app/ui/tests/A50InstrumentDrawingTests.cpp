#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/a50/A50PanelGeometry.h"
#include "app/ui/tests/DrawingImages.h"

#include "app/ui/design/A50Visual.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <cmath>

namespace tonemoor {
namespace {

using namespace Drawing;
namespace Geometry = A50PanelGeometry;
using testing::colourNear;

// Body and plate, maker, 25 buttons (7 with symbols) and 26 labels, display, grille, function
// labels and keybed.
constexpr std::size_t fixedItems = 2 + 3 + (25 * 2 + 7 + 26) + 3 + 1 + 320 + 6 + 1;

A50InstrumentDrawing ringed(A50ExplorerTopic topic) {
    A50InstrumentDrawing drawing;
    drawing.highlight = topic;
    return drawing;
}

A50InstrumentDrawing lit(std::set<int> held, std::optional<int> selected) {
    A50InstrumentDrawing drawing;
    drawing.heldIndices = std::move(held);
    drawing.selectedKey = selected;
    return drawing;
}

double round3(double value) {
    return std::round(value * 1000) / 1000;
}

std::vector<TextItem> texts(const DisplayList& list, std::size_t from = 0) {
    std::vector<TextItem> result;
    for (std::size_t i = from; i < list.size(); ++i)
        if (const auto* text = std::get_if<TextItem>(&list[i]))
            result.push_back(*text);
    return result;
}

// The key shapes of the list, in paint order: the rounded rectangles 210 down from the top.
std::vector<ShapeItem> keyShapes(const DisplayList& list) {
    std::vector<ShapeItem> result;
    for (std::size_t i = fixedItems; i < list.size(); ++i)
        if (const auto* shape = std::get_if<ShapeItem>(&list[i]))
            if (const auto* rect = std::get_if<RoundedRect>(&shape->shape); rect && rect->rect.top() == 210)
                result.push_back(*shape);
    return result;
}

std::vector<QColor> gradientStops(const ShapeItem& shape) {
    return std::get<LinearGradient>(*shape.fill).stops;
}

TEST(A50PanelGeometry, KeyRectanglesMatchThePrintedLayout) {
    struct Case {
        int index;
        double x, width, height;
        bool black;
    };
    const std::vector<Case> cases{
        {0, 72.8, 37.309, 171, false},     {1, 99.647, 22.524, 103, true},
        {2, 111.709, 37.309, 171, false},  {3, 138.556, 22.524, 103, true},
        {4, 150.618, 37.309, 171, false},  {5, 189.527, 37.309, 171, false},
        {12, 345.164, 37.309, 171, false}, {36, 889.891, 37.309, 171, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto placement = *A50KeyboardLayout::placement(c.index);
        const QRectF k = Geometry::keyRect(placement);
        EXPECT_EQ(round3(k.x()), c.x);
        EXPECT_EQ(k.y(), 210);
        EXPECT_EQ(round3(k.width()), c.width);
        EXPECT_EQ(k.height(), c.height);
        EXPECT_EQ(Geometry::keyCornerRadius(placement), c.black ? 2 : 3);
    }
    // The keyboard spans 72 to 928, with 1.6 between neighbouring white keys.
    const auto& all = A50KeyboardLayout::placements();
    EXPECT_DOUBLE_EQ(Geometry::keyRect(all.front()).left() - 0.8, 72);
    EXPECT_DOUBLE_EQ(Geometry::keyRect(all.back()).right() + 0.8, 928);
    EXPECT_NEAR(Geometry::keyRect(all[2]).left() - Geometry::keyRect(all[0]).right(), 1.6, 1e-9);
}

TEST(A50PanelGeometry, RingSitsOnTheAnchorWithItsLeaderFromTheTopOfTheBody) {
    const auto ring = Geometry::ring(A50ExplorerTopic::power);
    EXPECT_EQ(ring.outline, QRectF(326, 41, 40, 40));
    EXPECT_EQ(ring.disc, QRectF(319, 34, 54, 54));
    EXPECT_EQ(ring.leader, QLineF(346, 9, 346, 39));
    const auto speaker = Geometry::ring(A50ExplorerTopic::speaker);
    EXPECT_EQ(speaker.outline.center(), QPointF(838, 111));
    EXPECT_EQ(speaker.leader, QLineF(838, 9, 838, 89));
}

TEST(A50PanelGeometry, GrilleHasSixteenRowsOfTwentyHolesStartingDark) {
    const auto& holes = Geometry::grilleHoles();
    ASSERT_EQ(holes.size(), 320u);
    EXPECT_EQ(holes.front().rect, QRectF(763, 54, 3.8, 3.8));
    EXPECT_EQ(holes[19].rect, QRectF(915, 54, 3.8, 3.8));
    EXPECT_EQ(holes[20].rect, QRectF(763, 62, 3.8, 3.8));
    EXPECT_EQ(holes.back().rect, QRectF(915, 174, 3.8, 3.8));
    for (std::size_t i = 0; i < holes.size(); ++i)
        EXPECT_EQ(holes[i].dark, (i / 20) % 2 == 0) << i;
}

TEST(A50PanelGeometry, FunctionLabelsStandOverTheMiddleOfTheirKeys) {
    const auto& labels = Geometry::functionLabels();
    ASSERT_EQ(labels.size(), 6u);
    const std::vector<std::pair<int, const char*>> expected{
        {4, "LOCAL"}, {9, "TRANSPOSE"}, {12, "TUNING"}, {16, "METRONOME"}, {21, "PHRASE"}, {24, "TOUCH"}};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].keyIndex, expected[i].first);
        EXPECT_EQ(labels[i].text, QString::fromUtf8(expected[i].second));
        EXPECT_DOUBLE_EQ(labels[i].centre.y(), 194);
    }
    EXPECT_NEAR(labels[0].centre.x(), 72 + 856 * 2.5 / 22, 1e-9); // key 4, an E
    EXPECT_NEAR(labels[1].centre.x(), 72 + 856 * 5.5 / 22, 1e-9); // key 9, an A
}

TEST(A50PanelGeometry, PanelItemsFollowThePrintedTableWithTheVoiceGridInPlace) {
    const auto& items = Geometry::panelItems();
    ASSERT_EQ(items.size(), 51u); // 31 rows, and the voice grid's 10 names and 10 buttons
    const auto& power = std::get<Geometry::PanelButton>(items[0]);
    EXPECT_EQ(power.rect, QRectF(333.5, 48.5, 25, 25));
    EXPECT_EQ(power.capRadius, 25);
    EXPECT_EQ(power.symbol, QString::fromUtf8("\u23FB"));
    EXPECT_EQ(power.symbolSize, 11);
    EXPECT_EQ(Geometry::socketRect(power.rect), QRectF(331.5, 46.5, 29, 29));

    const auto& types = std::get<Geometry::PanelLabel>(items[13]);
    EXPECT_EQ(types.text, QString::fromUtf8("TYPE  \u00B7  FILTER / PITCH / MODULATION"));
    EXPECT_EQ(types.size, 4.8);
    EXPECT_EQ(types.colour, grey(0.64));
    EXPECT_EQ(std::get<Geometry::PanelLabel>(items[12]).colour, rgb(0.81, 0.35, 0.34));

    // Row 19: each name, then its button under it, row 0 first.
    const auto& piano = std::get<Geometry::PanelLabel>(items[18]);
    EXPECT_EQ(piano.text, "PIANO");
    EXPECT_EQ(piano.centre, QPointF(435, 88));
    EXPECT_EQ(std::get<Geometry::PanelButton>(items[19]).rect, QRectF(424, 92, 22, 10));
    const auto& drums = std::get<Geometry::PanelLabel>(items[36]);
    EXPECT_EQ(drums.text, "DRUM/PERC.");
    EXPECT_EQ(drums.centre, QPointF(559, 114));
    EXPECT_EQ(std::get<Geometry::PanelButton>(items[37]).rect, QRectF(548, 118, 22, 10));

    const auto& tap = std::get<Geometry::PanelButton>(items.back());
    EXPECT_EQ(tap.rect, QRectF(702, 148, 18, 18));
    EXPECT_EQ(tap.socketRadius, 18);
    EXPECT_TRUE(tap.symbol.isEmpty());
    EXPECT_EQ(std::get<Geometry::PanelLabel>(items[items.size() - 2]).text, "TEMPO / TAP");
}

TEST(A50InstrumentDrawing, FixedPartPaintsBodyPlateMakerControlsDisplayGrilleLabelsAndKeybedInOrder) {
    const DisplayList list = A50InstrumentDrawing{}.displayList();
    const auto& body = std::get<ShapeItem>(list[0]);
    EXPECT_EQ(body.shape, Shape(RoundedRect{QRectF(8, 8, 984, 385), 55}));
    EXPECT_EQ(*body.fill,
              Fill(LinearGradient{QPointF(0, 0), QPointF(0, 400), {grey(0.29), grey(0.09), grey(0.16)}}));
    EXPECT_EQ(body.stroke, (Stroke::solid(grey(0.34), 1.5)));
    EXPECT_EQ(std::get<ShapeItem>(list[1]).shape, Shape(RoundedRect{QRectF(66, 44, 663, 158), 17}));

    const auto& yamaha = std::get<TextItem>(list[2]);
    EXPECT_EQ(yamaha.text, "YAMAHA");
    EXPECT_EQ(yamaha.weight, QFont::Bold);
    EXPECT_EQ(std::get<TextItem>(list[3]).text, "PSS-A50");
    EXPECT_EQ(std::get<ShapeItem>(list[4]).shape, Shape(Line{QPointF(164, 108), QPointF(297, 108)}));

    // The power button: socket, gradient cap with outline, symbol.
    const auto& socket = std::get<ShapeItem>(list[5]);
    EXPECT_EQ(socket.shape, Shape(RoundedRect{QRectF(331.5, 46.5, 29, 29), 25}));
    EXPECT_EQ(*socket.fill, Fill(grey(0.09)));
    const auto& cap = std::get<ShapeItem>(list[6]);
    EXPECT_EQ(*cap.fill,
              Fill(LinearGradient{QPointF(346, 48.5), QPointF(346, 73.5), {grey(0.30), grey(0.17)}}));
    EXPECT_EQ(cap.stroke, (Stroke::solid(grey(0.42), 0.7)));
    EXPECT_EQ(std::get<TextItem>(list[7]).colour, grey(0.85));
    EXPECT_EQ(std::get<TextItem>(list[7]).at, QPointF(346, 61));

    // Display and grille come after the controls; the keybed closes the fixed part.
    const auto& dashes = std::get<TextItem>(list[5 + 83 + 1]);
    EXPECT_EQ(dashes.text, QString::fromUtf8("\u2014 \u2014 \u2014"));
    EXPECT_EQ(dashes.weight, QFont::Light);
    EXPECT_EQ(std::get<TextItem>(list[5 + 83 + 2]).text, QString::fromUtf8("VOICE  \u00B7  ARPEGGIO"));
    EXPECT_EQ(std::get<ShapeItem>(list[5 + 83 + 3]).shape, Shape(RoundedRect{QRectF(752, 45, 174, 145), 22}));
    EXPECT_EQ(std::get<ShapeItem>(list[5 + 83 + 4]).shape, Shape(Ellipse{QRectF(763, 54, 3.8, 3.8)}));
    EXPECT_EQ(std::get<TextItem>(list[fixedItems - 7]).text, "LOCAL");
    EXPECT_EQ(std::get<ShapeItem>(list[fixedItems - 1]).shape,
              Shape(RoundedRect{QRectF(67, 205, 866, 180), 3}));
}

TEST(A50InstrumentDrawing, NoArgumentDrawingShowsUnlitKeysWhiteFirstWithoutNamesOrRing) {
    const DisplayList list = A50InstrumentDrawing{}.displayList();
    const auto keys = keyShapes(list);
    ASSERT_EQ(keys.size(), 37u); // the shine bars are lower down
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const bool black = i >= 22;
        EXPECT_EQ(std::get<RoundedRect>(keys[i].shape).rect.height(), black ? 103 : 171) << i;
        const std::vector<QColor> stops = black ? std::vector<QColor>{grey(0.19), grey(0.035)}
                                                : std::vector<QColor>{grey(0.87), grey(0.99), grey(0.93)};
        EXPECT_EQ(gradientStops(keys[i]), stops) << i;
        EXPECT_EQ(keys[i].stroke->colour, black ? QColor(Qt::black) : grey(0.5));
    }
    EXPECT_TRUE(texts(list, fixedItems).empty());
    // 22 white keys, then 15 black keys each with a shine bar: nothing else.
    EXPECT_EQ(list.size(), fixedItems + 22 + 15 * 2);
}

TEST(A50InstrumentDrawing, HeldAndSelectedKeysLightAlikeAndOutOfRangeIndicesChangeNothing) {
    const DisplayList plain = A50InstrumentDrawing{}.displayList();
    EXPECT_EQ(lit({-1, 37, 1000}, -5).displayList(), plain);
    EXPECT_EQ(lit({}, 37).displayList(), plain);

    const std::vector<QColor> litStops{A50Visual::hexColor(0x9DCCFF), A50Visual::accent()};
    const auto held = keyShapes(lit({0, 1}, std::nullopt).displayList());
    const auto selected = keyShapes(lit({}, 1).displayList());
    const auto both = keyShapes(lit({1}, 1).displayList());
    const std::size_t key0 = 0;  // first white key
    const std::size_t key1 = 22; // first black key
    EXPECT_EQ(gradientStops(held[key0]), litStops);
    EXPECT_EQ(gradientStops(held[key1]), litStops);
    EXPECT_EQ(held[key1], selected[key1]);
    EXPECT_EQ(both[key1], selected[key1]);
    EXPECT_NE(gradientStops(selected[key0]), litStops);
    // Lit keys keep their outlines, and a lit black key keeps its shine bar.
    EXPECT_EQ(held[key0].stroke->colour, grey(0.5));
    EXPECT_EQ(held[key1].stroke->colour, QColor(Qt::black));
    EXPECT_EQ(lit({1}, std::nullopt).displayList().size(), plain.size());
}

TEST(A50InstrumentDrawing, NoteNamesFollowTheMappingAndVanishOutsideMidi) {
    struct Case {
        A50PanelMapping mapping;
        std::vector<std::pair<int, std::optional<std::string>>> keys;
    };
    const std::vector<Case> cases{
        {A50PanelMapping::defaultMapping, {{0, "C3"}, {1, "C\u266F"}, {12, "C4"}, {36, "C6"}, {11, "B"}}},
        {{4, 0}, {{31, "G"}, {32, std::nullopt}, {36, std::nullopt}}},
        {{-4, -12}, {{0, std::nullopt}, {11, std::nullopt}, {12, "C-1"}}},
        {{0, 1}, {{0, "C\u266F"}, {11, "C4"}}},
    };
    for (const auto& [mapping, keys] : cases) {
        SCOPED_TRACE(mapping.id());
        A50InstrumentDrawing drawing;
        drawing.showNames = true;
        drawing.mapping = mapping;
        const auto names = texts(drawing.displayList(), fixedItems);
        for (const auto& [index, name] : keys) {
            const QRectF k = Geometry::keyRect(*A50KeyboardLayout::placement(index));
            const QPointF at(k.center().x(), k.bottom() - 15);
            const auto found =
                std::find_if(names.begin(), names.end(), [&](const TextItem& t) { return t.at == at; });
            if (name) {
                ASSERT_NE(found, names.end()) << index << " " << *name;
                EXPECT_EQ(found->text.toStdString(), *name) << index;
            } else {
                EXPECT_EQ(found, names.end()) << index;
            }
        }
    }
}

TEST(A50InstrumentDrawing, NameColourAndSizeDependOnKeyColourAndLight) {
    A50InstrumentDrawing drawing;
    drawing.showNames = true;
    drawing.heldIndices = {0, 1};
    const auto names = texts(drawing.displayList(), fixedItems);
    ASSERT_EQ(names.size(), 37u);
    const auto nameOf = [&](int index) {
        const QRectF k = Geometry::keyRect(*A50KeyboardLayout::placement(index));
        return *std::find_if(names.begin(), names.end(),
                             [&](const TextItem& t) { return t.at.x() == k.center().x(); });
    };
    struct Case {
        int index;
        double size;
        QColor colour;
    };
    for (const auto& [index, size, colour] : std::vector<Case>{{0, 10, Qt::white},   // lit white
                                                               {2, 10, grey(0.32)},  // unlit white
                                                               {1, 7, Qt::white},    // lit black
                                                               {3, 7, Qt::white}}) { // unlit black
        const TextItem name = nameOf(index);
        EXPECT_EQ(name.size, size) << index;
        EXPECT_EQ(name.colour, colour) << index;
        EXPECT_EQ(name.weight, QFont::Medium);
    }
}

TEST(A50InstrumentDrawing, RingIsPaintedLastAndOnlyWhenATopicIsHighlighted) {
    const std::size_t plainSize = A50InstrumentDrawing{}.displayList().size();
    for (const A50ExplorerTopic topic : allCases<A50ExplorerTopic>()) {
        SCOPED_TRACE(toRaw(topic));
        const DisplayList list = ringed(topic).displayList();
        ASSERT_EQ(list.size(), plainSize + 3);
        const auto ring = Geometry::ring(topic);
        const auto& outline = std::get<ShapeItem>(list[plainSize]);
        EXPECT_EQ(outline.shape, Shape(Ellipse{ring.outline}));
        EXPECT_FALSE(outline.fill);
        EXPECT_EQ(outline.stroke, (Stroke::solid(A50Visual::hexColor(0x8BC9FF), 3)));
        // The disc goes over the outline.
        const auto& disc = std::get<ShapeItem>(list[plainSize + 1]);
        EXPECT_EQ(disc.shape, Shape(Ellipse{ring.disc}));
        EXPECT_EQ(*disc.fill, Fill(withOpacity(A50Visual::accent(), 0.17)));
        const auto& leader = std::get<ShapeItem>(list[plainSize + 2]);
        EXPECT_EQ(leader.shape, Shape(Line{ring.leader.p1(), ring.leader.p2()}));
        EXPECT_EQ(leader.stroke,
                  (Stroke{A50Visual::hexColor(0x8BC9FF), 2, {4, 3}, 0, Qt::FlatCap, Qt::MiterJoin, 10}));
    }
}

// Pixels away from edges and text, at the design size, at half size and stretched.
TEST(A50InstrumentDrawing, PixelsLandWhereTheDesignSpaceSaysAtAnyFrame) {
    A50InstrumentDrawing drawing = lit({0}, std::nullopt);
    drawing.highlight = A50ExplorerTopic::power;
    const QColor accentOverPlate(qRound(0.17 * 23 + 0.83 * 19.125), qRound(0.17 * 98 + 0.83 * 19.125),
                                 qRound(0.17 * 220 + 0.83 * 19.125));
    struct Frame {
        QSize size;
        bool even; // the same scale on both axes
    };
    for (const auto& [size, even] :
         std::vector<Frame>{{{1000, 400}, true}, {{500, 200}, true}, {{1000, 200}, false}}) {
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(size.height());
        const double sx = size.width() / 1000.0;
        const double sy = size.height() / 400.0;
        const QImage image = testing::renderImage(size, [&](QPainter& p) { drawing.paint(p, QSizeF(size)); });
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * sx), int(y * sy)); };
        EXPECT_TRUE(colourNear(at(100, 60), grey(0.075)));        // control plate
        EXPECT_TRUE(colourNear(at(370, 61), accentOverPlate, 3)); // the ring's disc, outside its outline
        EXPECT_TRUE(colourNear(at(704, 60), Qt::black));          // the display
        EXPECT_EQ(at(2, 200).alpha(), 0);                         // clear outside the body
        if (even) {
            EXPECT_TRUE(colourNear(at(764.9, 55.9), grey(0.04), 3)); // a hole of the top grille row
            EXPECT_TRUE(colourNear(at(764.9, 63.9), grey(0.17), 3)); // and of the second
        }
        // Key 0 is lit: bluer than unlit key 2 at the same height.
        const QColor lit = at(90, 300);
        const QColor unlit = at(130, 300);
        EXPECT_GT(lit.blue() - lit.red(), 40);
        EXPECT_LT(std::abs(unlit.blue() - unlit.red()), 4);
    }
}

} // namespace
} // namespace tonemoor
