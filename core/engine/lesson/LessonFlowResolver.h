#pragma once

// What the lesson screen shows for a run's position: short plain steps fold into the screen
// of the activity after them, and stay above it as context once the learner is there.

#include "core/engine/lesson/LessonRun.h"
#include "core/model/LessonDefinition.h"

#include <optional>
#include <vector>

namespace tonemoor {

struct ResolvedLessonFlow {
    std::optional<StepDefinition> activity;   // none past the last step
    std::vector<StepDefinition> inlineSteps;  // not yet passed, shown before the activity
    std::vector<StepDefinition> contextSteps; // already passed, still shown before the activity
    LessonPhase phase = LessonPhase::result;
    bool terminalResult = false; // the screen is the lesson's closing result

    // Context, then inline steps, then the activity.
    std::vector<StepDefinition> visibleSteps() const;

    bool operator==(const ResolvedLessonFlow&) const = default;
};

namespace LessonFlowResolver {

// The phase of an activity of this type whose presentation names no flow.
LessonPhase defaultPhase(StepType type);

// An instruction with no skills, track, profile or control of its own, placed inline
// before the next activity.
bool isInlineStep(const StepDefinition& step);

ResolvedLessonFlow resolve(const LessonRun& run);

} // namespace LessonFlowResolver

} // namespace tonemoor
