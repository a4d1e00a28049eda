/*
 * Supplies the coordinates, texts and colours of the panel picture as plain values that can be
 * both painted and hit-tested. The larger tables are built on first use inside function-local
 * statics and handed out by const reference, so text widths measured then stay fixed for the life
 * of the program. panelItems() and functionLabels() are the two sources: topicRegions() walks both
 * to turn each printed thing that has a topic into a rectangle, and legendOver() searches the
 * second. Paint order is vector order, so moving an entry changes what lies on top.
 */
#include "app/ui/a50/A50PanelGeometry.h"

#include "app/ui/a50/DisplayList.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace tonemoor::A50PanelGeometry {

namespace {

// The two rows of legends above the keys.
constexpr double upperLegendY = 187;
// Also the dividing line in legendOver(), which counts a legend as upper when its y is below this
// value.
constexpr double lowerLegendY = 194.5;

using T = A50ExplorerTopic;

// x and y are the centre of the text, unlike the button helpers below, which take a top left
// corner.
PanelLabel label(T topic, double x, double y, const char* text, double size, const QColor& colour) {
    return PanelLabel{QPointF(x, y), QString::fromUtf8(text), size, colour, topic, false};
}

// Sets only the flag; centre and size stay those of the text, and boxRect() works out the frame
// from them.
PanelLabel boxedLabel(T topic, double x, double y, const char* text, double size, const QColor& colour) {
    PanelLabel result = label(topic, x, y, text, size, colour);
    result.boxed = true;
    return result;
}

// The arpeggio categories as the panel prints them: where each begins, in three columns of
// four, read down, each column's texts starting on one line.
void addArpeggioCategories(std::vector<PanelItem>& items, const QColor& colour) {
    static constexpr std::array<std::array<const char*, 4>, 3> columns{
        {{"001 ACOUSTIC PIANO", "019 KEYBOARD", "029 GUITAR CHORD", "042 GUITAR ARPEGGIO"},
         {"048 BASS", "065 STRINGS", "075 HARP", "077 BRASS"},
         {"082 CHROMATIC PERC.", "086 SYNTH SEQUENCE", "107 SYNTH CHORD", "117\u2013138 DRUMS"}}};
    constexpr double size = 4.6;
    constexpr double gap = 13;
    // The left edge of the current column, not a centre.
    double left = 451;
    for (const auto& column : columns) {
        double widest = 0;
        for (std::size_t row = 0; row < column.size(); ++row) {
            const QString text = QString::fromUtf8(column[row]);
            // Measured in the same Medium weight that boxRect() and topicRegions() use for their
            // text boxes.
            const double width = Drawing::textWidth(text, size, QFont::Medium);
            widest = std::max(widest, width);
            // A label is placed by its centre, so half the width is added to line the texts up on
            // the left. A text 40 wide in the first column is centred at 451 + 20 = 471; the
            // fourth row lies at 153 + 6.3 × 3 = 171.9.
            items.push_back(label(T::arpeggio, left + width / 2, 153 + 6.3 * static_cast<double>(row),
                                  column[row], size, colour));
        }
        // The columns have no fixed pitch: with a widest text of 40 the second starts at 451 + 40
        // + 13 = 504.
        left += widest + gap;
    }
}

// The small oblong buttons share one shape.
PanelButton oblong(T topic, double x, double y, const char* symbol = "") {
    // Without a symbol the symbol size is 0 as well, so a blank button carries no leftover text
    // size.
    const QString text = QString::fromUtf8(symbol);
    return PanelButton{QRectF(x, y, 22, 10), 2, 3, text, text.isEmpty() ? 0.0 : 6.0, topic};
}

PanelButton roundButton(T topic, double x, double y, double side, const char* symbol = "",
                        double symbolSize = 0) {
    // Both radii are the full side, more than the half that is enough to round a square into a
    // circle.
    return PanelButton{QRectF(x, y, side, side), side, side, QString::fromUtf8(symbol), symbolSize, topic};
}

} // namespace

