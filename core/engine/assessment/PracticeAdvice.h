#pragma once

// Names the section of a piece where a failed take went most wrong, for section practice.

#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/model/TrackDefinition.h"

#include <optional>

namespace tonemoor {

namespace PracticeAdvice {

// The section holding the most weak notes (missed, timed off by more than 0.6 of the
// tolerance, held or struck outside tolerance); the earlier-starting one on a tie. None
// for a passed take, fewer than two sections, a tolerance that is not a finite number of
// 0 or more, or no weak note inside a section.
std::optional<TrackSection> weakestSection(const TrackDefinition& track,
                                           const PerformanceAssessment& assessment,
                                           double onsetToleranceBeats);

} // namespace PracticeAdvice

} // namespace tonemoor
