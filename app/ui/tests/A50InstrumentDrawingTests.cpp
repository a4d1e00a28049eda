/*
 * Checks the picture of the instrument from its tables up to its pixels. The geometry tests
 * compare keys, printed items, legends, grille and rings with coordinates in a design space of
 * 1000 by 400. The drawing tests then read the display list by position: a fixed part of
 * fixedItems entries, the keys with their names, and the ring at the end. An item added to the
 * fixed part therefore means changing fixedItems and the positions counted from it. The last tests
 * render the drawing at several sizes and through its widget.
 */
#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/a50/A50PanelGeometry.h"
#include "app/ui/tests/DrawingImages.h"

#include "app/ui/design/A50Visual.h"
#include "core/engine/a50/A50ControlGuide.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <cmath>

namespace tonemoor {
namespace {

using namespace Drawing;
namespace Geometry = A50PanelGeometry;
using testing::colourNear;

// Body and plate, maker, 25 buttons (7 with symbols) and 37 labels (2 of them boxed), display,
// grille, the legends above the keys and keybed.
constexpr std::size_t fixedItems = 2 + 3 + (25 * 2 + 7 + 37 + 2) + 3 + 1 + 320 + 28 + 1;

// Leaves the other fields at their defaults, so the list differs from the plain one by the ring
// alone.
A50InstrumentDrawing ringed(A50ExplorerTopic topic) {
    A50InstrumentDrawing drawing;
    drawing.highlight = topic;
    return drawing;
}

// Held keys and the selected key are separate inputs, which lets a test light the same key by
// either way or by both.
A50InstrumentDrawing lit(std::set<int> held, std::optional<int> selected) {
    A50InstrumentDrawing drawing;
    drawing.heldIndices = std::move(held);
    drawing.selectedKey = selected;
    return drawing;
}

// The line box of a panel text.
QRectF lineBox(const QString& text, QPointF centre, double size) {
    return textBox(TextItem{text, centre, size, QFont::Medium, {}, TextAnchor::centre});
}

double round3(double value) {
    return std::round(value * 1000) / 1000;
}

// Starting at fixedItems skips the printed texts of the panel, which leaves the note names of the
// keys.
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
    // Starts behind the fixed part. The ring is made of ellipses and a line, so it fails the test
    // for a rounded rectangle, and the shine bars fail the test for the top edge.
    for (std::size_t i = fixedItems; i < list.size(); ++i)
        if (const auto* shape = std::get_if<ShapeItem>(&list[i]))
            if (const auto* rect = std::get_if<RoundedRect>(&shape->shape); rect && rect->rect.top() == 210)
                result.push_back(*shape);
    return result;
}

std::vector<QColor> gradientStops(const ShapeItem& shape) {
    // Meant for shapes that have a fill, and a linear gradient at that: std::get throws for
    // another kind of fill, and the optional is dereferenced without a check.
    return std::get<LinearGradient>(*shape.fill).stops;
}

TEST(A50PanelGeometry, KeyRectanglesMatchThePrintedLayout) {
    struct Case {
        int index;
        double x, width, height;
        bool black;
    };
    // The 22 white keys share 856 units, so one takes 38.909 and its drawn width is that less the
    // gap of 1.6, 37.309. Key 12 has seven white keys before it: 72 + 7 * 38.909 + 0.8 = 345.164.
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
    // Half of the gap lies on either side of a white key, so the outermost keys stand 0.8 inside
    // the ends of the keyboard.
    EXPECT_DOUBLE_EQ(Geometry::keyRect(all.front()).left() - 0.8, 72);
    EXPECT_DOUBLE_EQ(Geometry::keyRect(all.back()).right() + 0.8, 928);
    // Entries 0 and 2 are neighbouring white keys with a black one between them in the list. The
    // difference of two computed edges is compared with a small tolerance because it may be off in
    // the last digits.
    EXPECT_NEAR(Geometry::keyRect(all[2]).left() - Geometry::keyRect(all[0]).right(), 1.6, 1e-9);
}

TEST(A50PanelGeometry, RingSitsOnTheAnchorWithItsLeaderFromTheTopOfTheBody) {
    const auto ring = Geometry::ring(A50ExplorerTopic::power);
    // The anchor is (346, 61). The outline is 40 across, so it starts at 346 - 20 and 61 - 20; the
    // disc is 54 across and starts 27 before the anchor. The leader ends at 39, which is 22 above
    // the anchor and 2 above the outline.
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
    // Holes are stored row by row, 8 units apart both ways: the twentieth is at 763 + 19 * 8 =
    // 915, index 20 opens the second row at 54 + 8, and the last row is at 54 + 15 * 8 = 174.
    EXPECT_EQ(holes.front().rect, QRectF(763, 54, 3.8, 3.8));
    EXPECT_EQ(holes[19].rect, QRectF(915, 54, 3.8, 3.8));
    EXPECT_EQ(holes[20].rect, QRectF(763, 62, 3.8, 3.8));
    EXPECT_EQ(holes.back().rect, QRectF(915, 174, 3.8, 3.8));
    for (std::size_t i = 0; i < holes.size(); ++i)
        EXPECT_EQ(holes[i].dark, (i / 20) % 2 == 0) << i;
}

TEST(A50PanelGeometry, EverySettingsKeyCarriesItsPrintedLegendAndTheRestNone) {
    // What a reader finds over each key, lowest first; a group's black key recalls its default
    // and carries no legend of its own.
    const std::vector<const char*> expected{"CONTROL CHANGE",
                                            "",
                                            "PROGRAM CHANGE",
                                            "",
                                            "LOCAL CONTROL",
                                            "MIDI OUT CHANNEL \u2212",
                                            "MIDI OUT CHANNEL",
                                            "MIDI OUT CHANNEL +",
                                            "",
                                            "TRANSPOSE \u2212",
                                            "TRANSPOSE",
                                            "TRANSPOSE +",
                                            "TUNING \u2212",
                                            "TUNING",
                                            "TUNING +",
                                            "",
                                            "METRONOME ON/OFF",
                                            "METRONOME \u2212",
                                            "METRONOME",
                                            "METRONOME +",
                                            "",
                                            "PHRASE VOLUME \u2212",
                                            "PHRASE VOLUME",
                                            "PHRASE VOLUME +",
                                            "TOUCH RESPONSE",
                                            "",
                                            "BATTERY TYPE",
                                            "",
                                            "AUTO POWER OFF"};
    // The table ends with key 28, so keys 29 to 36 are compared with an empty legend. The minus
    // signs are not ASCII, which is why the texts go through fromUtf8.
    for (int key = 0; key < 37; ++key) {
        const std::size_t i = static_cast<std::size_t>(key);
        EXPECT_EQ(Geometry::legendOver(key), QString::fromUtf8(i < expected.size() ? expected[i] : ""))
            << "key " << key;
    }
}

TEST(A50PanelGeometry, EveryKeyFunctionsGuideNamesTheLegendOverItsKey) {
    int checked = 0;
    // Guides without a key of their own are skipped. For the others the printed label is taken
    // apart: "SHIFT + TRANSPOSE Default" loses its prefix, then " Default", and leaves
    // "TRANSPOSE", the legend over key 10.
    for (const auto& guide : A50ControlGuide::all()) {
        if (!guide.physicalKeyIndex)
            continue;
        SCOPED_TRACE(guide.id);
        ++checked;
        const std::string shift = "SHIFT + ";
        // Has to stop the test here, because the next step cuts off the prefix by its length alone
        // and would otherwise take a piece of some other text.
        ASSERT_TRUE(guide.printedLabel.starts_with(shift)) << guide.printedLabel;
        std::string name = guide.printedLabel.substr(shift.size());
        const int key = *guide.physicalKeyIndex;
        // A group's default key is the black one, and only the group's name stands over it.
        const std::string byDefault = " Default";
        const bool recallsDefault = name.ends_with(byDefault);
        if (recallsDefault)
            name.resize(name.size() - byDefault.size());
        // Holds in both directions: a label ending in " Default" must belong to a black key, and a
        // label without it to a white one.
        EXPECT_EQ(A50KeyboardLayout::placement(key)->isBlack, recallsDefault) << "key " << key;
        EXPECT_EQ(Geometry::legendOver(key).toStdString(), name) << "key " << key;
    }
    // Without this count the test would also pass if no guide named a key at all.
    EXPECT_GT(checked, 20);
}

TEST(A50PanelGeometry, LegendsStandCentredOverTheirKeysInTwoRowsOnThePlateAboveTheKeys) {
    // Placements are fractions of the keyboard's width, which is 856 units starting at 72. Key 0
    // begins at 0 and is 1/22 wide, so its middle is 72 + 856 / 44 = 91.45.
    const auto middle = [](int key) {
        const auto p = *A50KeyboardLayout::placement(key);
        return 72 + 856 * (p.x + p.width / 2);
    };
    // The plate is the second item of the display list, after the body. Its outline is turned into
    // a path so that the rounded corners count too: a box reaching into a cut-off corner is
    // outside.
    const auto plate = std::get<ShapeItem>(A50InstrumentDrawing{}.displayList()[1]);
    const QPainterPath plateArea = path(plate.shape);
    std::vector<QRectF> boxes;
    for (const auto& legend : Geometry::functionLabels()) {
        SCOPED_TRACE(legend.text.toStdString());
        // A legend may span several keys and then stands midway between its first and last key.
        // For a single key both middles are the same, and this is the middle of that key.
        EXPECT_NEAR(legend.centre.x(), (middle(legend.firstKey) + middle(legend.lastKey)) / 2, 1e-9);
        EXPECT_TRUE(legend.centre.y() == 187 || legend.centre.y() == 194.5) << legend.centre.y();
        const QRectF box = lineBox(legend.text, legend.centre, legend.size);
        EXPECT_TRUE(plateArea.contains(box)) << "outside the plate";
        EXPECT_LT(box.bottom(), Geometry::keysTop);
        // A text over one white key stays within its width, so it reads as that key's.
        if (legend.firstKey == legend.lastKey) {
            // Half the full share of a white key, 19.45 units, with its part of the gap included.
            const double half = 856.0 / 22 / 2;
            EXPECT_GE(box.left(), middle(legend.firstKey) - half);
            EXPECT_LE(box.right(), middle(legend.firstKey) + half);
        }
        boxes.push_back(box);
    }
    // The boxes were added in the order of functionLabels(), so the same index finds the text for
    // the message. One box of the pair is widened by 2 on both sides, which demands that much
    // space between texts in the same row; the height is left alone because the two rows stand
    // close together.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].adjusted(-2, 0, 2, 0).intersects(boxes[j]))
                << Geometry::functionLabels()[i].text.toStdString() << " and "
                << Geometry::functionLabels()[j].text.toStdString();
}

TEST(A50PanelGeometry, PanelItemsFollowThePrintedTableWithTheVoiceGridInPlace) {
    // The items are read by index. The voice grid fills 19 to 38 in place of a single position, so
    // what follows it has an index 20 higher than its row among the 42.
    const auto& items = Geometry::panelItems();
    ASSERT_EQ(items.size(), 62u); // 42 rows, and the voice grid's 10 names and 10 buttons
    const auto& power = std::get<Geometry::PanelButton>(items[0]);
    EXPECT_EQ(power.rect, QRectF(333.5, 48.5, 25, 25));
    EXPECT_EQ(power.capRadius, 25);
    EXPECT_EQ(power.symbol, QString::fromUtf8("\u23FB"));
    EXPECT_EQ(power.symbolSize, 11);
    // The socket reaches 2 units beyond the cap on every side: 333.5 - 2 = 331.5, and 25 + 4 = 29.
    EXPECT_EQ(Geometry::socketRect(power.rect), QRectF(331.5, 46.5, 29, 29));

    // The motion effect's types: the boxed TYPE of a SHIFT function over its three groups.
    const auto& type = std::get<Geometry::PanelLabel>(items[13]);
    EXPECT_EQ(type.text, "TYPE");
    EXPECT_TRUE(type.boxed);
    const auto& groups = std::get<Geometry::PanelLabel>(items[14]);
    EXPECT_EQ(groups.text, "A-FILTER, B-PITCH, C-MODULATION");
    EXPECT_FALSE(groups.boxed);
    EXPECT_EQ(groups.size, 4.8);
    EXPECT_EQ(groups.colour, grey(0.64));
    EXPECT_EQ(std::get<Geometry::PanelLabel>(items[12]).colour, rgb(0.81, 0.35, 0.34));
    const auto& portamento = std::get<Geometry::PanelLabel>(items[17]);
    EXPECT_EQ(portamento.text, "PORTAMENTO");
    EXPECT_TRUE(portamento.boxed);

    // Row 19: each name, then its button under it, row 0 first.
    const auto& piano = std::get<Geometry::PanelLabel>(items[19]);
    EXPECT_EQ(piano.text, "PIANO");
    // The button is centred under its name, 435 - 11 = 424, and its top is 4 below the name's
    // centre. The same offsets hold for the tenth pair, which starts 2 * 9 items later at index
    // 37.
    EXPECT_EQ(piano.centre, QPointF(435, 88));
    EXPECT_EQ(std::get<Geometry::PanelButton>(items[20]).rect, QRectF(424, 92, 22, 10));
    const auto& drums = std::get<Geometry::PanelLabel>(items[37]);
    EXPECT_EQ(drums.text, "DRUM/PERC.");
    EXPECT_EQ(drums.centre, QPointF(559, 114));
    EXPECT_EQ(std::get<Geometry::PanelButton>(items[38]).rect, QRectF(548, 118, 22, 10));

    // The twelve arpeggio categories, each where its numbers begin, in number order, read down
    // three columns of four whose texts start on one line.
    const std::vector<const char*> categories{"001 ACOUSTIC PIANO",
                                              "019 KEYBOARD",
                                              "029 GUITAR CHORD",
                                              "042 GUITAR ARPEGGIO",
                                              "048 BASS",
                                              "065 STRINGS",
                                              "075 HARP",
                                              "077 BRASS",
                                              "082 CHROMATIC PERC.",
                                              "086 SYNTH SEQUENCE",
                                              "107 SYNTH CHORD",
                                              "117\u2013138 DRUMS"};
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const auto& category = std::get<Geometry::PanelLabel>(items[46 + i]);
        EXPECT_EQ(category.text, QString::fromUtf8(categories[i]));
        EXPECT_EQ(category.topic, A50ExplorerTopic::arpeggio);
        // Integer division finds the top of the column: for i = 6, 6 / 4 * 4 = 4, so item 50. Left
        // edges are compared instead of centres, because the texts are anchored at their centres
        // and differ in length.
        const auto& top = std::get<Geometry::PanelLabel>(items[46 + i / 4 * 4]);
        EXPECT_NEAR(lineBox(category.text, category.centre, category.size).left(),
                    lineBox(top.text, top.centre, top.size).left(), 1e-9)
            << category.text.toStdString();
        // Item 45 + i is the category before this one, which must stand higher. The first of a
        // column has the last of the previous column before it, so it is compared with the fixed
        // height 148 instead.
        EXPECT_GT(category.centre.y(),
                  i % 4 == 0 ? 148 : std::get<Geometry::PanelLabel>(items[45 + i]).centre.y());
    }

