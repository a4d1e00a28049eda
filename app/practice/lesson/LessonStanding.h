#pragma once

// Where the learner stands with a lesson, as the lesson's card and the lesson rows of the world
// page both say it, so that the two never disagree.

#include <algorithm>
#include <cstdint>
#include <string>

namespace tonemoor::LessonStanding {

enum class Run { none, underWay, completed };

struct Status {
    const char* text;
    const char* symbol;
};

// A lesson that cannot be started says so whatever its run.
inline Status status(bool available, Run run) {
    if (!available)
        return {"Locked", "lock"};
    switch (run) {
    case Run::none:
        return {"Available", "circle"};
    case Run::underWay:
        return {"In progress", "play.circle"};
    case Run::completed:
        break;
    }
    return {"Completed run", "play.circle"};
}

// "Step 2 of 4"; a run past its last step still names the last one.
inline std::string stepLine(std::int64_t stepIndex, std::int64_t stepCount) {
    return "Step " + std::to_string(std::min(stepCount, stepIndex + 1)) + " of " + std::to_string(stepCount);
}

} // namespace tonemoor::LessonStanding
