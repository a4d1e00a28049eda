/*
 * Works out what to show for a run without changing the run. From the current step it looks
 * forward over inline steps to the activity that can host them, or, when the learner is already at
 * the activity, back over the inline steps just passed. The result therefore never has both inline
 * and context steps. It holds copies, so it stays valid when the run moves on.
 */
#include "core/engine/lesson/LessonFlowResolver.h"

#include <algorithm>
#include <cstddef>

namespace tonemoor {

namespace {

// A step a screen can be built around with inline steps above it.
bool isHostingActivity(const StepDefinition* step) {
    return step != nullptr && step->type != StepType::hardwareAction &&
           step->type != StepType::reflectionConfirmation && step->type != StepType::result;
}

LessonPhase phaseOf(const StepDefinition& activity) {
    if (activity.presentation && activity.presentation->flow)
        return activity.presentation->flow->phase;
    return LessonFlowResolver::defaultPhase(activity.type);
}

// An absent list does not count as empty, so a step that leaves its skills unstated is neither
// inline nor a terminal result.
bool isEmptyList(const std::optional<std::vector<std::string>>& list) {
    return list && list->empty();
}

} // namespace

std::vector<StepDefinition> ResolvedLessonFlow::visibleSteps() const {
    std::vector<StepDefinition> steps = contextSteps;
    steps.insert(steps.end(), inlineSteps.begin(), inlineSteps.end());
    if (activity)
        steps.push_back(*activity);
    return steps;
}

LessonPhase LessonFlowResolver::defaultPhase(StepType type) {
    switch (type) {
    case StepType::demonstration:
        return LessonPhase::listen;
    case StepType::hardwareAction:
        return LessonPhase::setup;
    case StepType::rhythmExercise:
    case StepType::velocityExercise:
    case StepType::guidedPerformance:
    case StepType::unguidedChallenge:
        return LessonPhase::play;
    case StepType::reflectionConfirmation:
        return LessonPhase::reflect;
    case StepType::result:
        return LessonPhase::result;
    case StepType::instruction:
    case StepType::noteSequence:
    case StepType::chordSequence:
    case StepType::workflowCheck:
        break;
    }
    return LessonPhase::try_;
}

bool LessonFlowResolver::isInlineStep(const StepDefinition& step) {
    return step.type == StepType::instruction && isEmptyList(step.outcomeSkills) && !step.trackID &&
           !step.assessmentProfileID && !step.hardwareControlID && step.presentation &&
           step.presentation->flow &&
           step.presentation->flow->placement == LessonFlowPlacement::inlineBeforeNextActivity;
}

ResolvedLessonFlow LessonFlowResolver::resolve(const LessonRun& run) {
    const auto& steps = run.lesson().steps;
    const auto stepAt = [&](std::int64_t index) -> const StepDefinition* {
        if (index < 0 || static_cast<std::uint64_t>(index) >= steps.size())
            return nullptr;
        return &steps[static_cast<std::size_t>(index)];
    };

    ResolvedLessonFlow flow;
    const std::int64_t current = run.stepIndex();
    std::int64_t activityIndex = current;
    // Steps fold forward only while the run is presenting. In any other state, such as ready or
    // paused, an inline step at the current position is itself the activity.
    if (run.state() == LessonRunState::presenting && current >= 0) {
        while (const StepDefinition* step = stepAt(activityIndex)) {
            if (!isInlineStep(*step))
                break;
            flow.inlineSteps.push_back(*step);
            ++activityIndex;
        }
    }
    const StepDefinition* activity = stepAt(activityIndex);

    // This also covers inline steps that end the lesson, where there is no next step. With inline
    // steps at 3 and 4 and a hardware action at 5, a run at 3 shows step 3 alone.
    if (!flow.inlineSteps.empty() && !isHostingActivity(activity)) {
        // Plain steps with no activity to host them are shown one by one, without context.
        activityIndex = current;
        activity = stepAt(current);
        flow.inlineSteps.clear();
    } else if (activityIndex >= 1 && flow.inlineSteps.empty() && isHostingActivity(activity)) {
        std::int64_t first = activityIndex;
        // Walks back to the start of the unbroken run of inline steps, then copies forward to keep
        // lesson order. With steps 1 and 2 inline and the activity at 3, `first` ends at 1 and
        // both become context.
        while (first >= 1 && isInlineStep(*stepAt(first - 1)))
            --first;
        for (std::int64_t index = first; index < activityIndex; ++index)
            flow.contextSteps.push_back(*stepAt(index));
    }

    // Past the last step nothing is filled in, so the phase stays at its default of result and
    // terminalResult stays false.
    if (activity) {
        flow.activity = *activity;
        flow.phase = phaseOf(*activity);
        flow.terminalResult = activity->type == StepType::result &&
                              static_cast<std::uint64_t>(activityIndex) + 1 == steps.size() &&
                              isEmptyList(activity->outcomeSkills) && !activity->hardwareControlID;
    }
    return flow;
}

} // namespace tonemoor