    const auto& tap = std::get<Geometry::PanelButton>(items.back());
    EXPECT_EQ(tap.rect, QRectF(702, 148, 18, 18));
    EXPECT_EQ(tap.socketRadius, 18);
    EXPECT_TRUE(tap.symbol.isEmpty());
    EXPECT_EQ(std::get<Geometry::PanelLabel>(items[items.size() - 2]).text, "TEMPO / TAP");
}

TEST(A50PanelGeometry, NoPrintedTextRunsIntoAnotherTextOrAButton) {
    struct Printed {
        QString text;
        QRectF box; // the line box, or the frame of a boxed label
        QRectF ink; // where the capitals lie: the line box less its room above and below them
    };
    std::vector<Printed> printed;
    // For a boxed label the frame replaces both areas. Otherwise the ink is the line box less 0.24
    // of the size above and below: a text of size 4.8 loses 1.152 at either edge.
    const auto add = [&printed](const QString& text, QPointF centre, double size,
                                std::optional<QRectF> frame) {
        const QRectF line = lineBox(text, centre, size);
        printed.push_back(
            {text, frame.value_or(line), frame.value_or(line.adjusted(0, size * 0.24, 0, -size * 0.24))});
    };
    // The display window is treated like a socket, so a text reaching under the display is found
    // as well.
    std::vector<QRectF> sockets{Geometry::displayWindow};
    for (const auto& item : Geometry::panelItems()) {
        if (const auto* button = std::get_if<Geometry::PanelButton>(&item))
            sockets.push_back(Geometry::socketRect(button->rect));
        else if (const auto& label = std::get<Geometry::PanelLabel>(item); label.boxed)
            add(label.text, label.centre, label.size, Geometry::boxRect(label));
        else
            add(label.text, label.centre, label.size, std::nullopt);
    }
    // The display's caption and the legends over the keys are not among the panel items, so they
    // are added by hand; otherwise their collisions with the printed labels would go unnoticed.
    add(Geometry::displayCaption().text, Geometry::displayCaption().centre, Geometry::displayCaption().size,
        std::nullopt);
    for (const auto& legend : Geometry::functionLabels())
        add(legend.text, legend.centre, legend.size, std::nullopt);

    // Two texts are compared by their whole boxes, but a text and a socket by the ink alone, so a
    // socket may reach into the empty room above or below the capitals.
    for (std::size_t i = 0; i < printed.size(); ++i) {
        for (std::size_t j = i + 1; j < printed.size(); ++j)
            EXPECT_FALSE(printed[i].box.intersects(printed[j].box))
                << printed[i].text.toStdString() << " and " << printed[j].text.toStdString();
        // A socket is painted over what it covers; a quarter of a unit is not seen.
        for (const QRectF& socket : sockets) {
            // The overlap passes when it is thin in one direction: 10 wide and 0.2 high is
            // accepted, 10 wide and 0.5 high is not.
            const QRectF covered = printed[i].ink & socket;
            EXPECT_TRUE(covered.isEmpty() || covered.width() <= 0.25 || covered.height() <= 0.25)
                << printed[i].text.toStdString() << " under the button at " << socket.x() << ", "
                << socket.y();
        }
    }
}

