#pragma once

#include "core/base/tests/UuidNumbers.h"
#include "core/model/LearningEvidence.h"

#include <cstdint>
#include <optional>

namespace tonemoor::testing {

// A learner's plain passed practice take numbered n, with only the required fields; recorded
// n seconds after the reference date unless told otherwise.
inline LearningEvidence learnerEvidence(std::uint32_t n, std::optional<Instant> recordedAt = std::nullopt) {
    LearningEvidence e;
    e.id = uuidNumber(n);
    e.packID = "a50.curriculum.beginning";
    e.packVersion = "1.0.0";
    e.skillID = "steady-pulse";
    e.lessonID = "first-notes";
    e.recordedAt = recordedAt.value_or(Instant{static_cast<double>(n)});
    e.mode = AssessmentMode::practice;
    e.passed = true;
    return e;
}

} // namespace tonemoor::testing
