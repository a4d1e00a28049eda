/*
 * Checks the reward computed from a skill's progress: three milestones each add one star and their
 * own points, whichever of the others are met.
 */
#include "core/records/SkillRewards.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(SkillRewards, EachMilestoneEarnsItsStarAndPointsOnItsOwn) {
    struct Case {
        std::int64_t attempts;
        bool ready;
        bool fluent;
        SkillReward reward;
    };
    // Points add up as 10 for any attempts, 30 for ready, 60 for fluent, so ready and fluent
    // without attempts give 90. Seven attempts still earn 10.
    const Case cases[] = {
        {0, false, false, {0, 0}}, {1, false, false, {1, 10}}, {7, false, false, {1, 10}},
        {1, true, false, {2, 40}}, {1, true, true, {3, 100}},  {1, false, true, {2, 70}},
        {0, true, true, {2, 90}},  {0, true, false, {1, 30}},  {0, false, true, {1, 60}},
    };
    for (const auto& [attempts, ready, fluent, reward] : cases) {
        SkillProgress progress{};
        progress.attempts = attempts;
        if (ready)
            progress.readyAt = Instant{100};
        if (fluent)
            progress.masteredAt = Instant{200};
        EXPECT_EQ(SkillRewards::reward(progress), reward) << attempts << ready << fluent;
    }
}

} // namespace
} // namespace tonemoor