TEST(A50InstrumentDrawing, FixedPartPaintsBodyPlateMakerControlsDisplayGrilleLabelsAndKeybedInOrder) {
    const DisplayList list = A50InstrumentDrawing{}.displayList();
    const auto& body = std::get<ShapeItem>(list[0]);
    EXPECT_EQ(body.shape, Shape(RoundedRect{QRectF(8, 8, 984, 385), 55}));
    // The gradient runs over the full design height, 0 to 400, and not from the body's own top at
    // 8 to its bottom at 393.
    EXPECT_EQ(*body.fill,
              Fill(LinearGradient{QPointF(0, 0), QPointF(0, 400), {grey(0.29), grey(0.09), grey(0.16)}}));
    EXPECT_EQ(body.stroke, (Stroke::solid(grey(0.34), 1.5)));
    EXPECT_EQ(std::get<ShapeItem>(list[1]).shape, Shape(RoundedRect{QRectF(66, 44, 671, 158), 17}));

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
    // The cap's gradient runs down its middle from the top edge to the bottom edge, 48.5 + 25 =
    // 73.5.
    EXPECT_EQ(*cap.fill,
              Fill(LinearGradient{QPointF(346, 48.5), QPointF(346, 73.5), {grey(0.30), grey(0.17)}}));
    EXPECT_EQ(cap.stroke, (Stroke::solid(grey(0.42), 0.7)));
    EXPECT_EQ(std::get<TextItem>(list[7]).colour, grey(0.85));
    EXPECT_EQ(std::get<TextItem>(list[7]).at, QPointF(346, 61));

    // Display and grille come after the controls; the keybed closes the fixed part.
    const auto& dashes = std::get<TextItem>(list[5 + 96 + 1]);
    EXPECT_EQ(dashes.text, QString::fromUtf8("\u2014 \u2014 \u2014"));
    EXPECT_EQ(dashes.weight, QFont::Light);
    EXPECT_EQ(std::get<TextItem>(list[5 + 96 + 2]).text, QString::fromUtf8("VOICE  \u00B7  ARPEGGIO"));
    EXPECT_EQ(std::get<ShapeItem>(list[5 + 96 + 3]).shape, Shape(RoundedRect{QRectF(752, 45, 174, 145), 22}));
    EXPECT_EQ(std::get<ShapeItem>(list[5 + 96 + 4]).shape, Shape(Ellipse{QRectF(763, 54, 3.8, 3.8)}));
    // Counted from the end: 28 legends and the keybed close the fixed part, so the first legend is
    // 29 before its end.
    EXPECT_EQ(std::get<TextItem>(list[fixedItems - 29]).text, "CONTROL");
    EXPECT_EQ(std::get<ShapeItem>(list[fixedItems - 1]).shape,
              Shape(RoundedRect{QRectF(67, 205, 866, 180), 3}));
}

