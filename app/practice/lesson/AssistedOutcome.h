#pragma once

#include "core/base/Instant.h"
#include "core/base/Uuid.h"
#include "core/model/PracticePart.h"
#include "core/records/StepOutcome.h"

#include <string>
#include <string_view>

namespace tonemoor {

// The outcome of a step the learner completed with help rather than in a judged take (a panel
// or reflection confirmation, a checked workflow item): passed, assisted for the one reason
// given, both hands, and nothing measured.
inline StepOutcome assistedPass(std::string stepID, LearningEvidenceKind kind, AssessmentMode mode,
                                LearningEvidenceSource source, std::string_view reason, Instant now) {
    StepOutcome outcome;
    outcome.stepID = std::move(stepID);
    outcome.kind = kind;
    outcome.mode = mode;
    outcome.assisted = true;
    outcome.passed = true;
    outcome.recordedAt = now;
    outcome.passID = Uuid::generate();
    outcome.partID = std::string(toRaw(PracticePart::both));
    outcome.assistanceReasons = {std::string(reason)};
    outcome.source = source;
    return outcome;
}

} // namespace tonemoor
