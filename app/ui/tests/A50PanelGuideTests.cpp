/*
 * Checks how a control id from the catalogue becomes guidance on screen: the topic ringed on the
 * instrument drawing, the crop of the panel or keybed shown beside it, and the words of the guide
 * card. The first tests compare plain values such as layouts, sizes and display lists; the later
 * ones build the views and find their child widgets by type. The two crops divide the work: a
 * control reached through a function key gets a piece of the keybed, while one on a panel button
 * gets its printed group. Guides looked up through builtIn() report a missing id by name.
 */
#include "app/ui/a50/A50FocusedGuide.h"
#include "app/ui/a50/A50PanelGuide.h"
#include "app/ui/tests/DrawingImages.h"

#include "app/ui/design/A50Visual.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include "app/ui/toolkit/Disclosure.h"
#include <QAccessible>
#include <QLabel>

#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace tonemoor {
namespace {

using namespace Drawing;
using Group = PanelControlCrop::Group;
using testing::colourNear;

// A missing id is recorded as a failure but does not end the test: value_or() hands back an empty
// guide, so the caller's remaining checks run without reading an empty optional.
A50ControlGuide builtIn(std::string_view id) {
    auto guide = A50ControlGuide::guide(id);
    EXPECT_TRUE(guide) << id;
    return guide.value_or(A50ControlGuide{});
}

// ringTopic() and the drawing built from the same guide have to agree, so both are compared with
// one expected topic. Having a function key outranks the control's own topic: metronome rings
// shift and selects key 16, while tempo_tap, which has no key, rings tempo.
TEST(A50PanelGuide, RingsShiftForKeyFunctionsTempoForTheArpeggioTypeElseTheControlsTopic) {
    struct Case {
        const char* id;
        std::optional<A50ExplorerTopic> topic;
        std::optional<int> selectedKey;
    };
    const std::vector<Case> cases{
        {"arpeggio_type", A50ExplorerTopic::tempo, std::nullopt},
        {"metronome", A50ExplorerTopic::shift, 16}, // a key function, though its topic is tempo
        {"local_control", A50ExplorerTopic::shift, 4},
        {"transpose_plus", A50ExplorerTopic::shift, 11},
        {"power", A50ExplorerTopic::power, std::nullopt},
        {"tempo_tap", A50ExplorerTopic::tempo, std::nullopt},
        {"arp_hold", A50ExplorerTopic::arpeggio, std::nullopt},
        // Additional controls without a key ring their own topics, not SHIFT.
        {"led_display", A50ExplorerTopic::display, std::nullopt},
        {"phones_output", A50ExplorerTopic::speaker, std::nullopt},
        {"drum_perc", A50ExplorerTopic::voice, std::nullopt},
        {"battery_type", A50ExplorerTopic::shift, 26},
    };
    for (const auto& [id, topic, key] : cases) {
        SCOPED_TRACE(id);
        const A50ControlGuide guide = builtIn(id);
        EXPECT_EQ(A50PanelGuide::ringTopic(guide), topic);
        const A50InstrumentDrawing drawing = A50PanelGuide::drawing(guide);
        EXPECT_EQ(drawing.highlight, topic);
        EXPECT_EQ(drawing.selectedKey, key);
        // What the drawing shows besides the ring and the selected key stays the same for all
        // these controls: no held keys, no names and the default mapping.
        EXPECT_TRUE(drawing.heldIndices.empty());
        EXPECT_FALSE(drawing.showNames);
        EXPECT_EQ(drawing.mapping, A50PanelMapping::defaultMapping);
    }
    // An id the catalogue does not know yields no topic at all, so nothing is ringed by default.
    A50ControlGuide unknown;
    unknown.id = "nothing_like_it";
    EXPECT_EQ(A50PanelGuide::ringTopic(unknown), std::nullopt);
}

// The separator is a plus with a space on both sides, and the last one counts. In "SHIFT +
// TRANSPOSE +" the final plus has no space after it, so it stays part of the label; "SHIFT+KEY"
// has no separator and comes back whole. A separator at the very end leaves an empty label.
TEST(A50PanelGuide, FunctionKeyLabelIsWhatFollowsTheLastPlus) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"SHIFT + TRANSPOSE +", "TRANSPOSE +"},
        {"SHIFT + TRANSPOSE Default", "TRANSPOSE Default"},
        {"A + B + C", "C"},
        {"DISPLAY", "DISPLAY"},
        {"SHIFT+KEY", "SHIFT+KEY"},
        {"", ""},
        {"SHIFT + ", ""},
    };
    for (const auto& [printed, label] : cases)
        EXPECT_EQ(A50PanelGuide::functionKeyLabel(printed), label) << printed;
}