TEST(A50InstrumentDrawing, NoArgumentDrawingShowsUnlitKeysWhiteFirstWithoutNamesOrRing) {
    const DisplayList list = A50InstrumentDrawing{}.displayList();
    const auto keys = keyShapes(list);
    ASSERT_EQ(keys.size(), 37u); // the shine bars are lower down
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The 22 white keys come first in the list so that the black keys, painted later, lie over
        // them. From position 22 on the shapes are black.
        const bool black = i >= 22;
        EXPECT_EQ(std::get<RoundedRect>(keys[i].shape).rect.height(), black ? 103 : 171) << i;
        const std::vector<QColor> stops = black ? std::vector<QColor>{grey(0.19), grey(0.035)}
                                                : std::vector<QColor>{grey(0.87), grey(0.99), grey(0.93)};
        EXPECT_EQ(gradientStops(keys[i]), stops) << i;
        EXPECT_EQ(keys[i].stroke->colour, black ? QColor(Qt::black) : grey(0.5));
    }
    // No text follows the fixed part, since names are switched off by default.
    EXPECT_TRUE(texts(list, fixedItems).empty());
    // 22 white keys, then 15 black keys each with a shine bar: nothing else.
    EXPECT_EQ(list.size(), fixedItems + 22 + 15 * 2);
}