QColor plateGrey() {
    return Drawing::grey(0.64);
}

QColor groupRed() {
    return Drawing::rgb(0.81, 0.35, 0.34);
}

const std::vector<PanelItem>& panelItems() {
    static const std::vector<PanelItem> items = [] {
        const QColor plate = plateGrey();
        const QColor red = groupRed();
        // Labels take centres and buttons corners, so the numbers differ for things that line up:
        // SHIFT is centred at 346 because its button starts at 335 and is 22 wide.
        std::vector<PanelItem> result{
            roundButton(T::power, 333.5, 48.5, 25, "\u23FB", 11),
            label(T::volume, 371, 84, "MASTER VOLUME", 7, plate),
            oblong(T::volume, 335, 92, "\u2212"),
            oblong(T::volume, 385, 92, "+"),
            label(T::octave, 364, 112, "OCTAVE", 7, plate),
            oblong(T::octave, 335, 118, "\u2039"),
            oblong(T::octave, 385, 118, "\u203A"),
            label(T::shift, 346, 144, "SHIFT", 7, plate),
            oblong(T::shift, 335, 152),
            label(T::arpeggio, 396, 144, "ARP. HOLD", 7, plate),
            oblong(T::arpeggio, 385, 152),
            roundButton(T::motion, 426.5, 52.5, 17),
            label(T::motion, 492, 50, "MOTION EFFECT", 8, red),
            boxedLabel(T::motion, 492, 59.5, "TYPE", 4.8, plate),
            label(T::motion, 492, 67.5, "A-FILTER, B-PITCH, C-MODULATION", 4.8, plate),
            roundButton(T::sustain, 551.5, 52.5, 17),
            label(T::sustain, 594, 49, "SUSTAIN", 7, red),
            boxedLabel(T::sustain, 594, 60, "PORTAMENTO", 5.5, plate),
            label(T::voice, 435, 80, "VOICE", 7, red),
        };
        static constexpr std::array<std::array<const char*, 5>, 2> voiceNames{
            {{"PIANO", "ORGAN", "GUITAR", "BASS", "STRINGS"},
             {"W.WIND", "BRASS", "SY.LEAD", "SY.PAD", "DRUM/PERC."}}};
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 5; ++column) {
                // The centre of the column, shared by name and button: 435, 466, 497, 528 and 559.
                const double x = 435 + 31 * column;
                result.push_back(label(
                    T::voice, x, 88 + 26 * row,
                    voiceNames[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)], 5.8, plate));
                // Half the button's width of 22 is taken off to get from the centre to the left
                // edge, so the first button runs from 424 to 446. The two rows start at y 92 and
                // 118.
                result.push_back(oblong(T::voice, x - 11, 92 + 26 * row));
            }
        const std::vector<PanelItem> phraseAndArpeggio{
            label(T::phrase, 595, 80, "PHRASE", 7, red),
            label(T::phrase, 595, 88, "REC", 6, plate),
            oblong(T::phrase, 584, 92),
            label(T::phrase, 595, 113, "\u25B6 / \u25A0", 6, plate),
            oblong(T::phrase, 584, 118),
            label(T::arpeggio, 454, 144, "ARPEGGIO", 7, red),
            roundButton(T::arpeggio, 426.5, 148.5, 17),
        };
        // Appended after the voice grid, because the grid comes from a loop and cannot stand
        // inside the initialiser list.
        result.insert(result.end(), phraseAndArpeggio.begin(), phraseAndArpeggio.end());
        addArpeggioCategories(result, plate);
        const std::vector<PanelItem> tempo{
            oblong(T::tempo, 635, 152, "\u2212"),
            oblong(T::tempo, 669, 152, "+"),
            label(T::tempo, 702, 143, "TEMPO / TAP", 6, plate),
            roundButton(T::tempo, 702, 148, 18),
        };
        result.insert(result.end(), tempo.begin(), tempo.end());
        return result;
    }();
    return items;
}