// Looks up the crop by id alone and reads back the lit caps. One control may light several:
// octave_default lights both octave caps, and repeat lights SHIFT along with the play cap.
TEST(PanelControlCrop, EachBuiltInControlShowsItsGroupWithTheRightCapsLit) {
    struct Case {
        const char* id;
        Group group;
        // Compared as a list, so the order counts as well as the labels: tempo_tap must give
        // minus, plus and then TAP.
        std::vector<std::string> lit;
    };
    const std::vector<Case> cases{
        {"power", Group::volumeAndOctave, {"\u23FB"}},
        {"volume_up", Group::volumeAndOctave, {"+"}},
        {"volume_down", Group::volumeAndOctave, {"\u2212"}},
        {"octave_up", Group::volumeAndOctave, {"\u203A"}},
        {"octave_down", Group::volumeAndOctave, {"\u2039"}},
        {"octave_default", Group::volumeAndOctave, {"\u2039", "\u203A"}},
        {"voice_category", Group::voice, {"PIANO"}},
        {"tempo_up", Group::tempo, {"+", "TAP"}},
        {"tempo_down", Group::tempo, {"\u2212", "TAP"}},
        {"tempo_tap", Group::tempo, {"\u2212", "+", "TAP"}},
        {"arpeggio_type", Group::tempo, {"\u2212", "+"}},
        {"record", Group::phrase, {"REC"}},
        {"play_stop", Group::phrase, {"\u25B6/\u25A0"}},
        {"repeat", Group::phrase, {"SHIFT", "\u25B6/\u25A0"}},
        {"arpeggio", Group::arpeggio, {"ARPEGGIO"}},
        {"arp_hold", Group::arpeggio, {"ARP.HOLD"}},
        {"sustain", Group::motionAndSustain, {"SUSTAIN"}},
        {"portamento", Group::motionAndSustain, {"SHIFT", "SUSTAIN"}},
        {"motion_effect", Group::motionAndSustain, {"MOTION EFFECT"}},
        {"motion_type", Group::motionAndSustain, {"SHIFT", "MOTION EFFECT"}},
        // Additional controls of the catalogue that sit on the panel's buttons.
        {"drum_perc", Group::voice, {"DRUM/PERC."}},
        {"delete_phrase", Group::phrase, {"REC", "\u25B6/\u25A0"}},
        {"tempo_reset", Group::tempo, {"\u2212", "+", "TAP"}},
        {"tap_start", Group::tempo, {"TAP"}},
        {"factory_reset", Group::volumeAndOctave, {"\u23FB"}},
    };
    for (const auto& [id, group, lit] : cases) {
        SCOPED_TRACE(id);
        const auto crop = PanelControlCrop::forControl(id);
        // A fatal check, because the lines after it dereference the optional; a missing crop ends
        // the whole test, not just this case.
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->group, group);
        EXPECT_EQ(crop->litLabels(), lit);
    }
    // Controls that are no button of these groups get no crop rather than one with nothing lit.
    for (const char* id : {"phones_output", "usb_to_host", "battery_compartment", "led_display",
                           "keyboard_keys", "no_such_control"})
        EXPECT_EQ(PanelControlCrop::forControl(id), std::nullopt) << id;
}

