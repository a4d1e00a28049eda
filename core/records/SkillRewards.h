#pragma once

#include "core/model/SkillProgress.h"

#include <cstdint>

namespace tonemoor {

struct SkillReward {
    std::int64_t stars = 0;
    std::int64_t experiencePoints = 0;

    bool operator==(const SkillReward&) const = default;
};

namespace SkillRewards {

// Stars and points for the practised, ready and fluent milestones, each counted on its own.
SkillReward reward(const SkillProgress& progress);

} // namespace SkillRewards

} // namespace tonemoor
