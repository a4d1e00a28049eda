#pragma once

#include "core/base/Instant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tonemoor {

// How far the learner has come with one skill. Always computed from the evidence, never stored.
struct SkillProgress {
    std::string skillID;
    std::int64_t attempts = 0;
    std::int64_t independentPasses = 0;
    std::int64_t performPasses = 0;
    std::optional<Instant> lastPracticedAt;
    std::optional<Instant> readyAt;
    std::optional<Instant> masteredAt;
    std::optional<Instant> refreshDueAt;
    bool prerequisitesMet = false;

    bool isReady() const { return readyAt.has_value(); }
    bool isMastered() const { return masteredAt.has_value(); }

    bool operator==(const SkillProgress&) const = default;
};

// Keyed by the skill reference exactly as worlds, lessons and skills write it.
using SkillProgressMap = std::map<std::string, SkillProgress>;

} // namespace tonemoor