// Compares whole entry lists, so a title, note or row that is missing, added or moved fails, and
// so does a cap with the wrong shape or lit state.
TEST(PanelControlCrop, LayoutsHoldTheirTitlesNotesAndCapShapes) {
    using Title = PanelControlCrop::Title;
    using Note = PanelControlCrop::Note;
    using Row = PanelControlCrop::Row;
    // These two helpers differ just in the shape they give the cap, which keeps shape and lit
    // state readable in the expected layouts below.
    const auto pill = [](std::string label, bool lit) {
        return PrintedCap{std::move(label), lit, PrintedCap::Shape::pill};
    };
    const auto wide = [](std::string label, bool lit) {
        return PrintedCap{std::move(label), lit, PrintedCap::Shape::wide};
    };

    // The neighbouring caps of the group stay in the layout unlit, so the learner can find the lit
    // one by its surroundings.
    EXPECT_EQ(
        PanelControlCrop::forControl("volume_down")->entries,
        (std::vector<PanelControlCrop::Entry>{Row{{pill("\u23FB", false)}}, Title{"MASTER VOLUME"},
                                              Row{{wide("\u2212", true), wide("+", false)}}, Title{"OCTAVE"},
                                              Row{{wide("\u2039", false), wide("\u203A", false)}}}));
    EXPECT_EQ(PanelControlCrop::forControl("voice_category")->entries,
              (std::vector<PanelControlCrop::Entry>{Title{"VOICE"},
                                                    Row{{wide("PIANO", true), wide("ORGAN", false)}},
                                                    Row{{wide("W.WIND", false), wide("BRASS", false)}},
                                                    Note{"Left end of the two-row voice group."}}));
    EXPECT_EQ(PanelControlCrop::forControl("repeat")->entries,
              (std::vector<PanelControlCrop::Entry>{
                  // A row can hold bare text between its caps: the plus here joins SHIFT and the
                  // play cap into one combination.
                  Title{"PHRASE"}, Row{{wide("REC", false)}},
                  Row{{wide("SHIFT", true), std::string("+"), wide("\u25B6/\u25A0", true)}}}));
    // Same group as repeat, but without the combination: the last row drops SHIFT and the plus and
    // keeps the play cap, now unlit.
    EXPECT_EQ(PanelControlCrop::forControl("record")->entries.back(),
              PanelControlCrop::Entry(Row{{wide("\u25B6/\u25A0", false)}}));
    EXPECT_EQ(PanelControlCrop::forControl("motion_type")->entries,
              (std::vector<PanelControlCrop::Entry>{
                  // Here SHIFT gets a row of its own with an instruction after it, unlike in the
                  // phrase group, where it shares a row with the button.
                  Row{{wide("SHIFT", true)}}, Note{"Hold Shift, then press the highlighted button."},
                  Row{{pill("MOTION EFFECT", true), pill("SUSTAIN", false)}}}));
    // Without a Shift combination the SHIFT row and its note fall away, leaving one entry where
    // motion_type has three.
    EXPECT_EQ(PanelControlCrop::forControl("sustain")->entries.size(), 1u);
    // Shapes may be mixed within a row: ARP.HOLD is wide and ARPEGGIO beside it is a pill.
    EXPECT_EQ(PanelControlCrop::forControl("arp_hold")->entries,
              (std::vector<PanelControlCrop::Entry>{Title{"ARPEGGIO"},
                                                    Row{{wide("ARP.HOLD", true), pill("ARPEGGIO", false)}}}));

    // The spoken label is put together from the guide's printed label and locator, not from the
    // caps of the crop, so it must be given the full guide and not just an id.
    const A50ControlGuide record = builtIn("record");
    EXPECT_EQ(PanelControlCrop::accessibleLabel(record),
              "Printed-control crop. Highlighted: " + record.printedLabel + ". " + record.locator);
}

