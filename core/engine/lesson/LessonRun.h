#pragma once

// Where a learner stands in one lesson, and the events that move the run on. Every event
// checks the state and the current step's type first; a refused event changes nothing.

#include "core/base/EnumTable.h"
#include "core/base/Json.h"
#include "core/engine/assessment/PerformanceAssessment.h"
#include "core/model/LessonDefinition.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tonemoor {

enum class LessonRunState {
    ready,
    presenting,
    attempting,
    feedback,
    paused,
    interrupted,
    completed,
    exhausted
};

template <>
inline constexpr EnumTable<LessonRunState, 8> enumTable<LessonRunState>{
    {"ready", "presenting", "attempting", "feedback", "paused", "interrupted", "completed", "exhausted"}};

// The stored form of a run, restored when the lesson is reopened. The interruption reason
// is left out: a restored run writes its own.
struct LessonRunCheckpoint {
    std::optional<std::string> stepID; // none once the run is past the last step
    std::int64_t stepIndex = 0;
    LessonRunState state = LessonRunState::ready;
    std::int64_t failedAttempts = 0;
    std::optional<std::string> feedback;
    std::set<std::string> confirmedStepIDs; // written sorted, so equal runs give equal bytes

    bool operator==(const LessonRunCheckpoint&) const = default;
};

template <> struct JsonCodec<LessonRunCheckpoint> {
    static LessonRunCheckpoint read(const JsonValue& v);
    static JsonNode write(const LessonRunCheckpoint& c);
};

class LessonRun {
public:
    // The message a run restored in the middle of a played step carries.
    static constexpr std::string_view restoredInterruptionReason =
        "The app closed during this step. Restart it with fresh keys; completed results remain saved.";

    // A run in `ready` at the first step; no value for a lesson without steps.
    static std::optional<LessonRun> make(LessonDefinition lesson);

    // No value when the checkpoint does not fit the lesson: an index outside the steps or
    // a step ID that is not the one at that index, a state that contradicts the index, a
    // negative attempt count or a confirmed ID that names no step. A run that was being
    // played comes back interrupted, so the step restarts with fresh key presses.
    static std::optional<LessonRun> restore(LessonDefinition lesson, const LessonRunCheckpoint& checkpoint);

    const LessonDefinition& lesson() const { return lesson_; }
    LessonRunState state() const { return state_; }
    std::int64_t stepIndex() const { return stepIndex_; }
    std::int64_t failedAttempts() const { return failedAttempts_; }
    const std::optional<std::string>& feedback() const { return feedback_; }
    const std::optional<std::string>& interruptionReason() const { return interruptionReason_; }
    const std::set<std::string>& confirmedStepIDs() const { return confirmedStepIDs_; }

    const StepDefinition* currentStep() const; // null past the last step
    bool isCompleted() const { return state_ == LessonRunState::completed; }
    bool canRetry() const;
    LessonRunCheckpoint checkpoint() const;

    // Events: true when accepted.
    bool start();
    bool proceed();
    bool confirm();
    bool completeWorkflow();
    bool completeWait();
    bool fail(std::string feedbackText);
    bool record(const PerformanceAssessment& assessment);
    bool retry();
    bool restartStep();
    void interrupt(std::string reason); // ignored in `ready` and `completed`
    bool pause();
    bool resume();
    // Moves from the first plain step shown with an activity onto that activity.
    bool proceedThroughInlineSteps(std::string_view stepID);

    bool operator==(const LessonRun&) const = default;

private:
    explicit LessonRun(LessonDefinition lesson) : lesson_(std::move(lesson)) {}

    LessonRunState entryState(std::int64_t index) const;
    void advance();
    void countFailure();

    LessonDefinition lesson_;
    LessonRunState state_ = LessonRunState::ready;
    std::int64_t stepIndex_ = 0; // 0 to the number of steps; equal to it once completed
    std::int64_t failedAttempts_ = 0;
    std::optional<std::string> feedback_;
    std::optional<std::string> interruptionReason_;
    std::set<std::string> confirmedStepIDs_;
};

} // namespace tonemoor
