// Pictures of every drawing: screenshots to look at under the build's test output, and the
// golden images that catch a drawing gone wrong (compared with a tolerance, text masked).

#include "app/ui/a50/A50FocusedGuide.h"
#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/a50/A50KeyboardDiagram.h"
#include "app/ui/a50/A50PanelGuide.h"
#include "app/ui/a50/TeachingDiagrams.h"
#include "app/ui/tests/DrawingImages.h"

#include "app/ui/design/A50Visual.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using testing::renderImage;
using testing::saveScreenshot;

// Shows the widget in a temporary frame painted in the canvas colour, takes the picture and hands
// the widget back without a parent, so it still belongs to the caller. Setting a parent also hides
// it.
QImage onCanvas(QWidget& widget, QSize size) {
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, A50Visual::canvas());
    frame.setPalette(palette);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(20, 20, 20, 20);
    widget.setParent(&frame);
    layout->addWidget(&widget);
    layout->addStretch(1);
    frame.resize(size);
    frame.show();
    const QImage image = testing::grabWidget(frame);
    // A QWidget deletes its children when it is destroyed. The widgets passed in are local
    // variables of the tests, so one left under the frame would be destroyed twice.
    widget.setParent(nullptr);
    return image;
}

TEST(A50DrawingPictures, PanelWithATopicRingedAtBothSizes) {
    A50InstrumentDrawing drawing;
    drawing.highlight = A50ExplorerTopic::tempo;
    // With the default mapping key 0 plays C3, so these three are C4, E4 and G4, all white keys.
    drawing.heldIndices = {12, 16, 19};
    drawing.showNames = true;
    for (const QSize size : {QSize(1000, 400), QSize(500, 200)}) {
        const QImage image = renderImage(size, [&](QPainter& p) { drawing.paint(p, QSizeF(size)); });
        const std::string name =
            "panel-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
        saveScreenshot(image, name);
        // The display list is in design units, so its text areas are scaled to image pixels before
        // they can mask anything. At 500 by 200 both axes give 0.5, which is why one factor serves
        // for both.
        const double scale = size.width() / 1000.0;
        testing::expectMatchesGolden(image, name, testing::textAreas(drawing.displayList(), scale, scale));
    }
    // The comparison is strict enough to see a missing ring or unlit keys.
    if (std::getenv("TONEMOOR_SOURCE_DIR")) {
        // This drawing has no ring, lit keys or names, yet it is masked with the text areas of the
        // full one. The places of the names are left out that way, and the difference has to come
        // from the ring and the keys.
        const QImage plain = renderImage(
            QSize(1000, 400), [](QPainter& p) { A50InstrumentDrawing{}.paint(p, QSizeF(1000, 400)); });
        const auto share = testing::goldenDifference(plain, "panel-1000x400",
                                                     testing::textAreas(drawing.displayList(), 1, 1),
                                                     testing::goldenTolerance);
        ASSERT_TRUE(share);
        // The wide margin makes this fail well before the tolerance is so loose that a missing
        // ring could pass.
        EXPECT_GT(*share, 10 * testing::goldenAllowedShare);
    }
    // Large, to check that every printed label stays crisp and in place.
    const QImage large =
        renderImage(QSize(2500, 1000), [&](QPainter& p) { drawing.paint(p, QSizeF(2500, 1000)); });
    // At 2.5 times the design size this cuts out x 60 to 740 and y 40 to 208 in design units: the
    // control plate (66 to 737, 44 to 202) with a little room around it.
    saveScreenshot(large.copy(QRect(150, 100, 1700, 420)), "panel-2500x1000-plate");
    // Every topic ringed in turn, and the no-argument picture.
    for (const A50ExplorerTopic topic : allCases<A50ExplorerTopic>()) {
        A50InstrumentDrawing ringed;
        ringed.highlight = topic;
        saveScreenshot(
            renderImage(QSize(1000, 400), [&](QPainter& p) { ringed.paint(p, QSizeF(1000, 400)); }),
            "panel-ring-" + std::string(toRaw(topic)));
    }
    saveScreenshot(
        renderImage(QSize(280, 112), [](QPainter& p) { A50InstrumentDrawing{}.paint(p, QSizeF(280, 112)); }),
        "panel-280x112-home");
}

TEST(A50DrawingPictures, KeyCropsAtTheEndsAndInTheMiddle) {
    // Keys 0 and 36 are the two ends of the keyboard. Key 13 is a black key, and the one crop that
    // is also held to a golden image.
    for (const int index : {0, 4, 11, 13, 36}) {
        const FunctionKeyCrop crop{index, "KEY"};
        const QImage image = renderImage(
            QSize(360, 110), [&](QPainter& p) { crop.paint(p, QSizeF(360, 110)); }, A50Visual::canvas());
        saveScreenshot(image, "key-crop-" + std::to_string(index));
        if (index == 13)
            testing::expectMatchesGolden(image, "key-crop-13",
                                         testing::textAreas(crop.displayList(360), 1, 1));
    }
}

