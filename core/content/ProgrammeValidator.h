#pragma once

#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"
#include "core/model/ProgrammeDefinition.h"

#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// Checks a programme against the packs that will be active with it: that it covers exactly
// the required A50 functions and every world of the course, and that each route step, task,
// profile and guide it names exists and records the evidence the programme rules count.
namespace ProgrammeValidator {

// Every finding, in a fixed order; empty when the programme is valid. Never throws.
std::vector<ContentDiagnostic> validate(const std::vector<A50FunctionCoverage>& functions,
                                        const std::vector<ProgrammeTaskDefinition>& tasks,
                                        const std::vector<std::string>& requiredWorldIDs,
                                        const std::vector<ContentPack>& packs);

inline std::vector<ContentDiagnostic> validate(const ProgrammeDefinition& programme,
                                               const std::vector<ContentPack>& packs) {
    return validate(programme.functions, programme.tasks, programme.requiredWorldIDs, packs);
}

// The step a reference names: the first pack with its pack ID, the first lesson and step in
// it with the reference's IDs. A later pack with the same ID is never consulted.
std::optional<StepDefinition> resolveStep(const ProgrammeStepReference& reference,
                                          const std::vector<ContentPack>& packs);

} // namespace ProgrammeValidator

} // namespace tonemoor
