/*
 * Checks the tables that tie the panel's controls to the explorer's topics, in both directions:
 * from a control ID to its topic, and from a topic to the IDs of its guides. Both lookups accept a
 * reference catalogue whose additional controls extend the built-in lists; without one they use
 * the shared catalogue as it is at the moment of the call. The remaining checks hold the fixed
 * texts, ring anchors, raw values, chip rows and selection identities.
 */
#include "app/ui/a50/A50ExplorerTopic.h"

#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace tonemoor {
namespace {

using Topic = A50ExplorerTopic;
namespace Topics = A50ExplorerTopics;

TEST(A50ExplorerTopic, ForControlGivesTheFirstTopicInDeclarationOrder) {
    // IDs are matched exactly. The last five cases get no topic: an empty ID, a name that differs
    // in case, and words that are no control's ID, among them "display", whose control is called
    // "led_display".
    const std::vector<std::pair<std::string, std::optional<Topic>>> cases{
        {"metronome", Topic::tempo},     // also under shift
        {"local_control", Topic::shift}, // also under speaker
        {"arpeggio_type", Topic::arpeggio},
        {"power", Topic::power},
        {"volume_down", Topic::volume},
        {"play_stop", Topic::phrase},
        // Additional controls of the shipped catalogue: SHIFT functions under shift, the rest
        // under their own topics.
        {"tuning_plus", Topic::shift},
        {"battery_type", Topic::shift},
        {"led_display", Topic::display},
        {"keyboard_keys", Topic::octave},
        {"phones_output", Topic::speaker},
        {"usb_to_host", Topic::speaker},
        {"battery_compartment", Topic::power},
        {"drum_perc", Topic::voice},
        {"delete_phrase", Topic::phrase},
        {"tempo_reset", Topic::tempo},
        {"tap_start", Topic::tempo},
        {"factory_reset", Topic::power},
        {"", std::nullopt},
        {"display", std::nullopt},
        {"Power", std::nullopt},
        {"no_such_control", std::nullopt},
    };
    for (const auto& [id, topic] : cases)
        EXPECT_EQ(Topics::forControl(id), topic) << id;
}

TEST(A50ExplorerTopic, EveryControlGuideBelongsToATopicAndDisplayCoversOnlyReadingIt) {
    for (const auto& guide : A50ControlGuide::all())
        EXPECT_TRUE(Topics::forControl(guide.id).has_value()) << guide.id;
    EXPECT_EQ(Topics::guideIDs(Topic::display), std::vector<std::string>{"led_display"});
    // The control under this topic comes from the catalogue's additional controls, so an empty
    // catalogue leaves the topic without guides.
    EXPECT_TRUE(Topics::guideIDs(Topic::display, A50ReferenceCatalogue{}).empty());
    // Shift lists no control that is not reached with SHIFT.
    for (const auto& id : Topics::guideIDs(Topic::shift)) {
        const auto guide = A50ControlGuide::guide(id);
        ASSERT_TRUE(guide) << id;
        EXPECT_TRUE(guide->physicalKeyIndex.has_value()) << id;
    }
}

TEST(A50ExplorerTopic, ShiftEndsWithTheCataloguesAdditionalControlsInOrder) {
    const std::vector<std::string> fixed{"transpose_default", "transpose_minus", "transpose_plus",
                                         "metronome",         "touch_response",  "local_control"};
    A50ReferenceCatalogue catalogue;
    EXPECT_EQ(Topics::guideIDs(Topic::shift, catalogue), fixed);

    // One guide is renamed and pushed three times. The vector stores a copy at each push, so the
    // three entries keep different IDs.
    A50ControlGuide extra;
    extra.id = "zeta";
    catalogue.additionalControls.push_back(extra);
    extra.id = "alpha";
    catalogue.additionalControls.push_back(extra);
    extra.id = "power"; // repeats an earlier topic's ID
    catalogue.additionalControls.push_back(extra);
    std::vector<std::string> expected = fixed;
    // The order is that of insertion, not of the alphabet: zeta stays ahead of alpha.
    expected.insert(expected.end(), {"zeta", "alpha", "power"});
    EXPECT_EQ(Topics::guideIDs(Topic::shift, catalogue), expected);
    // An ID found only among the additional controls resolves only with the catalogue that holds
    // it, as the last line shows. "power" is listed under shift too, but the power topic is
    // declared earlier and wins.
    EXPECT_EQ(Topics::forControl("alpha", catalogue), Topic::shift);
    EXPECT_EQ(Topics::forControl("power", catalogue), Topic::power);
    EXPECT_EQ(Topics::forControl("alpha", A50ReferenceCatalogue{}), std::nullopt);

    // The shared catalogue is read at the call, so a fixture in place changes the list.
    const A50ReferenceFixture fixture(catalogue);
    EXPECT_EQ(Topics::guideIDs(Topic::shift), expected);
}

TEST(A50ExplorerTopic, TextsAnchorsAndRawValues) {
    EXPECT_EQ(Topics::title(Topic::arpeggio), "Arpeggio & hold");
    EXPECT_EQ(Topics::symbol(Topic::display), "digitalcrown.horizontal.press");
    EXPECT_EQ(Topics::summary(Topic::tempo), "Set the speed of the A50\u2019s patterns and clicks.");
    EXPECT_EQ(Topics::summary(Topic::speaker), "Hear your keyboard and the computer together.");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Topics::labelAnchor(Topic::power), (A50DesignPoint{346, 61}));
    EXPECT_EQ(Topics::labelAnchor(Topic::speaker), (A50DesignPoint{838, 111}));
    EXPECT_EQ(Topics::labelAnchor(Topic::display), (A50DesignPoint{671, 81}));

    EXPECT_EQ(fromRaw<Topic>("power"), Topic::power);
    EXPECT_EQ(fromRaw<Topic>("Power"), std::nullopt);
    // A tab's raw value is its full wording with its capital, such as "Control guide", and not a
    // short identifier.
    EXPECT_EQ(fromRaw<A50ExplorerTab>("keyboard"), std::nullopt);
    EXPECT_EQ(fromRaw<A50ExplorerTab>("Control guide"), A50ExplorerTab::guide);
    EXPECT_EQ(A50ExplorerTabs::title(A50ExplorerTab::sounds), "Functions & sounds");
}

TEST(A50ExplorerTopic, TheTwoChipRowsHoldEachTopicOnce) {
    // A multiset keeps duplicates, so a topic standing in both rows would be counted twice. The
    // size and the single counts together show that the rows hold the 12 topics and nothing else.
    std::multiset<Topic> seen;
    for (const Topic topic : Topics::upperRow())
        seen.insert(topic);
    for (const Topic topic : Topics::lowerRow())
        seen.insert(topic);
    EXPECT_EQ(seen.size(), 12u);
    for (const Topic topic : allCases<Topic>())
        EXPECT_EQ(seen.count(topic), 1u) << toRaw(topic);
    EXPECT_EQ(Topics::upperRow().front(), Topic::power);
    EXPECT_EQ(Topics::lowerRow().back(), Topic::speaker);
}

TEST(A50GuideSelection, IdentityJoinsTopicAndControlWithoutASeparator) {
    EXPECT_EQ((A50GuideSelection{Topic::arpeggio, "arp_hold"}.id()), "arpeggioarp_hold");
    EXPECT_EQ((A50GuideSelection{Topic::speaker, std::nullopt}.id()), "speaker");
    // A missing control and an empty one give the same identity, so the two selections cannot be
    // told apart by it.
    EXPECT_EQ((A50GuideSelection{Topic::speaker, ""}.id()), "speaker");
}

} // namespace
} // namespace tonemoor