// A cap's width is the larger of its shape's minimum and its label's width rounded up, plus 16;
// the height is fixed by the shape. The power pill is therefore 54 + 16 = 70 wide and 54 high, and
// "REC" on a wide cap is 76 + 16 = 92 by 32.
TEST(PrintedCap, KeepsItsMinimumFrameAndWidensForLongLabels) {
    const PrintedCap pill{"\u23FB", true, PrintedCap::Shape::pill};
    EXPECT_EQ(pill.size(), QSizeF(54 + 16, 54));
    const PrintedCap wide{"REC", false, PrintedCap::Shape::wide};
    EXPECT_EQ(wide.size(), QSizeF(76 + 16, 32));
    const PrintedCap longWide{"MOTION EFFECT", false, PrintedCap::Shape::wide};
    // Size and weight must match those the cap uses for its own label, or the expected width would
    // be measured in a different font.
    const double textWidth = Drawing::textWidth("MOTION EFFECT", 15, QFont::DemiBold);
    // Guards the next check: if the font in use made this label 76 or narrower, the minimum would
    // apply and widening would not be tried.
    ASSERT_GT(textWidth, 76);
    EXPECT_EQ(longWide.size(), QSizeF(std::ceil(textWidth) + 16, 32));

    // The list holds the cap's shape first and its label second; std::get throws if either item is
    // of another kind.
    const DisplayList lit = pill.displayList();
    const auto& shape = std::get<ShapeItem>(lit[0]);
    EXPECT_EQ(*shape.fill, Fill(A50Visual::accent()));
    // Half of the pill's height of 54, which makes its ends fully round.
    EXPECT_EQ(std::get<RoundedRect>(shape.shape).radius, 27);
    EXPECT_EQ(shape.stroke, (Stroke::solid(A50Visual::hairline(), 1)));
    EXPECT_EQ(std::get<TextItem>(lit[1]).colour, QColor(Qt::white));
    // An unlit cap swaps both colours together: surface instead of accent behind the label, and
    // ink instead of white for the label itself.
    const DisplayList plain = wide.displayList();
    EXPECT_EQ(*std::get<ShapeItem>(plain[0]).fill, Fill(A50Visual::surface()));
    EXPECT_EQ(std::get<RoundedRect>(std::get<ShapeItem>(plain[0]).shape).radius, 5);
    EXPECT_EQ(std::get<TextItem>(plain[1]).colour, A50Visual::ink());
    EXPECT_EQ(std::get<TextItem>(plain[1]).weight, QFont::DemiBold);
}

