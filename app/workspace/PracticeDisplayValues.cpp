/*
 * Copies the current display settings into a plain value that does not follow later changes, so a
 * view can take a new one and compare it with the one it last drew from.
 */
#include "app/workspace/PracticeDisplayValues.h"

#include "app/ui/toolkit/DisplaySettings.h"

namespace tonemoor {

PracticeDisplayValues PracticeDisplayValues::from(const DisplaySettings& settings) {
    PracticeDisplayValues values;
    values.staticLane = settings.staticLane();
    values.labelMode = settings.labelMode();
    values.spelling = settings.spelling();
    values.everyOctave = settings.everyOctave();
    values.showFallingLabels = settings.labels();
    values.labelOctaves = settings.octaves();
    values.monochrome = settings.monochrome();
    values.lookaheadSeconds = settings.lookaheadSeconds();
    return values;
}

} // namespace tonemoor