// Kept out of panelItems(), so whoever walks that list must add the caption separately, as
// topicRegions() does.
const PanelLabel& displayCaption() {
    static const PanelLabel caption =
        label(T::display, 671, 113, "VOICE  \u00B7  ARPEGGIO", 5.8, plateGrey());
    return caption;
}

// A cap of 22 × 10 at (335, 92) gets a socket of 26 × 14 at (333, 90).
QRectF socketRect(const QRectF& buttonRect) {
    return buttonRect.adjusted(-2, -2, 2, 2);
}

QRectF boxRect(const PanelLabel& label) {
    // The line box already leaves room above and below the capitals; the sides need some.
    const double side = label.size * 0.3;
    // Only the sides grow: a label of size 5 gains 1.5 on the left and on the right.
    return Drawing::textBox(Drawing::TextItem{label.text, label.centre, label.size, QFont::Medium, {}})
        .adjusted(-side, 0, side, 0);
}

QRectF keyRect(const A50KeyPlacement& placement) {
    const double height = placement.isBlack ? 103 : 171;
    // The placement holds fractions of the keyboard's width. With x 0.5 and width 0.02 the key
    // starts at 72 + 428 + 0.8 = 500.8 and is 17.12 − 1.6 = 15.52 wide.
    return QRectF(keyboardLeft + keyboardWidth * placement.x + 0.8, keysTop,
                  keyboardWidth * placement.width - 1.6, height);
}

double keyCornerRadius(const A50KeyPlacement& placement) {
    return placement.isBlack ? 2 : 3;
}

Ring ring(A50ExplorerTopic topic) {
    const auto [cx, cy] = A50ExplorerTopics::labelAnchor(topic);
    // The circles have radii 20 and 27 around the anchor. The leader stops 2 units above the
    // outline, so for cy 84 it runs from 9 to 62 while the outline's top is at 64. It points
    // downwards only while cy is greater than 31.
    return Ring{QRectF(cx - 20, cy - 20, 40, 40), QRectF(cx - 27, cy - 27, 54, 54),
                QLineF(cx, 9, cx, cy - 22)};
}

const std::vector<GrilleHole>& grilleHoles() {
    static const std::vector<GrilleHole> holes = [] {
        std::vector<GrilleHole> result;
        result.reserve(320);
        // Pitch 8 both ways: the last hole ends at x 918.8 and y 177.8, inside grillePlate. The
        // 320 reserved above is 16 × 20 and must follow these bounds.
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 20; ++i)
                result.push_back({QRectF(763 + 8 * i, 54 + 8 * j, 3.8, 3.8), j % 2 == 0});
        return result;
    }();
    return holes;
}

