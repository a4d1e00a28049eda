#pragma once

#include "core/base/Uuid.h"

#include <set>

namespace tonemoor {

// What the lesson takes, their evidence and the lesson wait mode keep between calls.
struct LessonResultsState {
    // Judged takes, remembered for the life of the process so that a republished
    // assessment never counts twice.
    std::set<Uuid> consumedLessonAttempts;
};

} // namespace tonemoor