TEST(A50DrawingPictures, PanelGuidesForEveryBuiltInControl) {
    for (const auto& guide : A50ControlGuide::builtIn()) {
        A50FocusedGuide card(guide);
        // Clicked before the picture is taken, so the card is drawn after its disclosure button
        // has acted.
        card.disclosureButton()->click();
        saveScreenshot(onCanvas(card, QSize(640, 980)), "focused-guide-" + guide.id);
    }
}

TEST(A50DrawingPictures, HandsAndTeachingKeyboard) {
    TeachingVisual hands;
    hands.kind = TeachingVisualKind::hands;
    hands.hands = TeachingHands::both;
    hands.fingers = std::vector<std::int64_t>{1, 3, 5};
    hands.caption = "Thumb, middle and little finger rest on C, E and G.";
    TeachingVisualView handsView(hands);
    saveScreenshot(onCanvas(handsView, QSize(560, 360)), "teaching-hands-row");
    // A second view of the same visual: the frame's margins of 20 leave it 280 pixels of width,
    // against 520 for the first.
    TeachingVisualView handsColumn(hands);
    saveScreenshot(onCanvas(handsColumn, QSize(320, 640)), "teaching-hands-column");

    const QImage hand = renderImage(
        QSize(220, 190),
        [](QPainter& p) {
            Drawing::render(p, TeachingDiagrams::handDisplayList(false, {1, 5}, QSizeF(220, 190)));
        },
        A50Visual::canvas());
    // The mask comes from a list built with the same arguments as the picture. A change to one has
    // to be made to both, or the mask covers the wrong places.
    testing::expectMatchesGolden(
        hand, "hand-right",
        testing::textAreas(TeachingDiagrams::handDisplayList(false, {1, 5}, QSizeF(220, 190)), 1, 1));

    TeachingVisual keyboard;
    keyboard.kind = TeachingVisualKind::keyboard;
    keyboard.keyIndices = std::vector<std::int64_t>{12, 14, 16};
    // The labels are keyed by key index written as text. Key 13 has a label without being in
    // keyIndices, and key 7 also lies outside the 12 to 16 passed to the crop below.
    keyboard.labels = std::map<std::string, std::string>{
        {"12", "C"}, {"14", "D"}, {"16", "E"}, {"13", "C\u266F"}, {"7", "Thumb on middle C"}};
    keyboard.caption = "Play C, D and E with fingers 1, 2 and 3.";
    TeachingVisualView keyboardView(keyboard);
    saveScreenshot(onCanvas(keyboardView, QSize(640, 420)), "teaching-keyboard");

    const QImage crop = renderImage(
        QSize(600, 112),
        [&](QPainter& p) { Drawing::render(p, TeachingDiagrams::cropDisplayList(keyboard, 12, 16, 600)); },
        A50Visual::canvas());
    testing::expectMatchesGolden(
        crop, "teaching-crop",
        testing::textAreas(TeachingDiagrams::cropDisplayList(keyboard, 12, 16, 600), 1, 1));
}

TEST(A50DrawingPictures, KeyboardDiagramStates) {
    A50KeyboardDiagram diagram;
    diagram.increasedContrast = false;
    // Pitch 63 is held but neither expected nor part of the exercise, 60 is held and part of it,
    // and 64 and 67 are expected but not held, so one picture shows these cases side by side.
    diagram.heldPitches = {60, 63};
    diagram.expectedPitches = {64, 67};
    diagram.exercisePitches = {60, 62, 64, 65, 67, 48, 55};
    diagram.noteHands = {{60, NoteHand::right}, {62, NoteHand::right}, {64, NoteHand::right},
                         {65, NoteHand::right}, {67, NoteHand::right}, {48, NoteHand::left},
                         {55, NoteHand::left}};
    struct State {
        const char* name;
        double width;
        double height;
        std::function<void(A50KeyboardDiagram&)> change;
    };
    const std::vector<State> states{
        {"default", 880, 132, [](A50KeyboardDiagram&) {}},
        {"compact", 600, 68, [](A50KeyboardDiagram&) {}},
        {"anchors-contrast", 880, 104,
         [](A50KeyboardDiagram& d) {
             d.labelMode = KeyboardLabelMode::anchors;
             d.increasedContrast = true;
         }},
        {"monochrome-flats-octaves", 880, 132,
         [](A50KeyboardDiagram& d) {
             d.monochromeRoles = true;
             d.spelling = NoteSpellingPreference::flats;
             d.everyOctave = true;
         }},
        {"octave-down-transpose-down", 880, 132,
         [](A50KeyboardDiagram& d) {
             // Four octaves and twelve semitones down make 60 semitones: the key that plays 60 by
             // default plays 0 here, and the keys below it fall under the MIDI range.
             d.mapping = {-4, -12};
         }},
    };
    for (const auto& state : states) {
        // Works on a copy, so what one state changes does not reach the next.
        A50KeyboardDiagram d = diagram;
        d.height = state.height;
        state.change(d);
        const QSize size(static_cast<int>(state.width), static_cast<int>(state.height));
        saveScreenshot(renderImage(
                           size, [&](QPainter& p) { d.paint(p, QRectF(QPointF(), QSizeF(size))); },
                           A50Visual::stageFill()),
                       std::string("keyboard-diagram-") + state.name);
    }
}

} // namespace
} // namespace tonemoor
