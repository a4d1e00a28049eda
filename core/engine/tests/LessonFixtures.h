/*
 * Builds small lessons and runs for tests. Steps from the helpers go into a fixed lesson, which
 * becomes a run that is either untouched or already started. Tests then alter single fields of a
 * step as needed.
 */
#pragma once

#include "core/engine/lesson/LessonRun.h"
#include "core/model/LessonDefinition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tonemoor {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// enum, not in the nested one below.
inline void PrintTo(LessonRunState state, std::ostream* out) {
    *out << toRaw(state);
}

namespace testing {

inline StepDefinition step(std::string id, StepType type, std::int64_t retryLimit = 0) {
    StepDefinition s;
    s.id = std::move(id);
    s.type = type;
    s.instructions = "Do " + s.id + ".";
    s.retryLimit = retryLimit;
    return s;
}

// An instruction shown inline before the next activity.
inline StepDefinition plainStep(std::string id, LessonPhase phase = LessonPhase::try_) {
    StepDefinition s = step(std::move(id), StepType::instruction);
    // Present but empty, which the resolver tests treat differently from a missing list.
    s.outcomeSkills = std::vector<std::string>{};
    s.presentation = LessonPresentation{};
    s.presentation->flow = LessonFlow{phase, LessonFlowPlacement::inlineBeforeNextActivity};
    return s;
}

inline LessonDefinition lessonOf(std::vector<StepDefinition> steps) {
    return {"lesson-1", "First notes", 10, {}, {}, {"middle-c"}, std::move(steps)};
}

inline LessonRun runOf(std::vector<StepDefinition> steps) {
    return LessonRun::make(lessonOf(std::move(steps))).value();
}

inline LessonRun startedRun(std::vector<StepDefinition> steps) {
    LessonRun run = runOf(std::move(steps));
    EXPECT_TRUE(run.start());
    return run;
}

} // namespace testing
} // namespace tonemoor
