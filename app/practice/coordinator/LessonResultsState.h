#pragma once

namespace tonemoor {

// What the lesson takes, their evidence and the lesson wait mode keep between calls.
struct LessonResultsState {};

} // namespace tonemoor
