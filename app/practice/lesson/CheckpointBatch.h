#pragma once

#include "app/practice/lesson/InstalledLessonState.h"

#include <functional>

namespace tonemoor {

// Makes a group of changes to a lesson state land in its checkpoint as one write, so that a
// process ended between two of them never leaves a checkpoint holding half of them (an
// outcome without its run, or evidence without the count of the outcomes it came from).
class CheckpointBatch {
public:
    explicit CheckpointBatch(InstalledLessonState& state)
        : state_(state), callback_(state.takeCheckpointChanged()) {}
    ~CheckpointBatch() {
        state_.setCheckpointChanged(callback_);
        if (callback_)
            callback_();
    }
    CheckpointBatch(const CheckpointBatch&) = delete;
    CheckpointBatch& operator=(const CheckpointBatch&) = delete;

private:
    InstalledLessonState& state_;
    std::function<void()> callback_;
};

} // namespace tonemoor
