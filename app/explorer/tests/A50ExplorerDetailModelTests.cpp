/*
 * Checks what a topic sheet shows for a topic and a control ID: which page, which picker options
 * in which order, and which guide. Each case builds a model with A50ExplorerDetailModel::build()
 * and reads its fields. The guides also depend on the reference catalogue in force, which
 * A50ReferenceFixture replaces until the end of its scope, so where a build stands relative to a
 * fixture decides its result.
 */
#include "app/explorer/A50ExplorerDetailModel.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using Topic = A50ExplorerTopic;

// Reduces the picker to its control IDs in order, so one comparison catches a missing, extra or
// misplaced option.
std::vector<std::string> optionIDs(const A50ExplorerDetailModel& model) {
    std::vector<std::string> ids;
    for (const auto& option : model.pickerOptions)
        ids.push_back(option.controlID);
    return ids;
}

TEST(A50ExplorerDetailModel, PagesPickerAndGuideFollowTheTopic) {
    // The empty control ID is what leaves the guide out here; the same topic opened on
    // "led_display" further down does have one.
    const auto display = A50ExplorerDetailModel::build(Topic::display, "");
    EXPECT_TRUE(display.showsDisplayPage);
    EXPECT_FALSE(display.showsConnectionPage);
    EXPECT_FALSE(display.showsPicker());
    EXPECT_FALSE(display.focusedGuide);
    EXPECT_EQ(A50ExplorerDetailModel::displayLines().size(), 4u);

    const auto speaker = A50ExplorerDetailModel::build(Topic::speaker, "local_control");
    EXPECT_TRUE(speaker.showsConnectionPage);
    // The speaker setting, then the jacks of the shipped catalogue.
    EXPECT_EQ(optionIDs(speaker),
              (std::vector<std::string>{"local_control", "phones_output", "usb_to_host"}));
    // Stops the test here if there is no guide, since the next line dereferences it.
    ASSERT_TRUE(speaker.focusedGuide);
    EXPECT_EQ(speaker.focusedGuide->id, "local_control");

    {
        // Topics of one control each, without the catalogue's additional controls.
        const A50ReferenceFixture bare(A50ReferenceCatalogue{});
        // One option is no choice, so these topics show no picker but still focus their guide.
        for (const auto& [topic, id] :
             {std::pair{Topic::power, "power"}, std::pair{Topic::voice, "voice_category"}}) {
            const auto single = A50ExplorerDetailModel::build(topic, id);
            EXPECT_FALSE(single.showsPicker()) << id;
            ASSERT_TRUE(single.focusedGuide) << id;
            EXPECT_EQ(single.focusedGuide->id, id);
        }
        // Still under the bare catalogue, so these four are the topic's own controls; the shipped
        // catalogue adds two more behind them below.
        const auto tempo = A50ExplorerDetailModel::build(Topic::tempo, "metronome");
        EXPECT_EQ(optionIDs(tempo),
                  (std::vector<std::string>{"tempo_tap", "tempo_down", "tempo_up", "metronome"}));
        EXPECT_EQ(tempo.pickerOptions.back().label, A50ControlGuide::guide("metronome")->label);
        EXPECT_EQ(tempo.focusedGuide->id, "metronome");
    }
    // The shipped catalogue's controls that are not SHIFT functions join their own topics.
    EXPECT_EQ(optionIDs(A50ExplorerDetailModel::build(Topic::power, "power")),
              (std::vector<std::string>{"power", "battery_compartment", "factory_reset"}));
    // The added controls follow the topic's own, so "tap_start" comes last although the sheet is
    // opened on it.
    EXPECT_EQ(optionIDs(A50ExplorerDetailModel::build(Topic::tempo, "tap_start")),
              (std::vector<std::string>{"tempo_tap", "tempo_down", "tempo_up", "metronome", "tempo_reset",
                                        "tap_start"}));
    const auto reading = A50ExplorerDetailModel::build(Topic::display, "led_display");
    EXPECT_FALSE(reading.showsPicker());
    ASSERT_TRUE(reading.focusedGuide);
    EXPECT_EQ(reading.focusedGuide->label, "Read the display");

    // A control without a guide: no guide card, the picker stays.
    const auto unknown = A50ExplorerDetailModel::build(Topic::tempo, "gone");
    // The topic alone fills the picker, so an ID that matches nothing costs only the guide.
    EXPECT_FALSE(unknown.focusedGuide);
    EXPECT_TRUE(unknown.showsPicker());

    EXPECT_EQ(A50ExplorerDetailModel::connectionTitle(true, true), "Your A50 is connected");
    EXPECT_EQ(A50ExplorerDetailModel::connectionTitle(false, true), "Connect and turn on your A50");
    // Without the computer's MIDI system, plugging the keyboard in again would change nothing.
    EXPECT_EQ(A50ExplorerDetailModel::connectionTitle(false, false), "The computer's MIDI system is off");
}

// Two made-up additions show how controls are sorted into topics: "tuning_plus" joins SHIFT, while
// "drum_perc" goes to the voice topic and must not appear under SHIFT.
TEST(A50ExplorerDetailModel, ShiftListsItsSixControlsThenTheAdditionalShiftFunctionsAndOthersGoHome) {
    A50ReferenceCatalogue catalogue;
    A50ControlGuide extra;
    extra.id = "tuning_plus";
    extra.label = "Raise the tuning";
    catalogue.additionalControls.push_back(extra);
    extra.id = "drum_perc";
    extra.label = "Drums";
    // push_back() stores a copy, so changing extra for the second control left the first one as it
    // was.
    catalogue.additionalControls.push_back(extra);
    const A50ReferenceFixture fixture(catalogue);
    const auto shift = A50ExplorerDetailModel::build(Topic::shift, "transpose_default");
    EXPECT_EQ(optionIDs(shift),
              (std::vector<std::string>{"transpose_default", "transpose_minus", "transpose_plus", "metronome",
                                        "touch_response", "local_control", "tuning_plus"}));
    // Index 6 is the first place after SHIFT's own six controls, and its label comes from the
    // catalogue entry.
    EXPECT_EQ(shift.pickerOptions[6].label, "Raise the tuning");
    // The drum voices are chosen with a voice button, not with SHIFT.
    const auto voice = A50ExplorerDetailModel::build(Topic::voice, "drum_perc");
    EXPECT_EQ(optionIDs(voice), (std::vector<std::string>{"voice_category", "drum_perc"}));
    EXPECT_EQ(voice.focusedGuide->label, "Drums");
}

} // namespace
} // namespace tonemoor
