/*
 * Adds one star and 10, 30 or 60 points for each milestone met, so a skill that meets all three
 * earns 3 stars and 100 points.
 */
#include "core/records/SkillRewards.h"

namespace tonemoor {

SkillReward SkillRewards::reward(const SkillProgress& progress) {
    SkillReward result;
    const auto earn = [&](bool reached, std::int64_t points) {
        if (reached) {
            result.stars += 1;
            result.experiencePoints += points;
        }
    };
    earn(progress.attempts >= 1, 10);
    earn(progress.isReady(), 30);
    earn(progress.isMastered(), 60);
    return result;
}

} // namespace tonemoor
