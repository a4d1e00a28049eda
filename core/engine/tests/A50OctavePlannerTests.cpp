/*
 * Exercises the planning of OCTAVE presses that keep a player's notes within reach of the keys.
 * Notes are grouped by onset in time order, and the setting carries over from group to group until
 * one falls outside it. An action holds the beat of the press, the old and new setting, and the ID
 * of the group's first note. A press has to fit in a rest, and the first problem ends the plan,
 * leaving an issue beside the actions already placed.
 */
#include "core/engine/a50/A50OctavePlanner.h"
#include "core/engine/tests/PracticeTrackFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tonemoor {
namespace {

using fixtures::backingNote;
using fixtures::playerNote;
using fixtures::track;

// With keys 48 to 84, setting 0 reaches pitches 48 to 84 and setting 1 reaches 60 to 96, so
// pitches 60 to 84 fit both.
A50OctavePlan planOnKeys(const std::vector<TrackNote>& notes, double leadBeats = 0.5) {
    return A50OctavePlanner::plan(track(notes), 48, 84, leadBeats);
}

TEST(A50OctavePlanner, KeepsTheDefaultWhileEveryNoteFits) {
    // Both ends of the key range are inclusive.
    const auto plan = planOnKeys({playerNote("low", 48, 0, 1), playerNote("high", 84, 1, 1)});
    EXPECT_TRUE(plan.succeeded());
    EXPECT_TRUE(plan.actions.empty());
}

TEST(A50OctavePlanner, PressesOctaveALeadTimeBeforeTheGroupThatNeedsIt) {
    // Ties on onset are ordered by ID, so "a" names the group.
    const auto plan =
        planOnKeys({playerNote("b", 96, 4, 1), playerNote("a", 85, 4, 1), playerNote("c", 90, 5, 1)});
    EXPECT_EQ(plan, (A50OctavePlan{{{3.5, 0, 1, "a"}}, std::nullopt}));
}

TEST(A50OctavePlanner, StaysOnASettingUntilAGroupFitsOnlyTheOther) {
    // 70 fits both settings, so the planner stays up until 50 forces it down.
    const auto plan = planOnKeys({playerNote("n1", 90, 1, 1), playerNote("n2", 70, 2, 1),
                                  playerNote("n3", 50, 4, 1), playerNote("n4", 70, 5, 1)});
    // n2 ends at beat 3, so the press at 4 - 0.5 = 3.5 falls in the rest before n3. The last 70
    // needs no press because setting 0 reaches it too.
    EXPECT_EQ(plan.actions, (std::vector<A50OctaveAction>{{0.5, 0, 1, "n1"}, {3.5, 1, 0, "n3"}}));
    EXPECT_TRUE(plan.succeeded());
}

TEST(A50OctavePlanner, MeasuresTheRestFromTheLatestEndOfEveryEarlierPlayerNote) {
    // The long note ends at 6, after the short one; a backing note in the rest does not matter.
    const std::vector<TrackNote> held = {playerNote("long", 60, 0, 6), playerNote("short", 62, 1, 1),
                                         backingNote("pad", 40, 5, 4), playerNote("up", 90, 6.5, 1)};
    // The rest from 6 to 6.5 is exactly the lead time, and that is enough.
    EXPECT_EQ(planOnKeys(held).actions, (std::vector<A50OctaveAction>{{6.0, 0, 1, "up"}}));

    // Now the press would be due at 6.5 - 0.75 = 5.75, while the long note still sounds. The
    // message counts from 1 with four beats to a bar, so onset 6.5 reads as bar 2, beat 3.5.
    const auto tooShort = planOnKeys(held, 0.75);
    EXPECT_TRUE(tooShort.actions.empty());
    EXPECT_EQ(tooShort.issue, "No rest before bar 2, beat 3.5 is long enough to press OCTAVE.");
}

TEST(A50OctavePlanner, ReportsTheFirstReasonWithTheActionsPlacedBeforeIt) {
    const auto upDownUp = std::vector<TrackNote>{playerNote("n1", 90, 1, 1), playerNote("n2", 50, 3, 1),
                                                 playerNote("n3", 95, 4.25, 1)};
    const std::vector<A50OctaveAction> twoActions{{0.5, 0, 1, "n1"}, {2.5, 1, 0, "n2"}};
    struct Case {
        std::vector<TrackNote> notes;
        std::vector<A50OctaveAction> actions;
        std::string issue;
    };
    // The first case would need a press at 0 - 0.5, before the track starts. In the second, 50
    // fits only setting 0 and 90 only setting 1, yet they share an onset. In upDownUp, n2 ends at
    // 4 but the press for n3 would be due at 4.25 - 0.5 = 3.75.
    const Case cases[] = {
        {{playerNote("first", 90, 0, 1)}, {}, "No rest before bar 1, beat 1 is long enough to press OCTAVE."},
        {{playerNote("a", 50, 8, 1), playerNote("b", 90, 8, 1)},
         {},
         "The notes at bar 3, beat 1 are too far apart for one A50 octave setting."},
        {upDownUp, twoActions, "No rest before bar 2, beat 1.25 is long enough to press OCTAVE."},
        {{playerNote("n1", 90, 1, 1), playerNote("n2", 50, 3, 1), playerNote("bad", 60, 5, 0)},
         twoActions,
         "Note bad has invalid timing or pitch."},
        {{playerNote("n1", 60, 1, 1), playerNote("loud", 128, 2, 1)},
         {},
         "Note loud has invalid timing or pitch."},
        {{playerNote("n1", 60, 1, std::numeric_limits<double>::infinity())},
         {},
         "Note n1 has invalid timing or pitch."},
        {{playerNote("early", 60, -1, 1), playerNote("n1", 60, 1, 1)}, {}, "A note has an invalid onset."},
        // A note without an onset sorts after the others, which are planned first.
        {{playerNote("lost", 60, std::nan(""), 1), playerNote("n1", 90, 1, 1)},
         {{0.5, 0, 1, "n1"}},
         "A note has an invalid onset."},
    };
    for (const auto& c : cases) {
        const auto plan = planOnKeys(c.notes);
        EXPECT_EQ(plan.actions, c.actions) << c.issue;
        EXPECT_EQ(plan.issue, c.issue);
        EXPECT_FALSE(plan.succeeded());
    }
}

TEST(A50OctavePlanner, RefusesAnUnboundedRequest) {
    const auto notes = std::vector<TrackNote>{playerNote("n1", 60, 0, 1)};
    std::vector<TrackNote> tooMany;
    for (int i = 0; i < 5001; ++i)
        tooMany.push_back(playerNote("n" + std::to_string(i), 60, i, 1));
    // In order: a zero, a negative and an infinite lead time, a key range whose ends are equal, a
    // track without player notes, and one player note over the limit.
    const A50OctavePlan plans[] = {
        A50OctavePlanner::plan(track(notes), 48, 84, 0),
        A50OctavePlanner::plan(track(notes), 48, 84, -0.5),
        A50OctavePlanner::plan(track(notes), 48, 84, std::numeric_limits<double>::infinity()),
        A50OctavePlanner::plan(track(notes), 60, 60, 0.5),
        A50OctavePlanner::plan(track({backingNote("b", 60, 0, 1)}), 48, 84, 0.5),
        A50OctavePlanner::plan(track(tooMany), 48, 84, 0.5),
    };
    for (const auto& plan : plans)
        EXPECT_EQ(plan, (A50OctavePlan{{}, "No bounded player passage is available."}));

    // 5000 notes is the largest count accepted. Pitch 60 fits setting 0 throughout, so the count
    // alone decides the result.
    tooMany.pop_back();
    EXPECT_TRUE(A50OctavePlanner::plan(track(tooMany), 48, 84, 0.5).succeeded());
}

} // namespace
} // namespace tonemoor