// The window is a stretch of the keybed given as fractions of its width, from 0.07 before the lit
// key's left edge to 0.11 after it, cut off at 0 and 1. Key 12 is white key 7 of 22 counting from
// 0, so its window runs from about 0.248 to 0.428. For key 0 the start would be -0.07 and becomes
// 0; for key 36 the end would be about 1.065 and becomes 1.
TEST(FunctionKeyCrop, WindowClampsAtTheKeybedsEndsAndLightsTheKeyWithAnArrow) {
    struct Case {
        int index;
        double lo, hi;
    };
    const std::vector<Case> cases{
        {0, 0, 0.11},                           // lit key at the left
        {36, 21.0 / 22 - 0.07, 1},              // lit key at the right
        {12, 7.0 / 22 - 0.07, 7.0 / 22 + 0.11}, // in the middle
    };
    for (const auto& [index, lo, hi] : cases) {
        SCOPED_TRACE(index);
        const FunctionKeyCrop crop{index, "X"};
        const auto window = crop.window();
        ASSERT_TRUE(window);
        EXPECT_NEAR(window->lo, lo, 1e-12);
        EXPECT_NEAR(window->hi, hi, 1e-12);
    }
    // Key 0: the crop starts at the keybed's left edge, with key 0 lit there.
    const DisplayList first = FunctionKeyCrop{0, "X"}.displayList(360);
    // The keys start at item 1, so the index here depends on one item being put into the list
    // before them.
    const auto& key0 = std::get<ShapeItem>(first[1]);
    EXPECT_EQ(std::get<RoundedRect>(key0.shape).rect.left(), 0);
    EXPECT_EQ(*key0.fill, Fill(A50Visual::accent()));
    // Key 36: its right edge is the crop's.
    const DisplayList last = FunctionKeyCrop{36, "X"}.displayList(360);
    // The lit key is found by its accent fill, as its place in the list depends on how many keys
    // the window holds. The flag is needed because the loop would otherwise pass without checking
    // anything if no key were lit.
    bool found = false;
    for (const auto& item : last)
        if (const auto* shape = std::get_if<ShapeItem>(&item);
            shape && *shape->fill == Fill(A50Visual::accent())) {
            // The clamped window covers just about 0.115 of the keybed, yet it is stretched over
            // the full 360, so the last key still ends at the crop's edge.
            EXPECT_NEAR(std::get<RoundedRect>(shape->shape).rect.right(), 360, 1e-9);
            found = true;
        }
    EXPECT_TRUE(found);

    // The arrow sits 20 above the lit key's bottom: 90 on a white key, 45 on a black one.
    for (const auto& [index, arrowY] : std::vector<std::pair<int, double>>{{11, 90}, {13, 45}}) {
        // Key 11 is white and key 13 black. A black key is 65 high, which gives 65 - 20 = 45; the
        // 90 for a white key likewise means a height of 110.
        const DisplayList list = FunctionKeyCrop{index, "X"}.displayList(360);
        const auto arrow = std::find_if(list.begin(), list.end(), [](const Item& item) {
            return std::holds_alternative<TextItem>(item);
        });
        ASSERT_NE(arrow, list.end());
        EXPECT_EQ(std::get<TextItem>(*arrow).text, QString::fromUtf8("\u2193"));
        EXPECT_EQ(std::get<TextItem>(*arrow).at.y(), arrowY);
        EXPECT_EQ(std::get<TextItem>(*arrow).colour, QColor(Qt::white));
    }

    // Keys outside the window are left out; a black key in it comes after every white key.
    const DisplayList middle = FunctionKeyCrop{12, "X"}.displayList(360);
    // Black keys overlap their white neighbours, so they have to come later in the list to be
    // drawn on top. The height of 65 is what tells them apart here.
    bool seenBlack = false;
    int keys = 0;
    for (const auto& item : middle)
        if (const auto* shape = std::get_if<ShapeItem>(&item)) {
            const double height = std::get<RoundedRect>(shape->shape).rect.height();
            if (height == 65)
                seenBlack = true;
            else
                EXPECT_FALSE(seenBlack) << "a white key after a black one";
            ++keys;
        }
    // In white key widths the window for key 12 runs from 7 - 0.07 * 22 = 5.46 to 7 + 0.11 * 22 =
    // 9.42. It therefore touches white keys 5 to 9 counting from 0, which are the five named here.
    EXPECT_EQ(keys, 8); // white keys 9, 11, 12, 14 and 16 (9 and 16 cut by the edges); black 10, 13 and 15
    // No key, nothing drawn.
    EXPECT_EQ((FunctionKeyCrop{37, "X"}.window()), std::nullopt);
    EXPECT_TRUE((FunctionKeyCrop{-1, "X"}.displayList(360).empty()));
}