TEST(A50InstrumentDrawing, HeldAndSelectedKeysLightAlikeAndOutOfRangeIndicesChangeNothing) {
    const DisplayList plain = A50InstrumentDrawing{}.displayList();
    // Keys run from 0 to 36. The whole lists are compared, so an index outside that range must
    // neither light a key nor add an item.
    EXPECT_EQ(lit({-1, 37, 1000}, -5).displayList(), plain);
    EXPECT_EQ(lit({}, 37).displayList(), plain);

    const std::vector<QColor> litStops{A50Visual::hexColor(0x9DCCFF), A50Visual::accent()};
    const auto held = keyShapes(lit({0, 1}, std::nullopt).displayList());
    const auto selected = keyShapes(lit({}, 1).displayList());
    // A key that is held and selected at once must look like one that is only selected, not
    // brighter.
    const auto both = keyShapes(lit({1}, 1).displayList());
    const std::size_t key0 = 0;  // first white key
    // A position among the key shapes, not a key index: key 1 is the first black key and follows
    // the 22 white ones.
    const std::size_t key1 = 22; // first black key
    EXPECT_EQ(gradientStops(held[key0]), litStops);
    EXPECT_EQ(gradientStops(held[key1]), litStops);
    EXPECT_EQ(held[key1], selected[key1]);
    EXPECT_EQ(both[key1], selected[key1]);
    // Selecting key 1 must leave its white neighbour unlit.
    EXPECT_NE(gradientStops(selected[key0]), litStops);
    // Lit keys keep their outlines, and a lit black key keeps its shine bar.
    EXPECT_EQ(held[key0].stroke->colour, grey(0.5));
    EXPECT_EQ(held[key1].stroke->colour, QColor(Qt::black));
    // Lighting changes the fill of a key and adds no item, so the list keeps its length.
    EXPECT_EQ(lit({1}, std::nullopt).displayList().size(), plain.size());
}

