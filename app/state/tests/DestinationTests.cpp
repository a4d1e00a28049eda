/*
 * Pins down the fixed facts about destinations (order, titles, symbols, shortcuts, raw values) and
 * two small rules declared beside them: how a placed quest is named and when a skill counts as
 * ready. The cases are tables or hand-built values, so no state or library is needed.
 */
#include "app/state/Destination.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(Destination, TitlesSymbolsAndShortcutsInCaseOrder) {
    struct Row {
        Destination destination;
        const char* title;
        const char* symbol;
        std::optional<char> key;
    };
    // Shortcut digits follow the sidebar, not the case order: Practice is third here but has no
    // key, so Pieces, the fourth row, takes '3'.
    const std::vector<Row> rows{{Destination::home, "Home", "house", '1'},
                                {Destination::learn, "Learn", "book.closed", '2'},
                                {Destination::practice, "Practice", "metronome", std::nullopt},
                                {Destination::pieces, "Pieces", "music.note", '3'},
                                {Destination::keyboard, "A50", "pianokeys", '4'}};
    // Stops the test on a mismatch, since the loop uses one index for both lists and would
    // otherwise run past the shorter one.
    ASSERT_EQ(allCases<Destination>().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(allCases<Destination>()[i], rows[i].destination);
        EXPECT_EQ(Destinations::title(rows[i].destination), rows[i].title);
        EXPECT_EQ(Destinations::symbol(rows[i].destination), rows[i].symbol);
        EXPECT_EQ(Destinations::keyEquivalent(rows[i].destination), rows[i].key);
    }
    // Practice has no row: the Learn destination offers it as a tab.
    EXPECT_EQ(Destinations::sidebarDestinations(), (std::array{Destination::home, Destination::learn,
                                                               Destination::pieces, Destination::keyboard}));
}

TEST(Destination, IsMadeOnlyFromItsExactRawValue) {
    // The match is case-sensitive and trims nothing, so "home" and "Home " both fail. "Keyboard"
    // fails because that destination's raw value is "A50".
    const std::vector<std::pair<std::string, std::optional<Destination>>> cases{
        {"A50", Destination::keyboard},
        {"Home", Destination::home},
        {"Practice", Destination::practice},
        {"a50", std::nullopt},
        {"home", std::nullopt},
        {"Home ", std::nullopt},
        {"", std::nullopt},
        {"Keyboard", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Destinations::fromRaw(text), expected) << '"' << text << '"';
}

TEST(Destination, QuestPlacementIsNamedByPackAndQuest) {
    QuestPlacement placement;
    placement.installed.pack.manifest.id = "a50.curriculum.pulse";
    placement.quest.id = "steady_hands";
    EXPECT_EQ(placement.id(), "a50.curriculum.pulse:steady_hands");
}

TEST(Destination, SkillIsReadyOnlyWithProgressThatHasAReadinessDate) {
    SkillProgressMap progress;
    progress["ready"].readyAt = Instant{10};
    // Indexing creates the entry, so this skill has progress but no readiness date: four attempts
    // alone do not make it ready.
    progress["practised"].attempts = 4;
    EXPECT_TRUE(isSkillReady("ready", progress));
    EXPECT_FALSE(isSkillReady("practised", progress));
    EXPECT_FALSE(isSkillReady("missing", progress));
}

} // namespace
} // namespace tonemoor
