#pragma once

#include "tools/content-generator/CourseSource.h"

namespace tonemoor::ContentGenerator {

// Course rules checked on the sources before the validator runs, each finding naming the
// source line: references between records (across packs only to earlier packs), every
// lesson in one world or side quest, lesson length, step shapes, and crediting rules that
// decide whether a learner can earn a skill at all. Adds its findings; never throws.
void preflight(const CourseSource& course, Findings& findings);

} // namespace tonemoor::ContentGenerator