const std::vector<FunctionLabel>& functionLabels() {
    static const std::vector<FunctionLabel> labels = [] {
        // Holds a const char* rather than a QString so that the whole table can be constexpr.
        struct Printed {
            int firstKey;
            int lastKey;
            const char* text;
            double y;
        };
        constexpr double up = upperLegendY;
        constexpr double low = lowerLegendY;
        // Key numbers count black keys too, which is why a group such as 9 to 11 has signs only at
        // 9 and 11. The array length must match the entries: a larger one would leave trailing
        // entries with a null text over key 0.
        static constexpr std::array<Printed, 28> printed{{
            {0, 0, "CONTROL", up},
            {0, 0, "CHANGE", low},
            {2, 2, "PROGRAM", up},
            {2, 2, "CHANGE", low},
            {4, 4, "LOCAL", up},
            {4, 4, "CONTROL", low},
            {5, 7, "MIDI OUT CHANNEL", up},
            {5, 5, "\u2212", low},
            {7, 7, "+", low},
            {9, 11, "TRANSPOSE", up},
            {9, 9, "\u2212", low},
            {11, 11, "+", low},
            {12, 14, "TUNING", up},
            {12, 12, "\u2212", low},
            {14, 14, "+", low},
            {16, 19, "METRONOME", up},
            {16, 16, "ON/OFF", low},
            {17, 17, "\u2212", low},
            {19, 19, "+", low},
            {21, 23, "PHRASE VOLUME", up},
            {21, 21, "\u2212", low},
            {23, 23, "+", low},
            {24, 24, "TOUCH", up},
            {24, 24, "RESPONSE", low},
            {26, 26, "BATTERY", up},
            {26, 26, "TYPE", low},
            {28, 28, "AUTO POWER", up},
            {28, 28, "OFF", low},
        }};
        // The placement is dereferenced without a check, so each key number in the table must be
        // one the layout knows.
        const auto middle = [](int index) {
            const auto p = A50KeyboardLayout::placement(index);
            return keyboardLeft + keyboardWidth * (p->x + p->width / 2);
        };
        std::vector<FunctionLabel> result;
        for (const Printed& legend : printed) {
            const QString text = QString::fromUtf8(legend.text);
            // Only a text that is exactly a sign gets the larger size; ON/OFF is set like the
            // words.
            const bool sign = text == QStringLiteral("\u2212") || text == QStringLiteral("+");
            // For a single key both middles are equal and the text sits over that key; for a group
            // with end middles at 100 and 140 it sits at 120.
            result.push_back({legend.firstKey, legend.lastKey, text,
                              QPointF((middle(legend.firstKey) + middle(legend.lastKey)) / 2, legend.y),
                              sign ? functionSignSize : functionLabelSize});
        }
        return result;
    }();
    return labels;
}

// Key 17 gives "METRONOME −", since the group's name spans 16 to 19. The black key 18 gives just
// "METRONOME", and key 1, which no range covers, an empty string.
QString legendOver(int keyIndex) {
    QStringList upper;
    QStringList lower;
    for (const FunctionLabel& legend : functionLabels())
        if (legend.firstKey <= keyIndex && keyIndex <= legend.lastKey)
            (legend.centre.y() < lowerLegendY ? upper : lower).append(legend.text);
    return (upper + lower).join(u' ');
}

const std::vector<TopicRegion>& topicRegions() {
    static const std::vector<TopicRegion> regions = [] {
        std::vector<TopicRegion> result;
        // The plain line box, without the side margins that boxRect() adds for framed labels.
        const auto addText = [&result](T topic, const QString& text, QPointF centre, double size) {
            result.push_back(
                {topic, Drawing::textBox(Drawing::TextItem{text, centre, size, QFont::Medium, {}}), text});
        };
        // Items without a topic are skipped, so they are drawn but belong to nothing.
        for (const auto& item : panelItems()) {
            if (const auto* button = std::get_if<PanelButton>(&item)) {
                if (button->topic)
                    result.push_back({*button->topic, socketRect(button->rect), {}});
            } else if (const auto& printed = std::get<PanelLabel>(item); printed.topic) {
                if (printed.boxed)
                    result.push_back({*printed.topic, boxRect(printed), printed.text});
                else
                    addText(*printed.topic, printed.text, printed.centre, printed.size);
            }
        }
        result.push_back({T::display, displayWindow, {}});
        addText(T::display, displayCaption().text, displayCaption().centre, displayCaption().size);
        result.push_back({T::speaker, grillePlate, {}});
        // The legends above the keys name functions reached with SHIFT.
        for (const auto& legend : functionLabels())
            addText(T::shift, legend.text, legend.centre, legend.size);
        // The centre of each topic's ring, so the middle of a group (between the volume
        // buttons, say) belongs to it too.
        for (const T topic : allCases<T>()) {
            const auto [x, y] = A50ExplorerTopics::labelAnchor(topic);
            // A rectangle without area contains no point, so this region can count only where
            // distance is measured.
            result.push_back({topic, QRectF(x, y, 0, 0), {}});
        }
        return result;
    }();
    return regions;
}

} // namespace tonemoor::A50PanelGeometry
