#pragma once

// What a learner sees of the practice frame once a take has ended: the verdict in the teaching
// strip without scrolling, and the falling notes still given their room above the keys.

#include "app/ui/toolkit/WholeLines.h"
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <QLabel>
#include <QScrollArea>

namespace tonemoor::testing {

// Whether the first line of the take's verdict lies whole in what the teaching strip shows.
inline bool verdictInView(const LessonWorkspaceView& frame) {
    const auto* strip = frame.findChild<QScrollArea*>("workspace-teaching");
    if (!strip)
        return false;
    for (const LessonResultPanel* verdict : frame.teaching()->findChildren<LessonResultPanel*>()) {
        if (!verdict->isVisible())
            continue;
        const QLabel* title = verdict->titleLabel();
        const QRect line(title->mapTo(strip->viewport(), QPoint(0, 0)), title->size());
        return WholeLines::shownRect(strip).contains(line);
    }
    return false;
}

// The height of the falling notes' stage above the keyboard.
inline int noteAreaHeight(const FallingPracticeView& falling) {
    return falling.canvas()->stageRect().height();
}

} // namespace tonemoor::testing
