#pragma once

// The later groups of checks of ContentValidator::validate, each appending to one run.
// Used only by the validator's own source files.

#include "core/content/ContentValidatorRun.h"

namespace tonemoor::ContentValidator {

// Every lesson and its steps: references, capability gates, presentation and flow.
void checkLessons(Run& run);
// Every track: tempo and meter maps, panel actions, notes, chord groups, sections, cues.
void checkTracks(Run& run);
// Every assessment profile: musical anchors, tolerances, thresholds and tempo range.
void checkAssessmentProfiles(Run& run);

// The first track whose ID is the step's track ID; none without a track ID.
const TrackDefinition* trackForStep(const Run& run, const StepDefinition& step);
// The first profile whose ID is the step's profile ID; none without a profile ID.
const AssessmentProfileDefinition* profileForStep(const Run& run, const StepDefinition& step);

// Whether a step is a musical activity judged by a perform-mode profile.
bool isPerformTask(const StepDefinition& step, const AssessmentProfileDefinition* profile);

} // namespace tonemoor::ContentValidator