TEST(A50InstrumentDrawing, NoteNamesFollowTheMappingAndVanishOutsideMidi) {
    struct Case {
        A50PanelMapping mapping;
        std::vector<std::pair<int, std::optional<std::string>>> keys;
    };
    // A mapping is octaves, then semitones, and key 0 plays pitch 48. Four octaves up, key 31
    // plays 48 + 31 + 48 = 127, the last MIDI note, and key 32 has no name. With -4 and -12, key
    // 11 comes to -1 and key 12 to 0, which is C-1. In these cases the octave number stands with C
    // alone.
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
            // A name is found by its place, centred on the key and 15 above its lower edge, so
            // this also checks the position.
            const QPointF at(k.center().x(), k.bottom() - 15);
            const auto found =
                std::find_if(names.begin(), names.end(), [&](const TextItem& t) { return t.at == at; });
            if (name) {
                ASSERT_NE(found, names.end()) << index << " " << *name;
                EXPECT_EQ(found->text.toStdString(), *name) << index;
            } else {
                // A pitch outside MIDI leaves no item at that place at all, not even one with an
                // empty text.
                EXPECT_EQ(found, names.end()) << index;
            }
        }
    }
}

TEST(A50InstrumentDrawing, NameColourAndSizeDependOnKeyColourAndLight) {
    A50InstrumentDrawing drawing;
    drawing.showNames = true;
    // One white and one black key are held, so both colours can be seen lit and unlit in a single
    // list.
    drawing.heldIndices = {0, 1};
    const auto names = texts(drawing.displayList(), fixedItems);
    // The default mapping covers pitches 48 to 84, so no name is missing. The lookup below relies
    // on this, as it dereferences what it finds without a check.
    ASSERT_EQ(names.size(), 37u);
    const auto nameOf = [&](int index) {
        const QRectF k = Geometry::keyRect(*A50KeyboardLayout::placement(index));
        // The horizontal centre alone identifies a key, because no two keys share it; the height
        // differs between white and black keys.
        return *std::find_if(names.begin(), names.end(),
                             [&](const TextItem& t) { return t.at.x() == k.center().x(); });
    };
    struct Case {
        int index;
        double size;
        QColor colour;
    };
    // Light changes the colour of the name on a white key, from grey to white. On a black key the
    // name is white either way.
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
        // The ring adds three items behind everything else: outline, disc and leader. Their
        // positions are counted from the length of the plain list.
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
        // The leader has the outline's colour but is thinner, 2 against 3, and dashed.
        EXPECT_EQ(leader.stroke,
                  (Stroke{A50Visual::hexColor(0x8BC9FF), 2, {4, 3}, 0, Qt::FlatCap, Qt::MiterJoin, 10}));
    }
}

