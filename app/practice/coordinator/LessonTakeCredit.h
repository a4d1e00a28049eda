#pragma once

// Whether a judged timed take of a lesson step counts, and why not: the take's help and
// scope against what the step's skills demand.

#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/ContentPack.h"
#include "core/model/PracticePart.h"
#include "core/records/StepOutcome.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// What the take was played with, as the lesson registered it and the engine reports it.
struct LessonTakeScope {
    AssessmentMode mode = AssessmentMode::practice; // of the take's profile
    PracticePart part = PracticePart::both;
    std::optional<std::string> sectionID;
    double startBeat = 0;
    std::set<std::string> assistanceReasons;
    bool practiceSelectionUsed = false;
    std::optional<double> panelContinuationStartBeat;
};

struct LessonTakeCredit {
    std::vector<std::string> assistanceReasons; // ascending, no repeats
    std::optional<std::string> sectionID;       // the chosen section, else where the take started
    bool credited = false;                      // passed, and counts for the step
    // Told to the learner, and to the run as a failure, when a pass does not count.
    std::optional<std::string> explanation;
    std::string summary; // the visible result's text
};

namespace LessonTakeRules {

inline constexpr const char* passedSummary = "You played this phrase.";

LessonTakeCredit judge(const PerformanceAssessment& assessment, const LessonTakeScope& scope,
                       const StepDefinition& step, const LessonDefinition& lesson, const ContentPack& pack,
                       const TrackDefinition& track);

// The outcome a judged take leaves: `passID` is the take's attempt, `localDay` and
// `timeZone` say where `now` falls.
StepOutcome outcome(const PerformanceAssessment& assessment, const LessonTakeScope& scope,
                    const LessonTakeCredit& credit, const StepDefinition& step, const TrackDefinition& track,
                    double speed, const Uuid& passID, Instant now, std::optional<std::string> localDay,
                    std::string timeZone);

} // namespace LessonTakeRules

} // namespace tonemoor