// The action is split at line breaks and empty parts are kept: the break at the end of the first
// action makes a third, empty step, and an empty action still makes one step.
TEST(A50FocusedGuideModel, NumbersEveryLineOfTheActionAndNamesTheManualPage) {
    A50ControlGuide guide = builtIn("record");
    guide.action = "First\nSecond\n";
    // Empty text is not the same as no text: an empty expected display still produces the notice
    // with its lead-in, while nullopt further down removes the notice altogether.
    guide.expectedDisplay = "";
    guide.manualPage = 8;
    const A50FocusedGuideModel model = A50FocusedGuideModel::build(guide);
    EXPECT_EQ(model.steps, (std::vector<std::string>{"1. First", "2. Second", "3. "}));
    EXPECT_EQ(model.notice, "What to notice: ");
    EXPECT_EQ(model.manualLine, "Yamaha owner\u2019s manual, page 8. The app cannot read this setting. "
                                "Use the keyboard\u2019s display and your ears to check it.");
    guide.action = "";
    guide.expectedDisplay = std::nullopt;
    const A50FocusedGuideModel empty = A50FocusedGuideModel::build(guide);
    EXPECT_EQ(empty.steps, (std::vector<std::string>{"1. "}));
    EXPECT_EQ(empty.notice, std::nullopt);
    EXPECT_EQ(empty.title, guide.label);
    EXPECT_EQ(empty.purpose, guide.purpose);
}

// No id, an unknown id and an empty id all end the same way: a view with no child widgets and a
// maximum size of zero, so it takes no room in the layout around it.
TEST(A50PanelGuideView, ShowsNothingForNoOrAnUnknownControl) {
    for (const auto& id : std::vector<std::optional<std::string>>{std::nullopt, "no_such_control", ""}) {
        A50PanelGuideView view(id);
        EXPECT_TRUE(view.isEmpty());
        EXPECT_EQ(view.maximumSize(), QSize(0, 0));
        EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
    }
}

// The two crop views exclude each other, so both directions are checked: the expected one is
// present and the other is absent.
TEST(A50PanelGuideView, AKeyFunctionShowsTheShiftCapAndKeyCropElseThePrintedCrop) {
    const A50PanelGuideView keyGuide(std::string("transpose_plus"));
    ASSERT_FALSE(keyGuide.isEmpty());
    const auto* crop = keyGuide.findChild<FunctionKeyCropView*>();
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->crop().index, 11);
    EXPECT_EQ(crop->crop().label, "TRANSPOSE +");
    EXPECT_EQ(keyGuide.findChild<PanelControlCropView*>(), nullptr);
    const auto* drawing = keyGuide.findChild<A50InstrumentDrawingView*>();
    ASSERT_NE(drawing, nullptr);
    // The drawing and the crop must point at the same key, or the learner would see two different
    // keys marked for one function.
    EXPECT_EQ(drawing->drawing().selectedKey, 11);
    EXPECT_EQ(drawing->maximumWidth(), 520);

    const A50PanelGuideView panelGuide(std::string("record"));
    EXPECT_EQ(panelGuide.findChild<FunctionKeyCropView*>(), nullptr);
    // Not a pointer to const like the others, because queryAccessibleInterface() takes a plain
    // QObject pointer.
    auto* printed = panelGuide.findChild<PanelControlCropView*>();
    ASSERT_NE(printed, nullptr);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(printed);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(),
              PanelControlCrop::accessibleLabel(builtIn("record")));
    // The crop is a single element to a screen reader: its caps are not exposed one by one, so the
    // name above has to carry everything.
    EXPECT_EQ(element->childCount(), 0);
}

// isVisible() is true just when all parents are shown too, so the card is shown first; otherwise
// the label would count as invisible even when disclosed.
TEST(A50FocusedGuide, OpensItsManualLineOnlyWhenTheLearnerDiscloses) {
    A50FocusedGuide card(builtIn("metronome"));
    card.resize(640, 1200);
    card.show();
    EXPECT_FALSE(card.disclosure()->isExpanded());
    EXPECT_EQ(card.disclosure()->title(), "More about this");
    EXPECT_FALSE(card.manualLabel()->isVisible());
    // No event loop runs between the click and the check, so the label has to appear within the
    // click itself. The second click must hide it again.
    card.disclosure()->toggle()->click();
    EXPECT_TRUE(card.manualLabel()->isVisible());
    EXPECT_NE(card.findChild<FunctionKeyCropView*>(), nullptr);
    card.disclosure()->toggle()->click();
    EXPECT_FALSE(card.manualLabel()->isVisible());
}

} // namespace
} // namespace tonemoor
