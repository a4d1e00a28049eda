#pragma once

// An installed pack that holds one lesson, and that lesson's key, for the tests that need a
// lesson to focus without loading a real pack.

#include "core/content/ContentPackLibrary.h"

#include <string>

namespace tonemoor::testing {

inline const std::string oneLessonKey = "a50.curriculum.beginning:welcome@1.0.0";

inline InstalledContentPack oneLessonPack() {
    InstalledContentPack entry;
    entry.pack.manifest.id = "a50.curriculum.beginning";
    entry.pack.manifest.version = "1.0.0";
    entry.pack.lessons.resize(1);
    entry.pack.lessons[0].id = "welcome";
    entry.pack.lessons[0].title = "Welcome to your A50";
    // One step, as every lesson that passes validation has.
    StepDefinition step;
    step.id = "hello";
    step.instructions = "Switch the A50 on.";
    entry.pack.lessons[0].steps.push_back(step);
    return entry;
}

} // namespace tonemoor::testing