// Pixels away from edges and text, at the design size, at half size and stretched.
TEST(A50InstrumentDrawing, PixelsLandWhereTheDesignSpaceSaysAtAnyFrame) {
    A50InstrumentDrawing drawing = lit({0}, std::nullopt);
    drawing.highlight = A50ExplorerTopic::power;
    // The disc's accent at 17 percent over the plate's grey of 0.075 * 255 = 19.125, worked out
    // per channel. Blue, for example, is 37.4 + 15.9, rounded to 53.
    const QColor accentOverPlate(qRound(0.17 * 23 + 0.83 * 19.125), qRound(0.17 * 98 + 0.83 * 19.125),
                                 qRound(0.17 * 220 + 0.83 * 19.125));
    struct Frame {
        QSize size;
        bool even; // the same scale on both axes
    };
    // The last frame halves the height alone, so the two axes have different scales and the
    // drawing has to fill it stretched.
    for (const Frame& frame :
         std::vector<Frame>{{{1000, 400}, true}, {{500, 200}, true}, {{1000, 200}, false}}) {
        const QSize size = frame.size;
        const bool even = frame.even;
        SCOPED_TRACE(size.width());
        SCOPED_TRACE(size.height());
        const double sx = size.width() / 1000.0;
        const double sy = size.height() / 400.0;
        const QImage image = testing::renderImage(size, [&](QPainter& p) { drawing.paint(p, QSizeF(size)); });
        // Turns a design point into a pixel by scaling each axis and dropping the fraction: at
        // half size (370, 61) is read at (185, 30).
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * sx), int(y * sy)); };
        EXPECT_TRUE(colourNear(at(100, 60), grey(0.075)));        // control plate
        // This point is 24 from the anchor: beyond the outline, which reaches 21.5 with half its
        // stroke, and inside the disc, which reaches 27.
        EXPECT_TRUE(colourNear(at(370, 61), accentOverPlate, 3)); // the ring's disc, outside its outline
        EXPECT_TRUE(colourNear(at(704, 60), Qt::black));          // the display
        EXPECT_EQ(at(2, 200).alpha(), 0);                         // clear outside the body
        if (even) {
            // The middle of a hole, 763 + 1.9 and 54 + 1.9. The holes are 3.8 across, which leaves
            // less than two pixels at half size, so the samples have little room to move. The
            // second row is 8 lower.
            EXPECT_TRUE(colourNear(at(764.9, 55.9), grey(0.04), 3)); // a hole of the top grille row
            EXPECT_TRUE(colourNear(at(764.9, 63.9), grey(0.17), 3)); // and of the second
        }
        // Key 0 is lit: bluer than unlit key 2 at the same height.
        const QColor lit = at(90, 300);
        const QColor unlit = at(130, 300);
        // Blue less red measures the tint whatever the brightness: the unlit key is grey and gives
        // about 0, the lit one is clearly above it.
        EXPECT_GT(lit.blue() - lit.red(), 40);
        EXPECT_LT(std::abs(unlit.blue() - unlit.red()), 4);
    }
}

