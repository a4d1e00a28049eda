#pragma once

namespace tonemoor {

// The lesson sessions' own state: checkpoint files chosen per lesson and what the lesson flows keep between
// calls.
struct LessonSessionsState {};

} // namespace tonemoor