TEST(A50InstrumentDrawingView, FitsThePictureAtTwoAndAHalfToOneAndKeepsATurnedOneInside) {
    // The height decides here: 100 * 2.5 = 250 wide, centred with (600 - 250) / 2 = 175 to the
    // left. In the next case the width decides: 280 / 2.5 = 112 high with 144 above, and the
    // frame's own offset of 10 is kept.
    EXPECT_EQ(A50InstrumentDrawing::fittedFrame(QRectF(0, 0, 600, 100)), QRectF(175, 0, 250, 100));
    EXPECT_EQ(A50InstrumentDrawing::fittedFrame(QRectF(10, 0, 280, 400)), QRectF(10, 144, 280, 112));

    A50InstrumentDrawingView view;
    EXPECT_EQ(view.heightForWidth(500), 200);
    // The widget reports itself as invisible to assistive technology, so screen readers are not
    // led to the picture.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&view)->state().invisible);
    // Rendered without the window's background, so only the picture covers pixels.
    const auto picture = [&view] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    view.resize(600, 100);
    const QImage upright = picture();
    // The fitted frame covers x 175 to 425, so 170 is just outside it and 300 is its middle.
    EXPECT_EQ(upright.pixelColor(170, 50).alpha(), 0);   // left of the fitted frame
    EXPECT_EQ(upright.pixelColor(300, 50).alpha(), 255); // the panel

    // Turned, every corner of the picture stays inside the widget: its edges are clear.
    view.resize(330, 160);
    view.setTurn(-5);
    const QImage turned = picture();
    for (int x = 0; x < turned.width(); ++x) {
        EXPECT_EQ(turned.pixelColor(x, 0).alpha(), 0) << x;
        EXPECT_EQ(turned.pixelColor(x, turned.height() - 1).alpha(), 0) << x;
    }
    // The middle must still be covered, or an empty image would pass the checks of the edges.
    EXPECT_EQ(turned.pixelColor(165, 80).alpha(), 255);
}

} // namespace
} // namespace tonemoor
